/*
 * Backs the settings tab. The account text is read from the shared session once at construction
 * and again on each appeared() call. Row enablement follows the given app state through its guest
 * signal. The version text is read once from the bundle. Sign-out clears the sign-in and guest
 * flags and then the token.
 */
#include "shell/settingsviewmodel.h"

#include "core/assign.h"
#include "service/bundleinfo.h"
#include "session/user.h"

namespace veltrane {

SettingsViewModel::SettingsViewModel(User& appState, const BundleInfo& bundle, QObject* parent)
    : QObject(parent)
    , m_appState(appState)
    , m_account(currentAccount())
    , m_version(bundle.value(BundleInfo::shortVersionKey).value_or(QString()))
{
    // isGuestMode() is the only input of accountRowsEnabled(), so relaying this signal keeps the
    // two rows in step without storing a copy of the flag.
    connect(&m_appState, &User::isGuestChanged, this,
            &SettingsViewModel::accountRowsEnabledChanged);
}

QString SettingsViewModel::currentAccount()
{
    // Reads the shared session, not m_appState, so the number shown can differ from the injected
    // state object.
    return User::shared().mobile().value_or(guestAccount);
}

bool SettingsViewModel::accountRowsEnabled() const
{
    return !m_appState.isGuestMode();
}

void SettingsViewModel::appeared()
{
    // Emits only when assign() reports a change, so reopening the tab with the same number stays
    // silent.
    if (assign(m_account, currentAccount()))
        Q_EMIT accountChanged();
}

void SettingsViewModel::signOut()
{
    // Both flags become the text "false", not an empty value, so a later reader sees an explicit
    // signed-out, non-guest state.
    m_appState.setIslogin(QStringLiteral("false"));
    m_appState.setIsGuest(QStringLiteral("false"));
    // A token left behind would go out with the next guest's requests, under this account.
    User::forgetToken(m_appState, User::shared());
}

} // namespace veltrane
