/*
 * Copies a PhotoList's photos into a draft's flat sequence, tagged with the list's name, and
 * appends back only those carrying that name.
 */
#include "photos/photodrafts.h"

#include "capture/photolist.h"

namespace veltrane {

QList<DraftPhoto> draftPhotos(const PhotoList& list, const QString& name)
{
    QList<DraftPhoto> photos;
    for (const PhotoList::Photo& photo : list.photos())
        photos.append(DraftPhoto{photo.id, name, photo.url, photo.image});
    return photos;
}

void restoreDraftPhotos(PhotoList& list, const QString& name, const QList<DraftPhoto>& photos)
{
    for (const DraftPhoto& photo : photos) {
        // Photos from other lists and photos with empty images are skipped.
        if (photo.list != name || photo.image.isNull())
            continue;
        list.append(photo.image, photo.id, photo.url);
    }
}

} // namespace veltrane
