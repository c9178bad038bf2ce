#pragma once

#include "core/screenstate.h"
#include "session/user.h"
#include "shell/toastmanager.h"
#include "shell/versionchecker.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace veltrane {

class AccountOperations;

// The sign-in screen: checks the two entries, signs in, and after the service's two particular
// refusals leads on to phone binding or the password screen once the alert is dismissed.
class LoginViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool shouldNavigate READ shouldNavigate NOTIFY shouldNavigateChanged)
    Q_PROPERTY(bool shouldNavigatemobile READ shouldNavigatemobile WRITE setShouldNavigatemobile
                   NOTIFY shouldNavigatemobileChanged)
    Q_PROPERTY(bool shouldNavigatepass READ shouldNavigatepass NOTIFY shouldNavigatepassChanged)
    Q_PROPERTY(bool shouldNavigatepassword READ shouldNavigatepassword WRITE
                   setShouldNavigatepassword NOTIFY shouldNavigatepasswordChanged)
    Q_PROPERTY(bool showWebView READ showWebView WRITE setShowWebView NOTIFY showWebViewChanged)
    // A Field, or undefined when no entry has the keyboard.
    Q_PROPERTY(QVariant focusedField READ focusedField NOTIFY focusedFieldChanged)
    Q_PROPERTY(bool ispassword READ ispassword CONSTANT)
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(veltrane::VersionChecker* versionChecker READ versionChecker CONSTANT)
    Q_PROPERTY(veltrane::ToastManager* toastManager READ toastManager CONSTANT)
    // Signing in again over a screen whose session the service no longer accepts: the screen
    // stays as it is, and a success only closes the sign-in (renewed()).
    Q_PROPERTY(bool renewing READ renewing WRITE setRenewing NOTIFY renewingChanged)
    // The configured company site; empty when it is no usable web address.
    Q_PROPERTY(QUrl companyWebsite READ companyWebsite CONSTANT)

public:
    enum Field { PhoneNumber, Password };
    Q_ENUM(Field)

    static inline const QString emptyPhoneNumber = QStringLiteral("手机号不能为空");
    static inline const QString emptyPassword = QStringLiteral("密码不能为空");
    static inline const QString phoneNotBound = QStringLiteral("此账号未绑定手机号，请绑定手机号");
    static inline const QString passwordsDiffer =
        QStringLiteral("Notes与APP密码不一致，请前往修改密码");

    // `lastAccount` fills the account entry (after a sign-out at start-up).
    LoginViewModel(User& appState, AccountOperations& account, VersionChecker& versionChecker,
                   const QString& companyWebsite, const QString& lastAccount = QString(),
                   QObject* parent = nullptr);

    [[nodiscard]] QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString& text);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString& text);
    [[nodiscard]] bool shouldNavigate() const { return m_shouldNavigate; }
    [[nodiscard]] bool shouldNavigatemobile() const { return m_shouldNavigatemobile; }
    void setShouldNavigatemobile(bool navigate);
    [[nodiscard]] bool shouldNavigatepass() const { return m_shouldNavigatepass; }
    [[nodiscard]] bool shouldNavigatepassword() const { return m_shouldNavigatepassword; }
    void setShouldNavigatepassword(bool navigate);
    [[nodiscard]] bool showWebView() const { return m_showWebView; }
    void setShowWebView(bool show);
    [[nodiscard]] QVariant focusedField() const;
    [[nodiscard]] bool ispassword() const { return true; }
    [[nodiscard]] User* appState() const { return &m_appState; }
    [[nodiscard]] VersionChecker* versionChecker() const { return &m_versionChecker; }
    [[nodiscard]] ToastManager* toastManager() { return &m_toastManager; }
    [[nodiscard]] QUrl companyWebsite() const { return m_companyWebsite; }
    [[nodiscard]] bool renewing() const { return m_renewing; }
    // Also fills in the account that signed in last, when none is typed yet.
    void setRenewing(bool renewing);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void signIn();
    void dismissAlert() override;
    // Back from a reset or a binding that asks to sign in again: the account filled in, the
    // password to be typed anew.
    Q_INVOKABLE void returnToSignIn(const QString& account);
    Q_INVOKABLE void enterAsGuest();
    Q_INVOKABLE void openCompanyWebsite();
    // An entry took or lost the keyboard (a tap on it, or on anything else).
    Q_INVOKABLE void fieldFocusChanged(int field, bool hasFocus);

Q_SIGNALS:
    void phoneNumberChanged();
    void passwordChanged();
    void shouldNavigateChanged();
    void shouldNavigatemobileChanged();
    void shouldNavigatepassChanged();
    void shouldNavigatepasswordChanged();
    void showWebViewChanged();
    void focusedFieldChanged();
    void renewingChanged();
    // A renewing sign-in succeeded: the screen underneath may send again.
    void renewed();

private:
    void signInFailed(const QString& message);
    void setFocusedField(std::optional<Field> field);

    User& m_appState;
    AccountOperations& m_account;
    VersionChecker& m_versionChecker;
    ToastManager m_toastManager;
    QUrl m_companyWebsite;
    QString m_phoneNumber;
    QString m_password;
    bool m_shouldNavigate = false;
    bool m_shouldNavigatemobile = false;
    bool m_shouldNavigatepass = false;
    bool m_shouldNavigatepassword = false;
    bool m_showWebView = false;
    bool m_renewing = false;
    std::optional<Field> m_focusedField;
};

} // namespace veltrane
