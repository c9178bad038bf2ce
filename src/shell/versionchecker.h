#pragma once

#include "shell/version.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace veltrane {

class BundleInfo;
class ServiceClient;
class UrlOpener;

// Asks the service for the latest release and raises an update prompt that cannot be dismissed
// while the installed build is older. One checker serves every screen for the whole run.
class VersionChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY showAlertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    Q_PROPERTY(QUrl updateURL READ updateURL NOTIFY updateURLChanged)
    Q_PROPERTY(bool updateCompleted READ updateCompleted NOTIFY updateCompletedChanged)

public:
    static inline const QString queryPath = QStringLiteral("/notes/QueryVersion2");
    static inline const QString edition = QStringLiteral("ios");
    static inline const QString badVersionReply = QStringLiteral("数据错误!!!");
    static inline const QString defaultMessage = QStringLiteral("请更新到新版本");
    static constexpr int reraiseDelayMs = 100;

    VersionChecker(ServiceClient& client, const BundleInfo& bundle, UrlOpener& opener,
                   QObject* parent = nullptr);

    [[nodiscard]] bool showAlert() const { return m_showAlert; }
    [[nodiscard]] QString alertMessage() const { return m_alertMessage; }
    // Empty when the release named no usable address.
    [[nodiscard]] QUrl updateURL() const { return m_updateURL; }
    [[nodiscard]] bool updateCompleted() const { return m_updateCompleted; }
    // Nothing in the client completes an update; kept settable for a build that learns to.
    void setUpdateCompleted(bool completed);

    // The query "/notes/QueryVersion2" with the edition; success receives a copy of the record.
    void queryVersion(const std::function<void(const Version&)>& success,
                      const std::function<void(qint64, const QString&)>& failure);
    // What a screen does when it appears: query and prompt, unless the update is completed.
    Q_INVOKABLE void checkIfNeeded();
    // While held, a check is kept and sent on release: the app holds them until its first
    // screen is drawn, so that setting up the network does not delay that frame.
    void holdChecks();
    void releaseChecks();
    // Raises the prompt when the installed build number is below the release's.
    void compareAndPrompt(const Version& version);
    // The prompt's only button: opens the download address and brings the prompt back shortly.
    Q_INVOKABLE void confirmUpdate();

    [[nodiscard]] const Version& latestVersion() const { return m_latest; }
    [[nodiscard]] QTimer& reraiseTimer() { return m_reraise; }

Q_SIGNALS:
    void showAlertChanged();
    void alertMessageChanged();
    void updateURLChanged();
    void updateCompletedChanged();

private:
    void setShowAlert(bool show);
    void setAlertMessage(const QString& message);
    void setUpdateURL(const QUrl& url);

    ServiceClient& m_client;
    const BundleInfo& m_bundle;
    UrlOpener& m_opener;
    Version m_latest;
    QTimer m_reraise;
    bool m_showAlert = false;
    QString m_alertMessage;
    QUrl m_updateURL;
    bool m_updateCompleted = false;
    bool m_checksHeld = false;
    bool m_checkKept = false;
};

} // namespace veltrane
