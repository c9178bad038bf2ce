#pragma once

#include "capture/captureservices.h"
#include "drafts/draftstore.h"
#include "service/accountoperations.h"
#include "service/bundleinfo.h"
#include "service/configuration.h"
#include "service/deviceinfo.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "session/keyvaluestore.h"
#include "session/secretstore.h"
#include "session/user.h"
#include "shell/urlopener.h"
#include "shell/versionchecker.h"

#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class QQmlEngine;

namespace veltrane {

class BindPhoneViewModel;
class ChangePasswordViewModel;
class ContentViewModel;
class DetailedOnspectionListViewModel;
class DetailedInspectionListViewModel;
class InspectionItemDetailViewModel;
class InspectionListViewModel;
class PhotoCache;
class HomeViewModel;
class LoginViewModel;
class OnInspectionListViewModel;
class PhotoList;
class RiskAnnouncementViewModel;
class SHazardDescriptorViewModel;
class SettingsViewModel;

// The parts of AppContext that depend on the device it runs on (AppContext::Platform).
struct AppPlatform
{
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<BundleInfo> bundle;
    // Where unsent sheets and forms are kept; none kept when empty.
    QString draftDirectory;
    // Camera, photo library, album, haptics: the device's own when none are given.
    std::optional<CaptureServices> capture = {};
};

// The composition root: builds every long-lived service once and hands them to QML. Screens
// get their view models from the create* methods; each view model belongs to the view item
// passed in as its owner and goes away with it. The capture controllers that QML creates take
// the capture services from `capture`. It owns the worker threads too: it sizes them, and it
// waits for their work before anything that work reports to goes.
class AppContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(veltrane::VersionChecker* versionChecker READ versionChecker CONSTANT)
    Q_PROPERTY(veltrane::CaptureContext* capture READ capture CONSTANT)
    // False until the secret store has answered; the first screen is chosen after that.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    using Platform = AppPlatform;

    AppContext(Configuration configuration, std::shared_ptr<KeyValueStore> store,
               std::shared_ptr<SecretStore> secrets, Platform platform = {},
               QObject* parent = nullptr);
    ~AppContext() override;

    [[nodiscard]] User* appState() { return m_appState.get(); }
    [[nodiscard]] VersionChecker* versionChecker() { return &m_versionChecker; }
    [[nodiscard]] CaptureContext* capture() { return &m_capture; }
    [[nodiscard]] bool ready() const { return m_ready; }
    // The account the next sign-in screen starts with (after a sign-out at start-up).
    [[nodiscard]] QString lastAccount() const { return m_lastAccount; }
    [[nodiscard]] const Configuration& configuration() const { return m_network.configuration(); }
    [[nodiscard]] NetworkAccess& network() { return m_network; }
    [[nodiscard]] ServiceClient& serviceClient() { return m_client; }
    [[nodiscard]] AccountOperations& accountOperations() { return m_account; }
    [[nodiscard]] const BundleInfo& bundleInfo() const { return *m_bundle; }
    [[nodiscard]] DraftStore* drafts() { return m_drafts.get(); }

    Q_INVOKABLE veltrane::ContentViewModel* createContentViewModel(QObject* owner);
    Q_INVOKABLE veltrane::HomeViewModel* createHomeViewModel(QObject* owner);
    Q_INVOKABLE veltrane::SettingsViewModel* createSettingsViewModel(QObject* owner);
    Q_INVOKABLE veltrane::RiskAnnouncementViewModel*
    createRiskAnnouncementViewModel(const QString& key, QObject* owner);
    Q_INVOKABLE veltrane::LoginViewModel* createLoginViewModel(QObject* owner);
    Q_INVOKABLE veltrane::BindPhoneViewModel*
    createBindPhoneViewModel(const QString& username, const QString& password, QObject* owner);
    Q_INVOKABLE veltrane::ChangePasswordViewModel* createChangePasswordViewModel(bool ispassword,
                                                                                 QObject* owner);
    Q_INVOKABLE veltrane::SHazardDescriptorViewModel*
    createSHazardDescriptorViewModel(QObject* owner);
    Q_INVOKABLE veltrane::InspectionListViewModel* createInspectionListViewModel(QObject* owner);
    Q_INVOKABLE veltrane::InspectionItemDetailViewModel*
    createInspectionItemDetailViewModel(const QString& key, QObject* owner);
    Q_INVOKABLE veltrane::DetailedInspectionListViewModel*
    createDetailedInspectionListViewModel(const QString& key, QObject* owner);

    // The Image source of a check's photograph, fetched and cached by the app.
    Q_INVOKABLE QString photoSource(const QUrl& url) const;
    // The image providers the screens' sources above rely on.
    void installImageProviders(QQmlEngine& engine);

    Q_INVOKABLE veltrane::OnInspectionListViewModel*
    createOnInspectionListViewModel(QObject* owner);
    // The on-site sheet for an inspection's key, with a copy of the place photos taken for it.
    Q_INVOKABLE veltrane::DetailedOnspectionListViewModel*
    createDetailedOnspectionListViewModel(const QString& key, veltrane::PhotoList* placePhotos,
                                          bool isAnimating, QObject* owner);

Q_SIGNALS:
    void readyChanged();

private:
    void secretsLoaded();

    // First, so that they stop last: every service below may have work queued on them.
    QThreadPool m_replyParsing;
    QThreadPool m_photoStaging;
    QThreadPool m_draftDecoding;
    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<SecretStore> m_secrets;
    std::unique_ptr<UrlOpener> m_urlOpener;
    std::unique_ptr<BundleInfo> m_bundle;
    NetworkAccess m_network;
    SystemDeviceInfo m_device;
    ServiceClient m_client;
    AccountOperations m_account;
    VersionChecker m_versionChecker;
    std::unique_ptr<User> m_appState;
    std::unique_ptr<DraftStore> m_drafts;
    bool m_ready = false;
    QString m_lastAccount;
    std::unique_ptr<PhotoCache> m_photoCache;
    CaptureContext m_capture;
};

} // namespace veltrane
