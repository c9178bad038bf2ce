/*
 * Fetches and reads the standard place list. loadStandardPlaces posts the database, view and
 * server to the places path, then decodes the reply as PlacedData. The names from
 * standardPlaceNames go to loaded, while decoding errors and transport errors both reach failed.
 */
#include "hazard/standardplaces.h"

#include "records/decoderecord.h"
#include "service/configuration.h"

#include <utility>

namespace veltrane {

QStringList standardPlaceNames(const PlacedData& data)
{
    QStringList names;
    if (!data.checkitems)
        return names;
    for (const PlaceCheckitem& item : *data.checkitems) {
        if (item.place)
            names << *item.place;
    }
    return names;
}

void loadStandardPlaces(ServiceClient& client, const QString& notesServer,
                        std::function<void(const QStringList&)> loaded, FailureCallback failed)
{
    const QJsonObject parameters{
        {QStringLiteral("db"), Configuration::database},
        {QStringLiteral("db_vw"), standardPlacesView},
        {QStringLiteral("server"), notesServer},
    };
    // failed is copied into the decoder and then moved into the request, so a bad reply and a
    // failed request report through the same callback.
    auto decode = [loaded = std::move(loaded), failed](const AppResponse& response) {
        decodeRecord<PlacedData>(response.json, failed, [&loaded](const PlacedData& data) {
            loaded(standardPlaceNames(data));
        });
    };
    client.requestJSON(standardPlacesPath, HttpMethod::Post, parameters, std::move(decode),
                       std::move(failed));
}

} // namespace veltrane
