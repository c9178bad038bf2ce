/*
 * Turns raw reply bytes into the service's envelope in two stages: parseReplyBody sorts the bytes
 * into not JSON, JSON but not an object, or an object, and decodeEnvelope reads "code" and "msg"
 * from an object. judgeReplyBody chains the two and maps each failing stage to its own code.
 */
#include "service/appresponse.h"

#include "core/jsonnumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace veltrane {

namespace {

// A text code counts only when it is entirely an optional sign and decimal digits: "200" gives
// 200, "-1" gives -1, while "2.0" or " 200" gives nothing; a value beyond qint64 makes ok false.
std::optional<qint64> integerCode(const QJsonValue& value)
{
    if (value.isString()) {
        static const QRegularExpression decimal(
            QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        const QString text = value.toString();
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 code = text.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(code) : std::nullopt;
    }
    return wholeNumber(value);
}

// JSON's own whitespace.
qsizetype firstNonSpace(const QByteArray& body)
{
    // Only the leading whitespace is skipped, so that the first real byte decides the parsing
    // branch.
    qsizetype i = 0;
    while (i < body.size()
           && (body.at(i) == ' ' || body.at(i) == '\t' || body.at(i) == '\n' || body.at(i) == '\r'))
        ++i;
    return i;
}

} // namespace

std::optional<AppResponse> decodeEnvelope(const QJsonObject& object)
{
    if (object.isEmpty())
        return std::nullopt;
    const auto code = integerCode(object.value(QStringLiteral("code")));
    if (!code)
        return std::nullopt;
    AppResponse response;
    response.code = *code;
    const QJsonValue msg = object.value(QStringLiteral("msg"));
    // A number or null "msg" leaves msg unset.
    if (msg.isString())
        response.msg = msg.toString();
    response.json = object;
    return response;
}

ParsedBody parseReplyBody(const QByteArray& body)
{
    ParsedBody parsed;
    QJsonParseError error{};
    const qsizetype start = firstNonSpace(body);
    if (start < body.size() && body.at(start) == '{') {
        // The usual reply, often long: parsed as it is, without the copy wrapping makes.
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        // A body that starts with '{' but fails to parse stays NotJson.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return parsed;
        parsed.kind = ParsedBody::Kind::Object;
        parsed.object = document.object();
        return parsed;
    }
    // QJsonDocument refuses top-level scalars; inside an array they parse like any value.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()
        || document.array().size() != 1)
        return parsed;
    const QJsonValue value = document.array().first();
    if (!value.isObject()) {
        parsed.kind = ParsedBody::Kind::NotObject;
        return parsed;
    }
    parsed.kind = ParsedBody::Kind::Object;
    parsed.object = value.toObject();
    return parsed;
}

ReplyVerdict judgeReplyBody(const QByteArray& body)
{
    ReplyVerdict verdict;
    const ParsedBody parsed = parseReplyBody(body);
    if (parsed.kind == ParsedBody::Kind::NotJson) {
        verdict.code = ReplyVerdict::networkErrorCode;
        return verdict;
    }
    std::optional<AppResponse> response;
    // NotObject leaves response empty, so it shares badReplyCode with objects lacking a usable
    // code.
    if (parsed.kind == ParsedBody::Kind::Object)
        response = decodeEnvelope(parsed.object);
    if (!response) {
        verdict.code = ReplyVerdict::badReplyCode;
        return verdict;
    }
    verdict.code = response->code;
    verdict.response = std::move(*response);
    return verdict;
}

} // namespace veltrane
