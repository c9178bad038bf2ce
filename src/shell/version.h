#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace veltrane {

// The latest release as the version query reports it. One record lives for the whole run; each
// usable reply overwrites the four fields it carries.
struct Version
{
    std::optional<QString> v_title = QString();
    std::optional<qint64> v_number = 0;
    std::optional<QString> v_address = QString();
    std::optional<qint64> id;
    std::optional<QString> v_memo = QString();
    std::optional<QString> v_connect = QString();
    std::optional<QString> v_edition = QStringLiteral("ios");

    friend bool operator==(const Version&, const Version&) = default;
};

// Reads the "version" object of a query reply into the record; false when the reply has none.
// A missing or mistyped member clears only its own field.
[[nodiscard]] bool readVersionReply(const QJsonObject& reply, Version& record);

// A build number text: an optional sign followed by decimal digits, nothing else.
[[nodiscard]] std::optional<qint64> parseBuildNumber(const QString& text);

} // namespace veltrane
