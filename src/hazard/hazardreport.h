#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace veltrane {

class User;

// What the user entered on the hazard form, as it goes into the report.
struct HazardReport
{
    std::optional<QString> source;
    std::optional<QString> level;
    std::optional<QString> primaryType;
    std::optional<QString> secondaryType;
    std::optional<QString> place;
    std::optional<QString> weather;
    QString description;
    // The addresses of the uploaded photos, joined.
    QString photoText;
};

// The body sent to "/notes/notescreateDanger": the report as an inspection record with one
// check item that is never qualified. Every value is a text (absent ones empty) but the item
// list; the department comes from the session's ou1 and ou2.
[[nodiscard]] QJsonObject hazardReportBody(const HazardReport& report, const User& session,
                                           const QString& notesServer);

} // namespace veltrane
