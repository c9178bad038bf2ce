/*
 * Tells a failure to reach the service from the service's own answer, and words the offline banner
 * from the fetch time, with the date only across days.
 */
#include "offline/offlinestatus.h"

namespace veltrane {

bool isTransportFailure(qint64 code, const FailureCause& cause)
{
    using Kind = FailureCause::Kind;
    return code == -2 || cause.kind == Kind::NoNetwork || cause.kind == Kind::Unreachable
           || cause.kind == Kind::Timeout;
}

QString offlineBanner(const QDateTime& fetched, const QDateTime& now)
{
    const QDateTime local = fetched.toLocalTime();
    QString when = local.toString(QStringLiteral("HH:mm"));
    // Compared as local dates, so a copy from 23:50 yesterday shows the date.
    if (local.date() != now.toLocalTime().date()) {
        when = QStringLiteral("%1月%2日 ").arg(local.date().month()).arg(local.date().day()) + when;
    }
    return QStringLiteral("离线数据 · 更新于 ") + when;
}

} // namespace veltrane
