#include "shell/toastmanager.h"

#include <QTimer>

namespace veltrane {

ToastManager::ToastManager(QObject* parent)
    : QObject(parent)
{
}

void ToastManager::show(const QString& message)
{
    const bool messageChanged = m_message != message;
    m_message = message;
    if (m_isShowing && messageChanged)
        Q_EMIT isShowingChanged(); // the message and the flag are observed together
    setShowing(true);

    auto* reset = new QTimer(this);
    reset->setSingleShot(true);
    // A coarse timer may fire up to 5 % early or late; overlapping toasts rely on the 2.0 s.
    reset->setTimerType(Qt::PreciseTimer);
    reset->setInterval(durationMs);
    connect(reset, &QTimer::timeout, this, [this, reset] {
        reset->stop();
        m_pendingResets.removeOne(reset);
        reset->deleteLater();
        setShowing(false);
    });
    m_pendingResets.append(reset);
    reset->start();
}

void ToastManager::setShowing(bool showing)
{
    if (m_isShowing == showing)
        return;
    m_isShowing = showing;
    Q_EMIT isShowingChanged();
}

} // namespace veltrane
