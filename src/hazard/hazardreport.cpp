/*
 * Builds the JSON body of a hazard report from the form's values and the user's session. It is one
 * inspection record with a single check item, and each absent optional value is sent as an empty
 * text.
 */
#include "hazard/hazardreport.h"

#include "records/decoderecord.h"
#include "service/configuration.h"
#include "session/user.h"

#include <QJsonArray>

namespace veltrane {

QJsonObject hazardReportBody(const HazardReport& report, const User& session,
                             const QString& notesServer)
{
    // A missing ou1 or ou2 becomes an empty text. So checkdept below is "/" followed by ou2 when
    // only ou1 is missing, and just "/" when both are.
    const QString ou1 = session.ou1().value_or(QString());
    const QString ou2 = session.ou2().value_or(QString());
    // The description fills both projectitem and distription. The item id "1" matches rowcount
    // "1", since checkitems holds exactly this one item.
    const SHDCheckItem item{
        .id = QStringLiteral("1"),
        .projectitem = report.description,
        .yhlevel = report.level.value_or(QString()),
        .yhtype = report.primaryType.value_or(QString()),
        .yhtypes = report.secondaryType.value_or(QString()),
        .isapprove = QStringLiteral("1"),
        .distription = report.description,
    };
    // db comes from the configuration and server from the caller. The photo addresses go through
    // as photoText already holds them, with no joining done here.
    return {
        {QStringLiteral("ou1"), ou1},
        {QStringLiteral("ou2"), ou2},
        {QStringLiteral("allapprove"), QStringLiteral("0")},
        {QStringLiteral("checkdept"), ou1 + QLatin1Char('/') + ou2},
        {QStringLiteral("checkname"), QStringLiteral("隐患登记")},
        {QStringLiteral("db"), Configuration::database},
        {QStringLiteral("image"), report.photoText},
        {QStringLiteral("openimageurl"), QString()},
        {QStringLiteral("place"), report.place.value_or(QString())},
        {QStringLiteral("rowcount"), QStringLiteral("1")},
        {QStringLiteral("server"), notesServer},
        {QStringLiteral("username"), session.username().value_or(QString())},
        {QStringLiteral("yhfrom"), report.source.value_or(QString())},
        {QStringLiteral("weather"), report.weather.value_or(QString())},
        {QStringLiteral("checkitems"), QJsonArray{encodeRecord(item)}},
    };
}

} // namespace veltrane
