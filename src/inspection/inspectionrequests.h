#pragma once

#include "inspection/decoderecord.h"
#include "service/serviceclient.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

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

// Sends a JSON request and decodes its reply as `Record`. Exactly one of the callbacks runs, on
// the main thread after the reply, and only while `receiver` is alive: a screen that has gone
// hears nothing. A reply that does not fit the record fails like the request. Decoding runs on a
// worker thread, so that a list of thousands of entries does not hold up the frames.
template <typename Record>
void requestRecord(ServiceClient& client, const QString& path, QJsonObject parameters,
                   QObject* receiver, RecordCallback<Record> success, FailureCallback failure)
{
    QPointer<QObject> guard(receiver);
    // Back on the main thread: only a receiver still alive hears the outcome.
    auto deliver = [guard](std::function<void()> outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, outcome = std::move(outcome)] {
                if (guard)
                    outcome();
            },
            Qt::QueuedConnection);
    };
    client.requestJSON(
        path, HttpMethod::Post, std::move(parameters),
        [guard, success, failure, deliver](const AppResponse& response) {
            if (!guard)
                return;
            QThreadPool::globalInstance()->start([json = response.json, success, failure, deliver] {
                decodeRecord<Record>(
                    json,
                    [&](qint64 code, const QString& message) {
                        deliver([failure, code, message] { failure(code, message); });
                    },
                    [&](const Record& record) {
                        deliver([success, record] { success(record); });
                    });
            });
        },
        [failure, deliver](qint64 code, const QString& message) {
            deliver([failure, code, message] { failure(code, message); });
        });
}

} // namespace veltrane
