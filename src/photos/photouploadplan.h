#pragma once

#include "service/failurecause.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane {

class NetworkAccess;

// The photos of a submission that still need sending: those without an address, in order.
[[nodiscard]] QList<int> photosToUpload(const QStringList& urls);
// The record's text for the photos, joined in the photos' own order; nothing while any photo
// has no address yet.
[[nodiscard]] std::optional<QString> photoTextInOrder(const QStringList& urls);

struct MissingPhotoUpload
{
    // One photo is in the store, under this address.
    std::function<void(int photo, const QString& url)> stored;
    std::function<void(int photo, qint64 bytesSent, qint64 bytesTotal)> progress;
    // Once, after every photo sent has its outcome; the cause of one failure when known.
    std::function<void(bool allStored, const FailureCause& cause)> finished;
};

// Sends, all at once, the photos whose entry in `urls` is empty, each in an upload of its own
// so that every address is known to belong to its photo; a photo stored by an earlier attempt
// is never sent again. With nothing to send it finishes on the next turn of the event loop.
// Main thread only; `photo` is an index into `images`.
void uploadMissingPhotos(NetworkAccess& network, const QList<QImage>& images,
                         const QStringList& urls, MissingPhotoUpload callbacks);

} // namespace veltrane
