#pragma once

#include "service/failurecause.h"

#include <QDateTime>
#include <QString>

namespace veltrane {

// A failure in which the service never answered: the client's own -2, or a cause that says
// the phone could not reach it. Such a load may show the stored copy and such a submission may
// wait in the outbox; any code the service sent is its answer and is shown as it is.
[[nodiscard]] bool isTransportFailure(qint64 code, const FailureCause& cause = {});

// The line above a stored copy: "离线数据 · 更新于 HH:MM", with the date in front when the copy
// is not from today ("离线数据 · 更新于 12月12日 HH:MM"). Both times are read as local time.
[[nodiscard]] QString offlineBanner(const QDateTime& fetched,
                                    const QDateTime& now = QDateTime::currentDateTime());

} // namespace veltrane
