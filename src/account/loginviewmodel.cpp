/*
 * Runs the sign-in screen. signIn checks that both entries are filled, then asks the account
 * service to log in. On success it either marks the app signed in or, while renewing, only emits
 * renewed. A refusal whose text contains one of two known service messages raises a pending flag,
 * and dismissAlert turns that flag into navigation to phone binding or the password screen. Guest
 * entry, the company web view and entry focus are kept here as QML properties.
 */
#include "account/loginviewmodel.h"

#include "core/assign.h"
#include "service/accountoperations.h"
#include "session/user.h"
#include "shell/versionchecker.h"
#include "shell/webaddress.h"

#include <QPointer>

namespace veltrane {

LoginViewModel::LoginViewModel(User& appState, AccountOperations& account,
                               VersionChecker& versionChecker, const QString& companyWebsite,
                               const QString& lastAccount, QObject* parent)
    : ScreenState(parent)
    , m_appState(appState)
    , m_account(account)
    , m_versionChecker(versionChecker)
    , m_companyWebsite(webAddress(companyWebsite).value_or(QUrl()))
    , m_phoneNumber(lastAccount)
{
}

void LoginViewModel::appeared()
{
    // Called on every appearance; whether a check really runs is decided by checkIfNeeded.
    m_versionChecker.checkIfNeeded();
}

void LoginViewModel::signIn()
{
    // One sign-in at a time: a second tap would only send the same request again.
    if (isLoading())
        return;
    // Empty entries get a toast, not an alert, so no dismissal and no navigation follow.
    if (m_phoneNumber.isEmpty()) {
        m_toastManager.show(emptyPhoneNumber);
        return;
    }
    if (m_password.isEmpty()) {
        m_toastManager.show(emptyPassword);
        return;
    }
    setIsLoading(true);
    QPointer<LoginViewModel> self(this);
    m_account.login(
        m_phoneNumber, m_password,
        [self](User&) {
            if (!self)
                return;
            // isLoading is cleared first in both callbacks, so the user can sign in again right
            // after a refusal or a renewal.
            self->setIsLoading(false);
            // A normal sign-in only marks the session logged in. Renewing skips that because the
            // interface is still signed in.
            if (!self->m_renewing) {
                self->m_appState.setIslogin(QStringLiteral("true"));
                return;
            }
            // The interface stays signed in, and the screens with it; a guest is this account
            // from now on.
            if (self->m_appState.isGuestMode())
                self->m_appState.setIsGuest(QStringLiteral("false"));
            Q_EMIT self->renewed();
        },
        [self](qint64, const QString& message) {
            if (!self)
                return;
            self->setIsLoading(false);
            self->signInFailed(message);
        });
}

void LoginViewModel::signInFailed(const QString& message)
{
    // Matched by substring, so a message containing both texts sets both flags; dismissAlert then
    // lets the phone win.
    if (message.contains(phoneNotBound) && assign(m_shouldNavigate, true))
        Q_EMIT shouldNavigateChanged();
    if (message.contains(passwordsDiffer) && assign(m_shouldNavigatepass, true))
        Q_EMIT shouldNavigatepassChanged();
    alert(message);
}

void LoginViewModel::dismissAlert()
{
    // The base dismissal closes the alert before any navigation flag is raised.
    ScreenState::dismissAlert();
    // Each pending flag leads on once; a later ordinary refusal only shows its alert. When the
    // service asks for both, the phone comes first: the password screen needs a bound number.
    const bool toPhone = m_shouldNavigate;
    // Example: both pending flags true gives toPhone true and toPassword false. Both flags are
    // then cleared, so this refusal never reaches the password screen.
    const bool toPassword = m_shouldNavigatepass && !toPhone;
    if (assign(m_shouldNavigate, false))
        Q_EMIT shouldNavigateChanged();
    if (assign(m_shouldNavigatepass, false))
        Q_EMIT shouldNavigatepassChanged();
    if (toPhone)
        setShouldNavigatemobile(true);
    if (toPassword)
        setShouldNavigatepassword(true);
}

// Replaces the account entry and empties the password, so no earlier password is sent with the new
// account.
void LoginViewModel::returnToSignIn(const QString& account)
{
    setPhoneNumber(account);
    setPassword(QString());
}

void LoginViewModel::enterAsGuest()
{
    // Marks the session both logged in and guest, then overwrites the shared user's display fields
    // with guest values.
    m_appState.setIslogin(QStringLiteral("true"));
    m_appState.setIsGuest(QStringLiteral("true"));
    User& shared = User::shared();
    shared.setUsername(QStringLiteral("游客模式"));
    shared.setOu1(QStringLiteral(""));
    shared.setOu2(QStringLiteral(""));
    shared.setMobile(QStringLiteral("游客"));
    // Whatever account signed in last (a session that expired, one from before a restart), a
    // guest speaks for none of them.
    User::forgetToken(m_appState, shared);
}

void LoginViewModel::setRenewing(bool renewing)
{
    // Returns early on no change, so the account is filled only on a real switch into renewing.
    if (!assign(m_renewing, renewing))
        return;
    Q_EMIT renewingChanged();
    const QString account = User::shared().mobile().value_or(QString());
    // Filled only when nothing is typed and the session is not a guest, whose mobile is the
    // placeholder set by enterAsGuest.
    if (renewing && m_phoneNumber.isEmpty() && !m_appState.isGuestMode())
        setPhoneNumber(account);
}

void LoginViewModel::openCompanyWebsite()
{
    // Opens the web view only when the constructor found a usable address.
    if (!m_companyWebsite.isEmpty())
        setShowWebView(true);
}

void LoginViewModel::setPhoneNumber(const QString& text)
{
    if (assign(m_phoneNumber, text))
        Q_EMIT phoneNumberChanged();
}

void LoginViewModel::setPassword(const QString& text)
{
    if (assign(m_password, text))
        Q_EMIT passwordChanged();
}

void LoginViewModel::setShouldNavigatemobile(bool navigate)
{
    if (assign(m_shouldNavigatemobile, navigate))
        Q_EMIT shouldNavigatemobileChanged();
}

void LoginViewModel::setShouldNavigatepassword(bool navigate)
{
    if (assign(m_shouldNavigatepassword, navigate))
        Q_EMIT shouldNavigatepasswordChanged();
}

void LoginViewModel::setShowWebView(bool show)
{
    if (assign(m_showWebView, show))
        Q_EMIT showWebViewChanged();
}

QVariant LoginViewModel::focusedField() const
{
    // The enum is passed as a plain int so QML can compare it with the Field values.
    return m_focusedField ? QVariant::fromValue(static_cast<int>(*m_focusedField)) : QVariant();
}

void LoginViewModel::fieldFocusChanged(int field, bool hasFocus)
{
    // Values outside Field are ignored rather than cast into the enum.
    if (field != PhoneNumber && field != Password)
        return;
    const auto entry = static_cast<Field>(field);
    if (hasFocus)
        setFocusedField(entry);
    else if (m_focusedField == entry)
        setFocusedField(std::nullopt);
}

void LoginViewModel::setFocusedField(std::optional<Field> field)
{
    if (assign(m_focusedField, field))
        Q_EMIT focusedFieldChanged();
}

} // namespace veltrane
