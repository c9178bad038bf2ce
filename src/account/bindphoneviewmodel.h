/*
 * Declares the phone-binding screen's state for QML. The screen writes phoneNumber and
 * verificationCode, and reads the flags that drive navigation and the button. The username and
 * password are set only by the constructor or by bind. Both countdown and codeButtonTitle notify
 * through countdownChanged, which is forwarded from the owned Countdown.
 */
#pragma once

#include "account/countdown.h"
#include "core/screenstate.h"
#include "session/user.h"

#include <QObject>
#include <QString>

namespace veltrane {

// Forward-declared because the class holds only a reference to it.
class AccountOperations;

// Binds a mobile number to an account with an SMS code. Opened from the sign-in screen with the
// entries typed there, or from settings with empty ones (the shared session fills them in).
class BindPhoneViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(bool shouldNavigate READ shouldNavigate NOTIFY shouldNavigateChanged)
    Q_PROPERTY(bool shouldlogin READ shouldlogin WRITE setShouldlogin NOTIFY shouldloginChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY
                   verificationCodeChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password NOTIFY passwordChanged)
    // The running request (isLoading) is a code request, not the form's own.
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY sendingCodeChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString codeButtonTitle READ codeButtonTitle NOTIFY countdownChanged)

public:
    // Alert texts for an invalid number, a sent code and an empty code, shown by sendCode and
    // bind.
    static inline const QString invalidNumber = QStringLiteral("请输入正确的手机号");
    static inline const QString codeSent = QStringLiteral("发送验证码成功！");
    static inline const QString emptyCode = QStringLiteral("请输入验证码");

    // Empty username and password are allowed; bind then takes them from the shared session before
    // sending.
    BindPhoneViewModel(User& appState, AccountOperations& account, const QString& username,
                       const QString& password, QObject* parent = nullptr);

    [[nodiscard]] User* appState() const { return &m_appState; }
    [[nodiscard]] bool shouldNavigate() const { return m_shouldNavigate; }
    [[nodiscard]] bool shouldlogin() const { return m_shouldlogin; }
    // Writable from QML, while shouldNavigate and sendingCode are set only by this class.
    void setShouldlogin(bool navigate);
    [[nodiscard]] QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString& text);
    [[nodiscard]] QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString& text);
    [[nodiscard]] QString username() const { return m_username; }
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] bool sendingCode() const { return m_sendingCode; }
    [[nodiscard]] int countdown() const { return m_countdown.value(); }
    [[nodiscard]] QString codeButtonTitle() const { return m_countdown.buttonTitle(); }
    // Direct access to the owned countdown; its changes still reach QML through the
    // countdownChanged forwarding set up in the constructor.
    [[nodiscard]] Countdown& countdownState() { return m_countdown; }

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void bind();
    void dismissAlert() override;

Q_SIGNALS:
    void shouldNavigateChanged();
    void shouldloginChanged();
    void phoneNumberChanged();
    void verificationCodeChanged();
    void usernameChanged();
    void passwordChanged();
    void countdownChanged();
    void sendingCodeChanged();
    // Bound from the sign-in screen: back to it, with the bound number as the account.
    void signInAgain(const QString& account);

private:
    // Private because these flags change only as the request callbacks run.
    void setShouldNavigate(bool navigate);
    void setSendingCode(bool sending);

    // Held by reference: the view model owns neither the session nor the service, so both must
    // outlive it.
    User& m_appState;
    AccountOperations& m_account;
    // Owned by value, so its timer is created and destroyed with the screen.
    Countdown m_countdown;
    bool m_shouldNavigate = false;
    bool m_sendingCode = false;
    bool m_shouldlogin = false;
    QString m_phoneNumber;
    QString m_verificationCode;
    QString m_username;
    QString m_password;
    // The number used by the last successful bind; empty until then, and read by dismissAlert for
    // signInAgain.
    QString m_boundNumber;
};

} // namespace veltrane
