#include "inspection/photocache.h"

#include "service/networkaccess.h"

#include <QNetworkReply>
#include <QTimer>

namespace veltrane {

namespace {

qsizetype costOf(qsizetype bytes)
{
    return bytes / 1024 + 1;
}

} // namespace

PhotoCache::PhotoCache(NetworkAccess& network, qsizetype capacityBytes, QObject* parent)
    : QObject(parent)
    , m_network(network)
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
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            finished(url, {}, reply->errorString());
        else if (status != 0 && status != 200)
            finished(url, {}, QStringLiteral("HTTP %1").arg(status));
        else
            finished(url, reply->readAll(), QString());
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
