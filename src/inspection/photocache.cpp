#include "inspection/photocache.h"

#include "service/networkaccess.h"

#include <QNetworkReply>
#include <QTimer>

#include <memory>
#include <utility>

namespace veltrane {

namespace {

qsizetype costOf(qsizetype bytes)
{
    return bytes / 1024 + 1;
}

} // namespace

PhotoCache::PhotoCache(NetworkAccess& network, qsizetype capacityBytes, qint64 maxBodyBytes,
                       QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_maxBodyBytes(maxBodyBytes)
    , m_bytes(costOf(capacityBytes))
{
}

void PhotoCache::fetch(const QUrl& url, Completion completion)
{
    // The addresses come from the service; only the web's schemes are fetched, so that a reply
    // can never make the client read one of its own files.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http") {
        QTimer::singleShot(0, this, [completion = std::move(completion)] {
            completion({}, QStringLiteral("Not a web address"));
        });
        return;
    }
    if (const QByteArray* cached = m_bytes.object(url)) {
        QTimer::singleShot(0, this, [bytes = *cached, completion = std::move(completion)] {
            completion(bytes, QString());
        });
        return;
    }
    auto waiting = m_waiting.find(url);
    if (waiting != m_waiting.end()) {
        waiting->append(std::move(completion));
        return;
    }
    m_waiting.insert(url, {std::move(completion)});
    ++m_networkFetches;
    QNetworkReply* reply = m_network.manager().get(m_network.newRequest(url));
    // The body is taken as it arrives, so that the reply never holds more than a little of it
    // and an overlong one is stopped at once instead of being read to its end.
    struct Transfer
    {
        QByteArray body;
        bool tooLarge = false;
    };
    auto transfer = std::make_shared<Transfer>();
    const qint64 maxBody = m_maxBodyBytes;
    const auto refuse = [reply, transfer] {
        transfer->tooLarge = true;
        reply->abort();
    };
    const auto take = [reply, transfer, maxBody, refuse] {
        if (transfer->tooLarge)
            return;
        const QByteArray chunk = reply->readAll();
        if (transfer->body.size() + chunk.size() > maxBody)
            refuse();
        else
            transfer->body += chunk;
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBody, refuse] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxBody)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, transfer, take] {
        reply->deleteLater();
        if (!transfer->tooLarge && reply->error() == QNetworkReply::NoError)
            take();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (transfer->tooLarge)
            finished(url, {}, QStringLiteral("Photo larger than %1 bytes").arg(m_maxBodyBytes));
        else if (reply->error() != QNetworkReply::NoError)
            finished(url, {}, reply->errorString());
        else if (status != 0 && status != 200)
            finished(url, {}, QStringLiteral("HTTP %1").arg(status));
        else
            finished(url, std::exchange(transfer->body, {}), QString());
    });
}

void PhotoCache::finished(const QUrl& url, const QByteArray& bytes, const QString& error)
{
    // Failures are not kept: the next request for the picture tries again.
    if (error.isEmpty())
        m_bytes.insert(url, new QByteArray(bytes), costOf(bytes.size()));
    const QList<Completion> waiting = m_waiting.take(url);
    for (const Completion& completion : waiting)
        completion(bytes, error);
}

} // namespace veltrane
