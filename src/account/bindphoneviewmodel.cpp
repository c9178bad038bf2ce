/*
 * Drives the phone-binding screen in two steps. First, sendCode asks the account service to text a
 * code to the typed number, and the resend countdown starts only once the service confirms. Then
 * bind sends the code, the number and the account's credentials. Both requests share the base
 * class's isLoading flag, so only one runs at a time. A successful bind raises shouldNavigate and
 * an alert, and dismissAlert then signs a signed-in user out or hands the bound number to
 * signInAgain.
 */
#include "account/bindphoneviewmodel.h"

#include "core/assign.h"
#include "service/accountoperations.h"
#include "session/user.h"

#include <QPointer>

namespace veltrane {

BindPhoneViewModel::BindPhoneViewModel(User& appState, AccountOperations& account,
                                       const QString& username, const QString& password,
                                       QObject* parent)
    : ScreenState(parent)
    , m_appState(appState)
    , m_account(account)
    , m_username(username)
    , m_password(password)
{
    // Countdown only signals valueChanged; forwarding it as countdownChanged refreshes both the
    // countdown and codeButtonTitle properties from one emission.
    connect(&m_countdown, &Countdown::valueChanged, this, &BindPhoneViewModel::countdownChanged);
}

void BindPhoneViewModel::sendCode()
{
    if (isLoading())
        return;
    // An invalid number only raises the alert; no request is made and isLoading stays false.
    if (!isMobileNumber(m_phoneNumber)) {
        alert(invalidNumber);
        return;
    }
    setIsLoading(true);
    setSendingCode(true);
    // If the screen is destroyed before the service answers, self becomes null and each callback
    // returns without touching the object.
    QPointer<BindPhoneViewModel> self(this);
    m_account.verifyRegistCode(
        m_phoneNumber,
        [self] {
            if (!self)
                return;
            self->setSendingCode(false);
            self->setIsLoading(false);
            self->alert(codeSent);
            // Starting the countdown only here means a failed request leaves the button usable for
            // another try.
            self->m_countdown.start();
        },
        [self](qint64, const QString& message) {
            if (!self)
                return;
            self->alert(message);
            self->setSendingCode(false);
            self->setIsLoading(false);
        });
}

void BindPhoneViewModel::bind()
{
    // One request of this screen at a time; a tap while one runs is not a new request.
    if (isLoading())
        return;
    // Only the code is checked; the number sent is whatever the field holds at this moment.
    if (m_verificationCode.isEmpty()) {
        alert(emptyCode);
        return;
    }
    setIsLoading(true);
    // assign reports a change only when the value differs, so the username and password signals
    // fire just for real changes.
    if (m_username.isEmpty()) {
        // Opened from settings: the signed-in account is the one to bind.
        const User& shared = User::shared();
        if (assign(m_username, shared.username().value_or(QString())))
            Q_EMIT usernameChanged();
        if (assign(m_password, shared.password().value_or(QString())))
            Q_EMIT passwordChanged();
    }
    QPointer<BindPhoneViewModel> self(this);
    // Captured by value, so editing the field while the request runs does not change which number
    // is recorded as bound.
    const QString number = m_phoneNumber;
    m_account.notesTellNo(
        m_verificationCode, m_username, m_password, number,
        [self, number](const QString& message) {
            if (!self)
                return;
            self->m_boundNumber = number;
            self->setIsLoading(false);
            // Set before the alert is shown, so dismissing that alert takes the navigation branch
            // of dismissAlert.
            self->setShouldNavigate(true);
            self->setAlertMessage(message);
            self->setShowAlert(true);
        },
        [self](qint64, const QString& message) {
            if (!self)
                return;
            self->alert(message);
            self->setIsLoading(false);
        });
}

void BindPhoneViewModel::dismissAlert()
{
    setShowAlert(false);
    // A failure's alert stops here; only the alert after a successful bind leads anywhere.
    if (!m_shouldNavigate)
        return;
    if (m_appState.isSignedIn()) {
        // A signed-in user signs in again with the bound number.
        m_appState.setIslogin(QStringLiteral("false"));
        m_appState.setIsGuest(QStringLiteral("false"));
    } else {
        setShouldlogin(true);
        Q_EMIT signInAgain(m_boundNumber);
    }
}

void BindPhoneViewModel::setShouldlogin(bool navigate)
{
    if (assign(m_shouldlogin, navigate))
        Q_EMIT shouldloginChanged();
}

void BindPhoneViewModel::setPhoneNumber(const QString& text)
{
    if (assign(m_phoneNumber, text))
        Q_EMIT phoneNumberChanged();
}

void BindPhoneViewModel::setVerificationCode(const QString& text)
{
    if (assign(m_verificationCode, text))
        Q_EMIT verificationCodeChanged();
}

void BindPhoneViewModel::setShouldNavigate(bool navigate)
{
    if (assign(m_shouldNavigate, navigate))
        Q_EMIT shouldNavigateChanged();
}

void BindPhoneViewModel::setSendingCode(bool sending)
{
    if (assign(m_sendingCode, sending))
        Q_EMIT sendingCodeChanged();
}

} // namespace veltrane
