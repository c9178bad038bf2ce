/*
 * Runs the set-password screen in a mode fixed at construction. With ispassword set, it resets a
 * forgotten password for a typed mobile; otherwise the signed-in user changes theirs. sendCode and
 * change share the base class's isLoading flag, so only one request runs at a time. Their
 * callbacks hold a QPointer, which leaves a destroyed screen untouched. change validates the
 * entries locally first; on success, dismissAlert signs the session out and, for a user who was
 * not signed in, emits signInAgain with the mobile.
 */
#include "account/changepasswordviewmodel.h"

#include "core/assign.h"
#include "service/accountoperations.h"
#include "session/user.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace veltrane {

// Counts the boundaries after the start: for "abc" the finder stops at 1, 2 and 3 and then returns
// -1, giving 3.
qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

ChangePasswordViewModel::ChangePasswordViewModel(User& appState, AccountOperations& account,
                                                 bool ispassword, QObject* parent)
    : ScreenState(parent)
    , m_appState(appState)
    , m_account(account)
    , m_ispassword(ispassword)
{
    connect(&m_countdown, &Countdown::valueChanged, this,
            &ChangePasswordViewModel::countdownChanged);
}

void ChangePasswordViewModel::appeared()
{
    // In reset mode the mobile entry is emptied for typing. In change mode it comes from the
    // shared session, or is emptied when the session has none.
    setMobile(m_ispassword ? QString() : User::shared().mobile().value_or(QString()));
}

void ChangePasswordViewModel::sendCode()
{
    if (isLoading())
        return;
    setIsLoading(true);
    setSendingCode(true);
    QPointer<ChangePasswordViewModel> self(this);
    // Both request paths take these same two callbacks. The countdown starts only after the
    // service confirms, so a failure leaves the button usable at once.
    const auto sent = [self] {
        if (!self)
            return;
        self->setSendingCode(false);
        self->setIsLoading(false);
        self->setAlertMessage(codeSent);
        self->m_countdown.start();
        self->setShowAlert(true);
    };
    const auto failed = [self](qint64, const QString& message) {
        if (!self)
            return;
        self->alert(message);
        self->setSendingCode(false);
        self->setIsLoading(false);
    };
    // Reset mode sends the typed mobile. Change mode posts an empty body directly through the
    // client, and its response content is ignored.
    if (m_ispassword) {
        m_account.verifyRegistReCode(m_mobile, sent, failed);
    } else {
        // Without parameters of its own the request carries the session's mobile and token,
        // which identify the signed-in account.
        m_account.client().request(
            QStringLiteral("/notes/verifyRegistReCode"), HttpMethod::Post, QJsonObject(),
            [sent](const AppResponse&) { sent(); }, failed);
    }
}

// Check order decides the message. Example: an empty code with mismatched passwords reports
// emptyCode. Example: "abc12" typed twice passes the mismatch check but fails with tooShort, since
// its perceived length 5 is below 6.
std::optional<QString> ChangePasswordViewModel::validationMessage() const
{
    if (m_verificationCode.isEmpty())
        return emptyCode;
    if (m_newpassword.isEmpty())
        return emptyNewPassword;
    if (m_centerpassword.isEmpty())
        return emptyRepeat;
    if (m_newpassword != m_centerpassword)
        return mismatch;
    if (perceivedLength(m_newpassword) < minimumLength)
        return tooShort;
    return std::nullopt;
}

void ChangePasswordViewModel::change()
{
    // One request of this screen at a time; a tap while one runs is not a new request.
    if (isLoading())
        return;
    // Validation runs before isLoading is set, so a rejected form never blocks the next attempt.
    if (const std::optional<QString> message = validationMessage()) {
        alert(*message);
        return;
    }
    setIsLoading(true);
    QPointer<ChangePasswordViewModel> self(this);
    const auto done = [self] {
        if (!self)
            return;
        self->setIsLoading(false);
        self->setShouldNavigate(true);
        self->setAlertMessage(changed);
        self->setShowAlert(true);
    };
    const auto failed = [self](qint64, const QString& message) {
        if (!self)
            return;
        self->alert(message);
        self->setIsLoading(false);
    };
    // Reset sends the code, mobile and new password. A change also sends the session's username,
    // or an empty one when the session has none.
    if (m_ispassword) {
        m_account.notesForgetPassword(m_verificationCode, m_mobile, m_newpassword, done, failed);
    } else {
        m_account.notesChangePassword(m_verificationCode, m_mobile,
                                      User::shared().username().value_or(QString()), m_newpassword,
                                      done, failed);
    }
}

void ChangePasswordViewModel::dismissAlert()
{
    setShowAlert(false);
    if (!m_shouldNavigate)
        return;
    // Cleared first so the sign-out below runs once per successful change, not on every later
    // alert.
    setShouldNavigate(false);
    // The new password takes effect at the next sign-in. A signed-in user is signed out; one who
    // came from the sign-in screen goes back there, since signing out changes nothing for them.
    const bool wasSignedIn = m_appState.isSignedIn();
    m_appState.setIslogin(QStringLiteral("false"));
    m_appState.setIsGuest(QStringLiteral("false"));
    if (!wasSignedIn)
        Q_EMIT signInAgain(m_mobile);
}

void ChangePasswordViewModel::setVerificationCode(const QString& text)
{
    if (assign(m_verificationCode, text))
        Q_EMIT verificationCodeChanged();
}

void ChangePasswordViewModel::setMobile(const QString& text)
{
    if (assign(m_mobile, text))
        Q_EMIT mobileChanged();
}

void ChangePasswordViewModel::setNewpassword(const QString& text)
{
    if (assign(m_newpassword, text))
        Q_EMIT newpasswordChanged();
}

void ChangePasswordViewModel::setCenterpassword(const QString& text)
{
    if (assign(m_centerpassword, text))
        Q_EMIT centerpasswordChanged();
}

void ChangePasswordViewModel::setShouldNavigate(bool navigate)
{
    if (assign(m_shouldNavigate, navigate))
        Q_EMIT shouldNavigateChanged();
}

void ChangePasswordViewModel::setSendingCode(bool sending)
{
    if (assign(m_sendingCode, sending))
        Q_EMIT sendingCodeChanged();
}

} // namespace veltrane
