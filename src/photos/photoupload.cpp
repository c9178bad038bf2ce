/*
 * Sends photos to the file store, one multipart POST per photo, and collects the addresses it
 * answers with. uploadPhotos creates an UploadBatch, which hands each image to a worker of the
 * staging pool, where stageBody encodes it and writes the whole request body to a temporary file.
 * Back on the batch's thread, send has the upload thread post that file. Each reply is judged by
 * storedFileUrl and its outcome is queued back to finishOne. The batch counts outcomes down, calls
 * the completion at zero and deletes itself, and any staged file it still lists is removed when it
 * is destroyed.
 */
#include "photos/photoupload.h"

#include "photos/jpegencoder.h"
#include "session/threadpriority.h"

#include "service/networkaccess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace veltrane {

namespace {

// Passed to encodeJpeg for every photo; a lower value gives smaller bodies and faster uploads.
constexpr int jpegQuality = 50;

// A request body written to disk, ready to be sent.
struct StagedBody
{
    // Staging succeeded only when path is non-empty; send checks this before it looks at any other
    // field.
    QString path; // empty when staging failed
    qint64 size = 0;
    // Kept with the file because the Content-Type header must name the same boundary that delimits
    // the body.
    QByteArray boundary;
    QString error;
};

// Sixteen random bytes give 32 hex characters after the fixed prefix, which makes it unlikely that
// the boundary also occurs inside the JPEG bytes.
QByteArray newBoundary()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArrayLiteral("VeltraneBoundary")
           + QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

// Writes the one-part multipart body for `image` into a temporary file. Runs on a worker
// thread.
StagedBody stageBody(const QImage& image)
{
    // Runs first, so that the encoding and the file writes after it run at the lowered priority.
    lowerThisThreadsPriority();
    StagedBody staged;
    const QByteArray jpeg = encodeJpeg(image, jpegQuality, &staged.error);
    if (jpeg.isEmpty())
        return staged;
    staged.boundary = newBoundary();
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/veltrane-upload-XXXXXX.part"));
    // Without this, the QTemporaryFile destructor at the end of this function would delete the
    // file. From here on, removing it is the batch's job.
    file.setAutoRemove(false);
    if (!file.open()) {
        staged.error = file.errorString();
        return staged;
    }
    const QByteArray head =
        "--" + staged.boundary
        + "\r\n"
          "Content-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n"
          "Content-Type: image/*\r\n"
          "\r\n";
    const QByteArray tail = "\r\n--" + staged.boundary + "--\r\n";
    // The && chain stops at the first short write, so errorString describes that write. The flush
    // makes sure file.size() below counts every byte.
    const bool written = file.write(head) == head.size() && file.write(jpeg) == jpeg.size()
                         && file.write(tail) == tail.size() && file.flush();
    if (!written) {
        staged.error = file.errorString();
        file.remove();
        return staged;
    }
    // Equals head, JPEG and tail together. It is passed with the file to postOnce.
    staged.size = file.size();
    staged.path = file.fileName();
    return staged;
}

// The stored file's address when the reply says the upload succeeded.
std::optional<QString> storedFileUrl(const QByteArray& body)
{
    QJsonParseError error;
    // A reply that is not a JSON object counts as no address, the same as a refusal.
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject reply = document.object();
    const QJsonValue success = reply.value(QStringLiteral("success"));
    const QJsonValue httpUrl = reply.value(QStringLiteral("httpUrl"));
    // Both fields must have the right JSON type. For example, "success": "true" as a string fails,
    // and so does a numeric httpUrl.
    if (!success.isBool() || !success.toBool() || !httpUrl.isString())
        return std::nullopt;
    // The store answers with host and path only; its files are served over plain HTTP.
    return QStringLiteral("http://") + httpUrl.toString();
}

// The state of one call: lives until the last outcome, then reports and deletes itself.
class UploadBatch : public QObject
{
public:
    // Owned by the HTTP session, so a batch cut short by shutdown still removes its files.
    UploadBatch(NetworkAccess& network, PhotoUploadCompletion completion,
                PhotoUploadObserver observer)
        : QObject(&network.manager())
        , m_network(network)
        , m_completion(std::move(completion))
        , m_observer(std::move(observer))
    {
    }

    // Covers bodies whose upload never reported back, for example when the HTTP session ends
    // first. Outcomes that did arrive have already taken their paths out of the list.
    ~UploadBatch() override
    {
        for (const QString& path : std::as_const(m_stagedFiles))
            QFile::remove(path);
    }

    void start(const QList<QImage>& images, QThreadPool& staging)
    {
        // Set before any staging starts, because finishOne counts this down once per image,
        // including images whose staging failed.
        m_pending = int(images.size());
        for (int index = 0; index < images.size(); ++index) {
            const QImage& image = images[index];
            auto* watcher = new QFutureWatcher<StagedBody>(this);
            // Its context is the batch, so send runs on the batch's thread. The index travels with
            // the watcher because the workers can finish in any order.
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, index] {
                send(index, watcher->result());
                watcher->deleteLater();
            });
            // Each image runs as a separate task, so the pool encodes several photos at once.
            watcher->setFuture(QtConcurrent::run(&staging, &stageBody, image));
        }
    }

private:
    void send(int index, const StagedBody& staged)
    {
        // No request is made. The photo is counted as failed with an unknown cause, and its empty
        // path matches nothing in m_stagedFiles.
        if (staged.path.isEmpty()) {
            qDebug() << "Photo upload: the request body could not be built:" << staged.error;
            finishOne(index, std::nullopt, QString(), {});
            return;
        }
        // Recorded before the hand-off, so the destructor removes the file if no outcome ever
        // comes back.
        m_stagedFiles << staged.path;
        QNetworkRequest request =
            m_network.newRequest(m_network.configuration().fileStoreUploadUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=" + staged.boundary));
        // The body goes out from the upload thread; only the outcome comes back here. The batch
        // outlives the upload thread's work: both end with the HTTP session, the thread first.
        const bool observed = bool(m_observer.progress);
        m_network.onUploadThread([this, request, staged, index,
                                  observed](QNetworkAccessManager& manager) {
            // The file is opened on the upload thread, where postOnce reads it. The finished
            // handler closes it through a QPointer in case the file is destroyed first.
            auto* body = new QFile(staged.path);
            if (!body->open(QIODevice::ReadOnly)) {
                qDebug() << "Photo upload: the staged body cannot be read:" << body->errorString();
                delete body;
                QFile::remove(staged.path);
                // The path is passed back so that finishOne drops it from the files the destructor
                // would remove.
                report(index, std::nullopt, staged.path, {});
                return;
            }
            QNetworkReply* reply = NetworkAccess::postOnce(manager, request, body, staged.size);
            watchForFailureCause(reply);
            if (observed) {
                QObject::connect(
                    reply, &QNetworkReply::uploadProgress, reply,
                    [this, index](qint64 sent, qint64 total) {
                        // The reply's signals arrive on the upload thread. Queuing onto the batch
                        // makes the observer run on the batch's thread, as photoupload.h promises.
                        QMetaObject::invokeMethod(
                            this,
                            [this, index, sent, total] { m_observer.progress(index, sent, total); },
                            Qt::QueuedConnection);
                    });
            }
            QObject::connect(
                reply, &QNetworkReply::finished, reply,
                [this, reply, index, body = QPointer<QFile>(body), path = staged.path] {
                    // Judged before the file is closed and removed. The cause is looked up only
                    // for a failure, so a stored photo reports an empty cause.
                    const std::optional<QString> url = judge(reply);
                    const FailureCause cause = url ? FailureCause{} : failureCauseOf(reply);
                    // Close before removing: some platforms cannot delete an open
                    // file.
                    if (body)
                        body->close();
                    QFile::remove(path);
                    reply->deleteLater();
                    report(index, url, path, cause);
                });
        });
    }

    // From the upload thread: the outcome, applied on the batch's own thread.
    void report(int index, const std::optional<QString>& url, const QString& path,
                const FailureCause& cause)
    {
        QMetaObject::invokeMethod(
            this, [this, index, url, path, cause] { finishOne(index, url, path, cause); },
            Qt::QueuedConnection);
    }

    // Example of the test below: a 404 carries a status code and maps to ContentNotFoundError,
    // which is at or after ContentAccessDenied, so its body is judged. A refused connection has no
    // status and returns nothing.
    static std::optional<QString> judge(QNetworkReply* reply)
    {
        const QNetworkReply::NetworkError error = reply->error();
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // An HTTP error status still carries a body worth judging; a broken transfer does not.
        if (error != QNetworkReply::NoError
            && (!answered || error < QNetworkReply::ContentAccessDenied)) {
            qDebug() << "Photo upload failed:" << reply->errorString();
            return std::nullopt;
        }
        // For an answered error this body decides: the store may still report success:false, and
        // that is logged.
        const QByteArray body = reply->readAll();
        std::optional<QString> url = storedFileUrl(body);
        if (!url)
            qDebug() << "Photo upload: the file store did not accept the photo:" << body.left(200);
        return url;
    }

    void finishOne(int index, const std::optional<QString>& url, const QString& stagedPath,
                   const FailureCause& cause)
    {
        // The file is already gone, removed on the upload thread. Dropping its path keeps the
        // destructor from trying again.
        m_stagedFiles.removeOne(stagedPath);
        // Addresses are appended in arrival order, not by index. That is why a caller that must
        // pair each address with its photo sends one photo per call.
        if (url)
            m_urls << *url;
        else
            m_allSucceeded = false;
        if (!url && m_observer.failed)
            m_observer.failed(index, cause);
        // Only the last outcome goes past this point, so the completion runs once.
        if (--m_pending > 0)
            return;
        if (m_completion)
            m_completion(m_allSucceeded, m_urls);
        // Deferred, because this call may still be running inside a queued lambda that belongs to
        // the batch.
        deleteLater();
    }

    NetworkAccess& m_network;
    PhotoUploadCompletion m_completion;
    PhotoUploadObserver m_observer;
    bool m_allSucceeded = true;
    QStringList m_urls;
    QStringList m_stagedFiles;
    int m_pending = 0;
};

} // namespace

void uploadPhotos(NetworkAccess& network, const QList<QImage>& images,
                  PhotoUploadCompletion completion, PhotoUploadObserver observer,
                  QThreadPool* staging)
{
    // UploadBatch objects and the empty-list timer are tied to the main thread's event loop.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (images.isEmpty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion)] {
            if (completion)
                completion(true, {});
        });
        return;
    }
    // Not stored anywhere by the caller. The batch's parent is the HTTP session's manager, and the
    // batch deletes itself after its last outcome.
    auto* batch = new UploadBatch(network, std::move(completion), std::move(observer));
    batch->start(images, staging ? *staging : *QThreadPool::globalInstance());
}

QString joinPhotoUrls(const QStringList& urls)
{
    // Example: ["a", "b"] gives "a----b". An empty list gives an empty string.
    return urls.join(photoUrlSeparator);
}

} // namespace veltrane
