/*
 * Works out which photos of a submission have no store address yet, and sends only those. Each
 * missing photo goes in its own uploadPhotos call, so its single address can be tied back to its
 * index. A shared Attempt counts the calls down and reports to the caller once they are all done.
 */
#include "photos/photouploadplan.h"

#include "photos/photoupload.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace veltrane {

// Example: ["u", "", "v", ""] gives [1, 3]. An empty list gives an empty result.
QList<int> photosToUpload(const QStringList& urls)
{
    QList<int> missing;
    for (int i = 0; i < urls.size(); ++i) {
        if (urls[i].isEmpty())
            missing.append(i);
    }
    return missing;
}

std::optional<QString> photoTextInOrder(const QStringList& urls)
{
    if (!photosToUpload(urls).isEmpty())
        return std::nullopt;
    return joinPhotoUrls(urls);
}

// urls.value(i) yields an empty string past the end of urls, so a photo without a matching entry
// counts as missing.
void uploadMissingPhotos(NetworkAccess& network, const QList<QImage>& images,
                         const QStringList& urls, MissingPhotoUpload callbacks)
{
    QList<int> missing;
    for (int i = 0; i < images.size(); ++i) {
        if (urls.value(i).isEmpty())
            missing.append(i);
    }
    if (missing.isEmpty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [finished = callbacks.finished] {
            if (finished)
                finished(true, {});
        });
        return;
    }

    // Shared by every per-photo callback, so it lives until the last of them has run. finished
    // fires when pending reaches zero.
    struct Attempt
    {
        MissingPhotoUpload callbacks;
        int pending = 0;
        bool allStored = true;
        FailureCause cause;
    };
    auto attempt = std::make_shared<Attempt>();
    attempt->callbacks = std::move(callbacks);
    attempt->pending = int(missing.size());
    for (int photo : std::as_const(missing)) {
        PhotoUploadObserver observer;
        observer.progress = [attempt, photo](int, qint64 sent, qint64 total) {
            if (attempt->callbacks.progress)
                attempt->callbacks.progress(photo, sent, total);
        };
        // Keeps the first known cause. Later failures, and failures whose cause is unknown, do not
        // replace it.
        observer.failed = [attempt](int, const FailureCause& cause) {
            if (!attempt->cause.isKnown())
                attempt->cause = cause;
        };
        uploadPhotos(
            network, {images[photo]},
            [attempt, photo](bool allSucceeded, const QStringList& stored) {
                // Anything other than exactly one address for one photo counts as a failure, so
                // stored is never called with a guessed address.
                if (allSucceeded && stored.size() == 1) {
                    if (attempt->callbacks.stored)
                        attempt->callbacks.stored(photo, stored.first());
                } else {
                    attempt->allStored = false;
                }
                if (--attempt->pending == 0 && attempt->callbacks.finished)
                    attempt->callbacks.finished(attempt->allStored, attempt->cause);
            },
            std::move(observer));
    }
}

} // namespace veltrane
