#pragma once

#include "inspection/decoderecord.h"
#include "service/serviceclient.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace veltrane {

class User;

// Where the inspection screens read from: the service paths and the Notes views behind them.
namespace InspectionRequests {
inline const QString todayListPath = QStringLiteral("/notes/notestodayqzDeptKs");
inline const QString todayListView = QStringLiteral("vw-ProjectByQzdept");
inline const QString recordsPath = QStringLiteral("/notes/notestodayqzDeptCheck");
inline const QString recordsView = QStringLiteral("vw-ByTodayCheckByQzdeptForApp");
inline const QString checkNumberPath = QStringLiteral("/notes/notestodayCheckNo");
inline const QString checkNumberView = QStringLiteral("vw-ByTodayCheckByNo");
} // namespace InspectionRequests

// "db", "db_vw" and "server": the Notes location every data request names.
[[nodiscard]] QJsonObject notesParameters(ServiceClient& client, const QString& view);

// The user's department path "ou1/ou2"; an absent part counts as empty text.
[[nodiscard]] QString departmentPath(const User& user);

// Sends a JSON request and decodes its reply as `Record`. Exactly one of the callbacks runs,
// queued on the main thread after the reply, and only while `receiver` is alive: a screen
// that has gone hears nothing. A reply that does not fit the record fails like the request.
template <typename Record>
void requestRecord(ServiceClient& client, const QString& path, QJsonObject parameters,
                   QObject* receiver, RecordCallback<Record> success, FailureCallback failure)
{
    QPointer<QObject> guard(receiver);
    auto fail = [guard, failure](qint64 code, const QString& message) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard, [guard, failure, code, message] {
                if (guard)
                    failure(code, message);
            },
            Qt::QueuedConnection);
    };
    client.requestJSON(
        path, HttpMethod::Post, std::move(parameters),
        [guard, success, fail](const AppResponse& response) {
            if (!guard)
                return;
            decodeRecord<Record>(response.json, fail, [guard, success](const Record& record) {
                QMetaObject::invokeMethod(
                    guard, [guard, success, record] {
                        if (guard)
                            success(record);
                    },
                    Qt::QueuedConnection);
            });
        },
        fail);
}

} // namespace veltrane
