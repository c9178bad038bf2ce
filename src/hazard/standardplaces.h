#pragma once

#include "service/serviceclient.h"

#include <QStringList>

#include <functional>

namespace veltrane {

struct PlacedData;

inline const QString standardPlacesPath = QStringLiteral("/notes/notesStandardPlace");
inline const QString standardPlacesView = QStringLiteral("vw-StandardPlace");

// The place names of a reply, in order: entries without a place are passed over, empty and
// repeated names kept; no list at all gives no names.
[[nodiscard]] QStringList standardPlaceNames(const PlacedData& data);

// Asks the service for the standard places. Exactly one of the callbacks runs, on the main
// thread; a reply that does not read as the place record fails with (-1, "数据错误!!!").
void loadStandardPlaces(ServiceClient& client, const QString& notesServer,
                        std::function<void(const QStringList&)> loaded, FailureCallback failed);

} // namespace veltrane
