/*
 * Exposes the home screen's state to QML. The view reads its properties and calls its invokable
 * methods. The presentation flags (scanner, navigation, the two inspection lists) are also
 * writable, so the view can clear them when it dismisses a page. The scan flow runs
 * openAnnouncementScanner, then didFindCode, which stores selectedKey, sets shouldNavigate and
 * closes the scanner. The two inspection tiles check appState's guest flag first.
 */
#pragma once

#include "core/screenstate.h"
#include "session/user.h"
#include "shell/toastmanager.h"

#include <QObject>
#include <QString>

#include <optional>

namespace veltrane {

// The home menu: four tiles, the guest restriction on the two inspection lists, and the code
// scan that leads to a place's announcement page.
class HomeViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY isAnimatingChanged)
    Q_PROPERTY(bool isScannerPresented READ isScannerPresented WRITE setScannerPresented NOTIFY
                   isScannerPresentedChanged)
    // Empty until a code was scanned.
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedKeyChanged)
    Q_PROPERTY(bool shouldNavigate READ shouldNavigate WRITE setShouldNavigate NOTIFY
                   shouldNavigateChanged)
    Q_PROPERTY(bool isinLogin READ isinLogin WRITE setIsinLogin NOTIFY isinLoginChanged)
    Q_PROPERTY(bool isonLogin READ isonLogin WRITE setIsonLogin NOTIFY isonLoginChanged)
    Q_PROPERTY(veltrane::ToastManager* toastManager READ toastManager CONSTANT)
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)

public:
    // The alert text shown when a guest taps either inspection tile.
    static inline const QString guestRefusal = QStringLiteral("游客模式不能使用");

    // appState is held by reference and must outlive the view model.
    explicit HomeViewModel(User& appState, QObject* parent = nullptr);

    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    [[nodiscard]] bool isScannerPresented() const { return m_isScannerPresented; }
    void setScannerPresented(bool presented);
    // An empty string both before any scan and after a scan of an empty code.
    [[nodiscard]] QString selectedKey() const { return m_selectedKey.value_or(QString()); }
    [[nodiscard]] bool shouldNavigate() const { return m_shouldNavigate; }
    void setShouldNavigate(bool navigate);
    [[nodiscard]] bool isinLogin() const { return m_isinLogin; }
    void setIsinLogin(bool open);
    [[nodiscard]] bool isonLogin() const { return m_isonLogin; }
    void setIsonLogin(bool open);
    // The toast manager is a member, so it lives exactly as long as the view model.
    [[nodiscard]] ToastManager* toastManager() { return &m_toastManager; }
    [[nodiscard]] User* appState() const { return &m_appState; }
    // "尊敬的用户 : " and the shared session's user name, as of the last appearance.
    [[nodiscard]] QString greeting() const;

    // The view calls this on each appearance; it starts the animation and refreshes the greeting.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void openTodayInspections();
    Q_INVOKABLE void openOnSiteInspections();
    Q_INVOKABLE void openAnnouncementScanner();
    Q_INVOKABLE void didFindCode(const QString& code);

Q_SIGNALS:
    void isAnimatingChanged();
    void isScannerPresentedChanged();
    void selectedKeyChanged();
    void shouldNavigateChanged();
    void isinLoginChanged();
    void isonLoginChanged();
    void greetingChanged();

private:
    // False, with the refusal alert up, for a guest.
    bool passesGuestTest();

    // Used only for the guest check; the greeting reads User::shared() instead.
    User& m_appState;
    ToastManager m_toastManager;
    bool m_isAnimating = false;
    bool m_isScannerPresented = false;
    // nullopt means no code has been scanned yet.
    std::optional<QString> m_selectedKey;
    bool m_shouldNavigate = false;
    bool m_isinLogin = false;
    bool m_isonLogin = false;
    // A snapshot of the shared username, refreshed only by appeared().
    QString m_username;
};

} // namespace veltrane
