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

} // namespace veltrane
