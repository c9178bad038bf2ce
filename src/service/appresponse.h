#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace veltrane {

// The service's reply envelope: its result code, its message and the whole reply object.
struct AppResponse
{
    std::optional<QString> msg;
    qint64 code = 0;
    QJsonObject json;
};

// Reads the envelope from a reply object; nothing when "code" is missing or not an integer.
[[nodiscard]] std::optional<AppResponse> decodeEnvelope(const QJsonObject& object);

// The reply body read as JSON, top-level scalars included, so that "JSON but not an object"
// can be told from "not JSON at all".
struct ParsedBody
{
    enum class Kind { NotJson, NotObject, Object };
    Kind kind = Kind::NotJson;
    QJsonObject object;
};
[[nodiscard]] ParsedBody parseReplyBody(const QByteArray& body);

// What a reply body comes to, read without touching any state, so that it can be worked out
// off the main thread: the envelope when the body is a JSON object with a decodable "code",
// and the code the caller gets (-2 for a body that is not JSON, -1 for one that is JSON but
// no envelope).
struct ReplyVerdict
{
    static constexpr qint64 networkErrorCode = -2;
    static constexpr qint64 badReplyCode = -1;
    qint64 code = networkErrorCode;
    std::optional<AppResponse> response;
};
[[nodiscard]] ReplyVerdict judgeReplyBody(const QByteArray& body);

} // namespace veltrane
