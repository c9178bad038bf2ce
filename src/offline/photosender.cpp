/*
 * Uploads one photo file. The file is decoded on a worker thread at lowered priority, and the
 * finished signal brings the image back to this object's thread, where uploadPhotos sends it
 * alone. An image that cannot be decoded is reported unreadable without any upload. Otherwise done
 * gets the single address, or, on any other outcome, a readable failure with the cause the
 * observer caught.
 */
#include "offline/photosender.h"

#include "photos/photoupload.h"
#include "session/threadpriority.h"

#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace veltrane {

FileStorePhotoSender::FileStorePhotoSender(NetworkAccess& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
}

void FileStorePhotoSender::send(const QString& file, Done done)
{
    // Parented to this sender and freed with deleteLater once its result is taken.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        if (image.isNull()) {
            done(Result{std::nullopt, false});
            return;
        }
        auto cause = std::make_shared<FailureCause>();
        PhotoUploadObserver observer;
        observer.failed = [cause](int, const FailureCause& why) { *cause = why; };
        uploadPhotos(
            m_network, {image},
            [done, cause](bool allSucceeded, const QStringList& urls) {
                if (allSucceeded && urls.size() == 1)
                    done(Result{urls.first()});
                else
                    done(Result{std::nullopt, true, *cause});
            },
            std::move(observer));
    });
    watcher->setFuture(QtConcurrent::run([file] {
        lowerThisThreadsPriority();
        QImageReader reader(file);
        return reader.read();
    }));
}

} // namespace veltrane
