#include "photos/uploadprogress.h"

#include <algorithm>

namespace veltrane {

namespace {

// Where the bar waits while bytes are all sent but some answer is still out.
constexpr double beforeTheEnd = 0.99;

} // namespace

UploadProgress::UploadProgress(QObject* parent)
    : QObject(parent)
{
}

void UploadProgress::start(int total, int stored)
{
    m_active = true;
    m_total = std::max(total, 0);
    m_stored = std::clamp(stored, 0, m_total);
    m_storedBefore = m_stored;
    m_toSend = m_total - m_stored;
    m_finished = 0;
    m_failed = false;
    m_fraction = m_toSend == 0 ? 1 : std::min(double(m_stored) / m_total, beforeTheEnd);
    m_parts.clear();
    Q_EMIT changed();
    if (m_toSend == 0)
        Q_EMIT completed();
}

void UploadProgress::sent(int photo, qint64 bytesSent, qint64 bytesTotal)
{
    if (!m_active || m_fraction >= 1)
        return;
    Part& part = m_parts[photo];
    if (part.done)
        return;
    // Qt may report (0, 0) once a transfer is over; a size never shrinks.
    if (bytesTotal > 0)
        part.total = std::max(part.total, bytesTotal);
    part.sent = std::max(part.sent, std::min(bytesSent, part.total));
    update();
}

void UploadProgress::finished(int photo, bool stored)
{
    if (!m_active)
        return;
    Part& part = m_parts[photo];
    if (part.done)
        return;
    part.done = true;
    ++m_finished;
    if (stored) {
        // Whole, even when no size was ever reported.
        part.total = std::max<qint64>(part.total, 1);
        part.sent = part.total;
        ++m_stored;
    } else {
        m_failed = true;
    }
    const double before = m_fraction;
    if (m_finished == m_toSend && !m_failed) {
        m_fraction = 1;
        Q_EMIT changed();
        Q_EMIT completed();
        return;
    }
    update();
    if (m_fraction == before)
        Q_EMIT changed(); // the count moved
}

void UploadProgress::stop()
{
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT changed();
}

QString UploadProgress::text() const
{
    return QStringLiteral("正在上传照片 %1/%2").arg(m_stored).arg(m_total);
}

void UploadProgress::update()
{
    if (m_toSend <= 0 || m_fraction >= 1)
        return;
    // Each photo weighs one; a photo whose size is not known yet has nothing sent.
    double photos = m_storedBefore;
    for (const Part& part : std::as_const(m_parts)) {
        if (part.total > 0)
            photos += double(part.sent) / double(part.total);
    }
    const double fraction = std::min(photos / m_total, beforeTheEnd);
    if (fraction > m_fraction) {
        m_fraction = fraction;
        Q_EMIT changed();
    }
}

} // namespace veltrane
