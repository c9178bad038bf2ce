#pragma once

#include "drafts/draft.h"

#include <QList>
#include <QString>

namespace veltrane {

class PhotoList;

// A screen's draft keeps the photos of all its lists in one sequence; `name` tells which list
// a photo belongs to.

// The photos of `list` as the draft keeps them, with their ids and addresses.
[[nodiscard]] QList<DraftPhoto> draftPhotos(const PhotoList& list, const QString& name);
// Appends the photos of a restored draft that belong to the list called `name`, keeping their
// ids and addresses.
void restoreDraftPhotos(PhotoList& list, const QString& name, const QList<DraftPhoto>& photos);

} // namespace veltrane
