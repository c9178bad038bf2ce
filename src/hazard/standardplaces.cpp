#include "hazard/standardplaces.h"

#include "service/configuration.h"

#include <QJsonArray>

namespace veltrane {

// Interim reading until the wire records arrive.
void loadStandardPlaces(ServiceClient& client, const QString& notesServer,
                        std::function<void(const QStringList&)> loaded, FailureCallback failed)
{
    const QJsonObject parameters{
        {QStringLiteral("db"), Configuration::database},
        {QStringLiteral("db_vw"), standardPlacesView},
        {QStringLiteral("server"), notesServer},
    };
    client.requestJSON(
        standardPlacesPath, HttpMethod::Post, parameters,
        [loaded](const AppResponse& response) {
            QStringList names;
            const QJsonArray items = response.json.value(QStringLiteral("checkitems")).toArray();
            for (const QJsonValue& item : items) {
                const QJsonValue place = item.toObject().value(QStringLiteral("place"));
                if (place.isString())
                    names << place.toString();
            }
            loaded(names);
        },
        std::move(failed));
}

} // namespace veltrane
