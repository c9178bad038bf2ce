#pragma once

// Pieces the benchmarks share: the main-thread stall sampler and the figures of several runs.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace veltrane::bench {

// The middle value, or the mean of the two middle ones; 0 when there is none.
inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The runs behind a median, in the order they ran, for a reader to see the spread.
inline QString runsText(const QList<double>& values, int decimals)
{
    QStringList parts;
    for (double value : values)
        parts << QString::number(value, 'f', decimals);
    return parts.join(u' ');
}

// Watches the main thread's event loop with a 1 ms timer: the longest gap between two ticks is
// how long the loop could not serve anything, a frame included.
class StallSampler
{
public:
    StallSampler()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
    }

    void start()
    {
        m_longestNs = 0;
        m_lastTickNs = 0;
        m_clock.start();
        m_timer.start();
    }

    // Counts the stretch since the last tick, for work that ends between two ticks.
    void sample()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastTickNs);
        m_lastTickNs = now;
    }

    // The longest gap so far, in milliseconds.
    [[nodiscard]] double longestMs() const { return double(m_longestNs) / 1e6; }

    double stop()
    {
        m_timer.stop();
        return longestMs();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestNs = 0;
};

} // namespace veltrane::bench
