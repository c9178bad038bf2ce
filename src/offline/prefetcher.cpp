/*
 * Fetches ahead, from a queue, the items of each listed inspection and then the standard places,
 * and keeps each reply in the offline cache. start fills m_queue and schedules one sendMore for a
 * later turn of the event loop. sendMore tops the flight up to maxInFlight, and each finished
 * request calls done, which frees its slot and sends more. m_fetchedAt is written when a reply is
 * kept and read by the next start to skip fresh copies. finished is emitted whenever a step leaves
 * nothing waiting and nothing in flight.
 */
#include "offline/prefetcher.h"

#include "offline/offlinecache.h"
#include "offline/offlinestatus.h"
#include "service/configuration.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace veltrane {

namespace {

// The separator keeps the parts apart: without it, ("ab", "x", "") and ("a", "bx", "") would both
// give "abx".
QString identity(const QString& account, const QString& kind, const QString& key)
{
    return account + QChar(0x1f) + kind + QChar(0x1f) + key;
}

} // namespace

Prefetcher::Prefetcher(ServiceClient& client, OfflineCache& cache, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_cache(cache)
{
}

void Prefetcher::start(const QString& account, const QStringList& inspectionKeys)
{
    // Loads already in flight are not in the queue; they still end in done, so m_inFlight stays
    // right.
    m_queue.clear();
    // An empty account leaves the queue empty and schedules nothing.
    if (account.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto wanted = [&](const QString& kind, const QString& key) {
        const QDateTime last = m_fetchedAt.value(identity(account, kind, key));
        // A copy that was never fetched has an invalid time and is wanted. With 600 seconds, a
        // copy fetched 599 s ago is skipped and one fetched 600 s ago is queued again.
        return !last.isValid() || last.secsTo(now) >= freshForSeconds;
    };
    QStringList seen;
    for (const QString& key : inspectionKeys) {
        // Empty and repeated keys are passed over, so each inspection is loaded at most once per
        // round.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.append(key);
        if (wanted(OfflineCache::inspectionItems, key))
            m_queue.append({account, OfflineCache::inspectionItems, key});
    }
    // The places have no key, so they get one load per round, queued after every inspection.
    if (wanted(OfflineCache::standardPlaces, QString()))
        m_queue.append({account, OfflineCache::standardPlaces, QString()});
    // A timer still pending from an earlier start will send this new queue, so no second timer is
    // scheduled.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Whatever the screen sends on receiving its list goes out first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before sending, so a start made from a later signal schedules again.
        m_scheduled = false;
        sendMore();
        // When every copy was fresh, the round ends on this same turn.
        if (!isRunning())
            Q_EMIT finished();
    });
}

void Prefetcher::sendMore()
{
    while (m_inFlight < maxInFlight && !m_queue.isEmpty())
        send(m_queue.takeFirst());
}

void Prefetcher::send(const Load& load)
{
    const Configuration& config = m_client.network().configuration();
    QJsonObject parameters{{QStringLiteral("db"), Configuration::database},
                           {QStringLiteral("server"), config.notesServer}};
    QString path;
    if (load.kind == OfflineCache::inspectionItems) {
        path = OfflineRequests::itemsPath;
        parameters.insert(QStringLiteral("db_vw"), OfflineRequests::itemsView);
        parameters.insert(QStringLiteral("key"), load.key);
    } else {
        path = OfflineRequests::placesPath;
        parameters.insert(QStringLiteral("db_vw"), OfflineRequests::placesView);
    }
    // Counted before the request goes out; only done gives the slot back.
    ++m_inFlight;
    const QPointer<Prefetcher> self(this);
    // Runs where the reply was parsed: the text to keep is made there, not on the main thread.
    SuccessDecoder keep = [self, load](const AppResponse& response) -> std::function<void()> {
        // Made in the decoder, off the main thread; the returned step only stores the text.
        const QByteArray body = QJsonDocument(response.json).toJson(QJsonDocument::Compact);
        return [self, load, body] {
            if (!self)
                return;
            self->m_cache.store(load.account, load.kind, load.key, body);
            // The time is recorded only for a kept reply, so a failed load is wanted again next
            // round.
            self->m_fetchedAt.insert(identity(load.account, load.kind, load.key),
                                     QDateTime::currentDateTimeUtc());
            Q_EMIT self->fetched(load.kind, load.key);
            self->done();
        };
    };
    m_client.requestJSON(path, HttpMethod::Post, parameters, std::move(keep),
                         [self](qint64 code, const QString&, const FailureCause& cause) {
                             if (!self)
                                 return;
                             // Without the service, or without a session, the rest would fail
                             // the same way.
                             if (code == 9 || isTransportFailure(code, cause))
                                 self->m_queue.clear();
                             self->done();
                         });
}

void Prefetcher::done()
{
    --m_inFlight;
    sendMore();
    if (!isRunning())
        Q_EMIT finished();
}

} // namespace veltrane
