/*
 * Setters for the shared alert and loading state, each emitting its signal only when assign
 * reports a real change; alert() sets the message before showing the box, so it never opens on the
 * old text.
 */
#include "core/screenstate.h"

#include "core/assign.h"

namespace veltrane {

ScreenState::ScreenState(QObject* parent, bool loading)
    : QObject(parent)
    , m_isLoading(loading)
{
}

void ScreenState::dismissAlert()
{
    setShowAlert(false);
}

void ScreenState::alert(const QString& message)
{
    setAlertMessage(message);
    setShowAlert(true);
}

void ScreenState::setShowAlert(bool show)
{
    if (assign(m_showAlert, show))
        Q_EMIT showAlertChanged();
}

void ScreenState::setAlertMessage(const QString& message)
{
    if (assign(m_alertMessage, message))
        Q_EMIT alertMessageChanged();
}

void ScreenState::setIsLoading(bool loading)
{
    if (assign(m_isLoading, loading))
        Q_EMIT isLoadingChanged();
}

} // namespace veltrane
