/*
 * Holds the process's HTTP session. Requests are built with a TLS configuration made on first use,
 * the transfer timeout and same-origin redirects. Bodies are posted through a sequential wrapper,
 * so a dropped connection fails the request instead of resending it. A second manager, on an
 * upload thread started on first use, serves queued upload work, and the destructor tears that
 * thread down. transportFailed tells broken transfers from HTTP error answers.
 */
#include "service/networkaccess.h"

#include <QBuffer>
#include <QDebug>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QThread>

namespace veltrane {

namespace {

// Reads its source once, front to back. Being sequential and not rewindable, it keeps Qt from
// resending a request whose connection dropped before the reply.
class OneShotDevice final : public QIODevice
{
public:
    // Takes ownership of the source by reparenting it, and forwards its readyRead so the HTTP
    // stack hears of new data. Reads assume the source is already open.
    explicit OneShotDevice(QIODevice* source)
        : m_source(source)
    {
        m_source->setParent(this);
        connect(m_source, &QIODevice::readyRead, this, &QIODevice::readyRead);
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Bytes still in QIODevice's own buffer plus those the source holds.
    qint64 bytesAvailable() const override
    {
        return QIODevice::bytesAvailable() + m_source->bytesAvailable();
    }
    // At end only when the internal buffer is drained and the source reports its own end.
    bool atEnd() const override { return QIODevice::bytesAvailable() == 0 && m_source->atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Passes reads straight through; any negative result from the source becomes -1,
        // QIODevice's error value.
        const qint64 got = m_source->read(data, maxSize);
        return got < 0 ? -1 : got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
};

} // namespace

NetworkAccess::NetworkAccess(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    // Replies are freed by whoever handles them (ServiceClient calls deleteLater), not by the
    // manager when they finish.
    m_manager.setAutoDeleteReplies(false);
}

const QSslConfiguration& NetworkAccess::ssl() const
{
    // Both threads may ask for the configuration. call_once lets the first caller build it while
    // others wait, so m_ssl is always set on return.
    std::call_once(m_sslMade, [this] {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // An empty caFile keeps the defaults. A file that yields no PEM certificate is only
        // logged, and requests still trust the system CAs.
        if (!m_configuration.caFile.isEmpty()) {
            const QList<QSslCertificate> extra =
                QSslCertificate::fromPath(m_configuration.caFile, QSsl::Pem);
            if (extra.isEmpty())
                qWarning() << "No CA certificate could be read from" << m_configuration.caFile;
            else
                ssl.addCaCertificates(extra);
        }
        m_ssl = std::move(ssl);
    });
    return *m_ssl;
}

NetworkAccess::~NetworkAccess()
{
    // No upload work was ever queued, so there is no thread to stop.
    if (!m_uploadThread)
        return;
    // Aborts what is still in flight there; the aborted replies report on that thread first.
    QMetaObject::invokeMethod(
        m_uploadContext, [context = m_uploadContext] { delete context; },
        Qt::BlockingQueuedConnection);
    // The context is deleted on its own thread first, which blocks and so must not run on the
    // upload thread itself. Only then is the thread's loop stopped and joined, before the
    // unique_ptr frees it.
    m_uploadThread->quit();
    m_uploadThread->wait();
}

void NetworkAccess::onUploadThread(std::function<void(QNetworkAccessManager&)> work)
{
    // The thread and context are made on the first call. Because the context lives on the upload
    // thread, calls queued to it run there.
    if (!m_uploadThread) {
        m_uploadThread = std::make_unique<QThread>();
        m_uploadThread->setObjectName(QStringLiteral("upload"));
        m_uploadContext = new QObject;
        m_uploadContext->moveToThread(m_uploadThread.get());
        m_uploadThread->start();
    }
    // The manager is found as the context's direct child or created on first use there. It
    // therefore belongs to the upload thread and is deleted with the context.
    QMetaObject::invokeMethod(m_uploadContext, [context = m_uploadContext, work = std::move(work)] {
        auto* manager =
            context->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
        if (!manager) {
            manager = new QNetworkAccessManager(context);
            manager->setAutoDeleteReplies(false);
        }
        work(*manager);
    });
}

QNetworkRequest NetworkAccess::newRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl());
    // The timeout is read per request, so setTransferTimeout affects only requests built
    // afterwards.
    request.setTransferTimeout(int(m_transferTimeout.count()));
    // A redirect elsewhere fails the reply with InsecureRedirectError instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

bool NetworkAccess::transportFailed(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return false;
    // Errors from ContentAccessDenied on are Qt's names for HTTP error statuses; they count as
    // an answer only when a status line actually arrived.
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // For a 404, a status arrived and ContentNotFoundError lies above ContentAccessDenied, so the
    // result is false. A refused connection has no status and gives true. A timeout after headers
    // arrived has a status but an error below ContentAccessDenied, so it also gives true.
    return !answered || error < QNetworkReply::ContentAccessDenied;
}

QNetworkReply* NetworkAccess::postOnce(const QNetworkRequest& request, QIODevice* body, qint64 size)
{
    return postOnce(m_manager, request, body, size);
}

QNetworkReply* NetworkAccess::postOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                                       QIODevice* body, qint64 size)
{
    // The wrapper takes the body as its child, and after post it becomes the reply's child, so
    // deleting the reply frees both.
    auto* device = new OneShotDevice(body);
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    // Forbids Qt from buffering the body, a copy it could replay. With sequential data this flag
    // needs the Content-Length set just above.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply* reply = manager.post(request, device);
    device->setParent(reply);
    return reply;
}

QNetworkReply* NetworkAccess::postOnce(const QNetworkRequest& request, const QByteArray& body)
{
    // Opened before wrapping, since the wrapper only reads; the size comes from the byte array.
    auto* buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    return postOnce(request, buffer, body.size());
}

} // namespace veltrane
