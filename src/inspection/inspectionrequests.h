#pragma once

#include "records/decoderecord.h"
#include "service/serviceclient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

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
// hears nothing. A reply that does not fit the record fails like the request. The record is
// decoded where the reply is parsed, on a worker thread for a long reply, straight from the
// parsed object, so that a list of thousands of entries does not hold up the frames.
template <typename Record>
void requestRecord(ServiceClient& client, const QString& path, QJsonObject parameters,
                   QObject* receiver, RecordCallback<Record> success, FailureCallback failure)
{
    const QPointer<QObject> guard(receiver);
    SuccessDecoder decode = [guard, success, failure](const AppResponse& response) {
        std::function<void()> outcome;
        decodeRecord<Record>(
            response.json,
            [&](qint64 code, const QString& message) {
                outcome = [guard, failure, code, message] {
                    if (guard)
                        failure(code, message);
                };
            },
            [&](const Record& record) {
                outcome = [guard, success, record] {
                    if (guard)
                        success(record);
                };
            });
        return outcome;
    };
    client.requestJSON(path, HttpMethod::Post, std::move(parameters), std::move(decode),
                       [guard, failure](qint64 code, const QString& message) {
                           if (guard)
                               failure(code, message);
                       });
}

// Loads a record whose `checkitems` fill `list`: busy while the request runs, then either the
// entries with no error, or the error that replaces the list (a record without entries is one).
// `list` belongs to `receiver`, so it is only touched while the screen is alive.
template <typename Record, typename List>
void requestCheckitems(ServiceClient& client, const QString& path, QJsonObject parameters,
                       QObject* receiver, List& list, const std::function<void(bool)>& setBusy,
                       const std::function<void(const std::optional<QString>&)>& setErrorMessage)
{
    setBusy(true);
    requestRecord<Record>(
        client, path, std::move(parameters), receiver,
        [&list, setBusy, setErrorMessage](const Record& record) {
            setBusy(false);
            if (!record.checkitems) {
                setErrorMessage(RecordMessages::noItems);
                return;
            }
            list.setItems(*record.checkitems);
            // A later success wins over an earlier failure: the list is current again.
            setErrorMessage(std::nullopt);
        },
        [setBusy, setErrorMessage](qint64, const QString& message) {
            setBusy(false);
            setErrorMessage(message);
        });
}

} // namespace veltrane
