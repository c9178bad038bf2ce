/*
 * Builds the shared pieces of each inspection request: the Notes location parameters and the
 * user's department path.
 */
#include "inspection/inspectionrequests.h"

#include "service/networkaccess.h"
#include "session/user.h"

namespace veltrane {

QJsonObject notesParameters(ServiceClient& client, const QString& view)
{
    return QJsonObject{
        {QStringLiteral("db"), Configuration::database},
        {QStringLiteral("db_vw"), view},
        {QStringLiteral("server"), client.network().configuration().notesServer},
    };
}

QString departmentPath(const User& user)
{
    // Example: ou1 "A" with ou2 absent gives "A/".
    return user.ou1().value_or(QString()) + QLatin1Char('/') + user.ou2().value_or(QString());
}

} // namespace veltrane
