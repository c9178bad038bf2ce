/*
 * Drives the home screen. Each setter emits its signal only when assign reports a change.
 * Inspection tiles open only outside guest mode; for a guest an alert shows instead. A scanned
 * code is stored, then navigation is requested and the scanner closed. The greeting comes from the
 * shared session's username, taken at construction and again on each appearance.
 */
#include "shell/homeviewmodel.h"

#include "core/assign.h"
#include "session/user.h"

namespace veltrane {

HomeViewModel::HomeViewModel(User& appState, QObject* parent)
    : ScreenState(parent)
    , m_appState(appState)
    , m_username(User::shared().username().value_or(QString()))
{
}

QString HomeViewModel::greeting() const
{
    return QStringLiteral("尊敬的用户 : ") + m_username;
}

void HomeViewModel::appeared()
{
    // Once set, the animation flag is never cleared here, so later appearances emit nothing for
    // it.
    if (assign(m_isAnimating, true))
        Q_EMIT isAnimatingChanged();
    if (assign(m_username, User::shared().username().value_or(QString())))
        Q_EMIT greetingChanged();
}

void HomeViewModel::openTodayInspections()
{
    if (passesGuestTest())
        setIsinLogin(true);
}

void HomeViewModel::openOnSiteInspections()
{
    if (passesGuestTest())
        setIsonLogin(true);
}

void HomeViewModel::openAnnouncementScanner()
{
    setScannerPresented(true);
}

void HomeViewModel::didFindCode(const QString& code)
{
    // The key is set before navigation is requested, so the view already has it when
    // shouldNavigate turns true.
    if (assign(m_selectedKey, code))
        Q_EMIT selectedKeyChanged();
    setShouldNavigate(true);
    setScannerPresented(false);
}

// A guest gets the guestRefusal alert and false; any other user passes without a message.
bool HomeViewModel::passesGuestTest()
{
    if (!m_appState.isGuestMode())
        return true;
    alert(guestRefusal);
    return false;
}

void HomeViewModel::setScannerPresented(bool presented)
{
    if (assign(m_isScannerPresented, presented))
        Q_EMIT isScannerPresentedChanged();
}

void HomeViewModel::setShouldNavigate(bool navigate)
{
    if (assign(m_shouldNavigate, navigate))
        Q_EMIT shouldNavigateChanged();
}

void HomeViewModel::setIsinLogin(bool open)
{
    if (assign(m_isinLogin, open))
        Q_EMIT isinLoginChanged();
}

void HomeViewModel::setIsonLogin(bool open)
{
    if (assign(m_isonLogin, open))
        Q_EMIT isonLoginChanged();
}

} // namespace veltrane
