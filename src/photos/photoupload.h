#pragma once

#include "service/failurecause.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QThreadPool;

namespace veltrane {

class NetworkAccess;

using PhotoUploadCompletion = std::function<void(bool allSucceeded, const QStringList& urls)>;

// Optional news of each photo of a batch, named by its index in the list, on the main thread.
struct PhotoUploadObserver
{
    // From QNetworkReply::uploadProgress of the photo's request.
    std::function<void(int photo, qint64 bytesSent, qint64 bytesTotal)> progress;
    // The photo was not stored; the cause is unknown when its body could not be built or the
    // store answered with something other than an address.
    std::function<void(int photo, const FailureCause& cause)> failed;
};

// Sends every photo to the file store at once, each as a JPEG of quality 50 in its own
// multipart request, and calls `completion` exactly once, on the main thread, when every
// upload has its outcome: allSucceeded is false when any failed, and `urls` lists the stored
// files of the successful ones in the order their replies arrived. An empty list makes no
// request and completes on the next turn of the event loop, never inside this call.
// Encoding and staging of the bodies (in temporary files, removed afterwards) run on worker
// threads of `staging` (Qt's global pool when none is given), at a lowered priority so that
// the main thread still draws its frames. Call it on the main thread.
void uploadPhotos(NetworkAccess& network, const QList<QImage>& images,
                  PhotoUploadCompletion completion, PhotoUploadObserver observer = {},
                  QThreadPool* staging = nullptr);

inline const QString photoUrlSeparator = QStringLiteral("----");

// The text a record carries for a list of photo URLs.
[[nodiscard]] QString joinPhotoUrls(const QStringList& urls);

} // namespace veltrane
