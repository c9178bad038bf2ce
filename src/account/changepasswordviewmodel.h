#pragma once

#include "account/countdown.h"
#include "core/screenstate.h"
#include "session/user.h"

#include <QObject>
#include <QString>

#include <optional>

namespace veltrane {

class AccountOperations;

// Sets a new password with an SMS code: reset of a forgotten password (ispassword) from the
// sign-in screen, or a change by the signed-in user from settings. Success signs out.
class ChangePasswordViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(bool shouldNavigate READ shouldNavigate NOTIFY shouldNavigateChanged)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY
                   verificationCodeChanged)
    Q_PROPERTY(QString mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QString newpassword READ newpassword WRITE setNewpassword NOTIFY newpasswordChanged)
    Q_PROPERTY(QString centerpassword READ centerpassword WRITE setCenterpassword NOTIFY
                   centerpasswordChanged)
    // The running request (isLoading) is a code request, not the form's own.
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY sendingCodeChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString codeButtonTitle READ codeButtonTitle NOTIFY countdownChanged)
    Q_PROPERTY(bool ispassword READ ispassword CONSTANT)

public:
    static inline const QString codeSent = QStringLiteral("发送验证码成功！");
    static inline const QString emptyCode = QStringLiteral("请输入验证码");
    static inline const QString emptyNewPassword = QStringLiteral("请输入新密码");
    static inline const QString emptyRepeat = QStringLiteral("请再次输入新密码");
    static inline const QString mismatch = QStringLiteral("两次输入密码不一致，请重新输入密码");
    static inline const QString tooShort = QStringLiteral("请输入新密码且密码长度不能小于6位");
    static inline const QString changed =
        QStringLiteral("修改密码成功,请等5分钟之后登录，否则引起账号锁定");
    static constexpr int minimumLength = 6;

    ChangePasswordViewModel(User& appState, AccountOperations& account, bool ispassword,
                            QObject* parent = nullptr);

    [[nodiscard]] User* appState() const { return &m_appState; }
    [[nodiscard]] bool shouldNavigate() const { return m_shouldNavigate; }
    [[nodiscard]] QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString& text);
    [[nodiscard]] QString mobile() const { return m_mobile; }
    void setMobile(const QString& text);
    [[nodiscard]] QString newpassword() const { return m_newpassword; }
    void setNewpassword(const QString& text);
    [[nodiscard]] QString centerpassword() const { return m_centerpassword; }
    void setCenterpassword(const QString& text);
    [[nodiscard]] bool sendingCode() const { return m_sendingCode; }
    [[nodiscard]] int countdown() const { return m_countdown.value(); }
    [[nodiscard]] QString codeButtonTitle() const { return m_countdown.buttonTitle(); }
    [[nodiscard]] bool ispassword() const { return m_ispassword; }
    [[nodiscard]] Countdown& countdownState() { return m_countdown; }

    // The first failing check's message, or nothing when the entries may be sent.
    [[nodiscard]] std::optional<QString> validationMessage() const;

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void change();
    void dismissAlert() override;

Q_SIGNALS:
    void shouldNavigateChanged();
    void verificationCodeChanged();
    void mobileChanged();
    void newpasswordChanged();
    void centerpasswordChanged();
    void countdownChanged();
    void sendingCodeChanged();
    // Reset from the sign-in screen: back to it, with the number as the account.
    void signInAgain(const QString& account);

private:
    void setShouldNavigate(bool navigate);
    void setSendingCode(bool sending);

    User& m_appState;
    AccountOperations& m_account;
    const bool m_ispassword;
    Countdown m_countdown;
    bool m_shouldNavigate = false;
    bool m_sendingCode = false;
    QString m_verificationCode;
    QString m_mobile;
    QString m_newpassword;
    QString m_centerpassword;
};

// Length as the user sees it: grapheme clusters, so that "密码" counts two and an emoji one.
[[nodiscard]] qsizetype perceivedLength(const QString& text);

} // namespace veltrane
