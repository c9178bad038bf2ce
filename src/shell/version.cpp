#include "shell/version.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace veltrane {

namespace {

std::optional<QString> text(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Integral JSON numbers only: 7 and 7.0 count, 7.5 and "7" do not.
std::optional<qint64> integer(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // toInteger() falls back to its argument unless the value is a representable whole number,
    // so two different fallbacks agree only on a real integer.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

} // namespace

bool readVersionReply(const QJsonObject& reply, Version& record)
{
    const QJsonValue inner = reply.value(QLatin1String("version"));
    if (reply.isEmpty() || !inner.isObject())
        return false;
    const QJsonObject version = inner.toObject();
    record.v_address = text(version, QLatin1String("v_address"));
    record.v_title = text(version, QLatin1String("v_title"));
    record.v_number = integer(version, QLatin1String("v_number"));
    record.v_memo = text(version, QLatin1String("v_meno"));
    return true;
}

std::optional<qint64> parseBuildNumber(const QString& text)
{
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace veltrane
