#include "account/countdown.h"

namespace veltrane {

Countdown::Countdown(QObject* parent)
    : QObject(parent)
{
}

Countdown::~Countdown() = default;

QString Countdown::buttonTitle() const
{
    if (m_value < 1)
        return QStringLiteral("获取验证码");
    return QStringLiteral("%1秒后重试").arg(m_value);
}

void Countdown::start()
{
    if (m_timer)
        m_timer->stop();
    setValue(steps);
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(intervalMs);
    // Whole seconds on the label: a coarse timer would drift by up to 50 ms a step.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer.get(), &QTimer::timeout, this, &Countdown::tick);
    m_timer->start();
}

void Countdown::tick()
{
    if (m_value < 1) {
        if (m_timer) {
            m_timer->stop();
            // The timer may be the one whose timeout is being delivered right now.
            m_timer.release()->deleteLater();
        }
        return;
    }
    setValue(m_value - 1);
}

void Countdown::setValue(int value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

} // namespace veltrane
