/*
 * Reads the version query's reply into the shared record and checks build-number text.
 * readVersionReply is called once per reply. It rejects a reply without a "version" object before
 * touching the record. Otherwise it rewrites four fields, each from its own member.
 * parseBuildNumber gates integer conversion behind a strict pattern, so stray text never yields a
 * number.
 */
#include "shell/version.h"

#include "core/jsonnumber.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace veltrane {

namespace {

// Returns nullopt for a missing key and for any non-string value, such as a number or null.
std::optional<QString> text(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

bool readVersionReply(const QJsonObject& reply, Version& record)
{
    const QJsonValue inner = reply.value(QLatin1String("version"));
    // A rejected reply returns before any assignment, so the record keeps its previous values
    // intact.
    if (reply.isEmpty() || !inner.isObject())
        return false;
    const QJsonObject version = inner.toObject();
    record.v_address = text(version, QLatin1String("v_address"));
    record.v_title = text(version, QLatin1String("v_title"));
    record.v_number = wholeNumber(version.value(QLatin1String("v_number")));
    record.v_memo = text(version, QLatin1String("v_meno"));
    return true;
}

std::optional<qint64> parseBuildNumber(const QString& text)
{
    // Anchored on both ends, so " 42" or "42a" fails here, while "+42" and "-7" pass.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // Digits that overflow qint64, such as twenty nines, match the pattern but fail toLongLong and
    // give nullopt.
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace veltrane
