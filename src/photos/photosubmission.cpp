#include "photos/photosubmission.h"

#include "capture/photolist.h"
#include "photos/photoupload.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace veltrane {

namespace {

struct MissingPhotoUpload
{
    // One photo is in the store, under this address.
    std::function<void(int photo, const QString& url)> stored;
    std::function<void(int photo, qint64 bytesSent, qint64 bytesTotal)> progress;
    // Once, after every photo sent has its outcome; the cause of one failure when known.
    std::function<void(bool allStored, const FailureCause& cause)> finished;
};

// Sends, all at once, the photos whose entry in `urls` is empty, each in an upload of its own;
// a photo stored by an earlier attempt is never sent again. With nothing to send it finishes
// on the next turn of the event loop. `photo` is an index into `images`.
void uploadMissingPhotos(NetworkAccess& network, QThreadPool* staging, const QList<QImage>& images,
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
        observer.failed = [attempt](int, const FailureCause& cause) {
            if (!attempt->cause.isKnown())
                attempt->cause = cause;
        };
        uploadPhotos(
            network, {images[photo]},
            [attempt, photo](bool allSucceeded, const QStringList& stored) {
                if (allSucceeded && stored.size() == 1) {
                    if (attempt->callbacks.stored)
                        attempt->callbacks.stored(photo, stored.first());
                } else {
                    attempt->allStored = false;
                }
                if (--attempt->pending == 0 && attempt->callbacks.finished)
                    attempt->callbacks.finished(attempt->allStored, attempt->cause);
            },
            std::move(observer), staging);
    }
}

} // namespace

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

PhotoSubmission::PhotoSubmission(NetworkAccess& network, QThreadPool* staging, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_staging(staging)
{
}

void PhotoSubmission::start(const QList<PhotoList*>& lists, Finished finished)
{
    m_lists.clear();
    int total = 0;
    int stored = 0;
    for (PhotoList* list : lists) {
        m_lists.append(list);
        const QStringList urls = list->urls();
        total += int(urls.size());
        stored += int(urls.size() - photosToUpload(urls).size());
    }
    m_finished = std::move(finished);
    m_progress.start(total, stored);
    ++m_attempt;
    sendList(0, 0);
}

// One list after the other, as the record names them; a list that fails stops the attempt.
void PhotoSubmission::sendList(qsizetype which, int offset)
{
    if (which >= m_lists.size()) {
        finish(true, {});
        return;
    }
    PhotoList* list = m_lists[which];
    if (!list) {
        finish(false, {});
        return;
    }
    const QStringList ids = list->ids();
    const QStringList urls = list->urls();
    const QList<int> missing = photosToUpload(urls);
    const quint64 attempt = m_attempt;
    QPointer<PhotoSubmission> self(this);
    QPointer<PhotoList> target(list);

    MissingPhotoUpload callbacks;
    callbacks.stored = [self, target, ids, offset, attempt](int index, const QString& url) {
        if (!self || self->m_attempt != attempt)
            return;
        // By id: the photo may have moved in the list, or left it, since it was sent.
        if (target)
            target->setUrl(ids[index], url);
        self->m_progress.finished(offset + index, true);
    };
    callbacks.progress = [self, offset, attempt](int index, qint64 sent, qint64 total) {
        if (self && self->m_attempt == attempt)
            self->m_progress.sent(offset + index, sent, total);
    };
    callbacks.finished = [self, which, offset, missing, attempt,
                          count = int(urls.size())](bool allStored, const FailureCause& cause) {
        if (!self || self->m_attempt != attempt)
            return;
        if (!allStored) {
            for (int index : missing)
                self->m_progress.finished(offset + index, false);
            self->finish(false, cause);
            return;
        }
        self->sendList(which + 1, offset + count);
    };
    uploadMissingPhotos(m_network, m_staging, list->images(), urls, std::move(callbacks));
}

void PhotoSubmission::finish(bool allStored, const FailureCause& cause)
{
    Finished finished = std::exchange(m_finished, {});
    if (finished)
        finished(allStored, cause);
}

} // namespace veltrane
