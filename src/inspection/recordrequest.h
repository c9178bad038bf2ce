#pragma once

#include "inspection/decoderecord.h"
#include "service/serviceclient.h"

#include <optional>

namespace veltrane {

// Requests `path` with a JSON body and decodes the reply's `Record` where the reply is parsed:
// on a worker thread for a long reply, so that a long list neither parses nor decodes on the
// main thread. Exactly one callback runs, on the main thread: `success` with the record, or
// `failure` with the service's code and message, or with (-1, "数据错误!!!") when the reply
// does not fit the record.
template <typename Record>
QNetworkReply* requestRecord(ServiceClient& client, const QString& path, QJsonObject parameters,
                             RecordCallback<Record> success, FailureCallback failure)
{
    SuccessDecoder decode = [success = std::move(success),
                             failure](const AppResponse& response) mutable -> std::function<void()> {
        std::optional<Record> decoded;
        qint64 code = 0;
        QString message;
        decodeRecord<Record>(
            response.json,
            [&](qint64 failedCode, const QString& failedMessage) {
                code = failedCode;
                message = failedMessage;
            },
            [&](const Record& record) { decoded = record; });
        if (decoded)
            return [success = std::move(success), record = std::move(*decoded)] { success(record); };
        return [failure = std::move(failure), code, message] { failure(code, message); };
    };
    return client.requestJSON(path, HttpMethod::Post, std::move(parameters), std::move(decode),
                              std::move(failure));
}

} // namespace veltrane
