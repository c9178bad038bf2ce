#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace veltrane {

class OfflineCache;
class ServiceClient;

// The loads that the offline copies come from, as the screens send them.
namespace OfflineRequests {
inline const QString todayListPath = QStringLiteral("/notes/notestodayqzDeptKs");
inline const QString itemsPath = QStringLiteral("/notes/notesreceiveKs");
inline const QString itemsView = QStringLiteral("vw-ProjectByKey");
inline const QString placesPath = QStringLiteral("/notes/notesStandardPlace");
inline const QString placesView = QStringLiteral("vw-StandardPlace");
} // namespace OfflineRequests

// After today's list has loaded, fetches ahead what the inspector may open next without a
// signal: the items of every listed inspection, then the standard places, and keeps each
// reply in the offline cache. It never competes with the screen: it starts on the turn of the
// event loop after the list was delivered, keeps at most two requests in flight, and each
// reply is only turned into text on the thread that parsed it. A transport failure or a
// signed-out session ends the round; a refusal passes over that one load. Main thread only.
class Prefetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxInFlight = 2;
    // A copy fetched this recently is not fetched again when the list reloads.
    static constexpr int freshForSeconds = 600;

    Prefetcher(ServiceClient& client, OfflineCache& cache, QObject* parent = nullptr);

    // Replaces what is still waiting from an earlier round; loads in flight finish.
    void start(const QString& account, const QStringList& inspectionKeys);
    [[nodiscard]] bool isRunning() const { return m_inFlight > 0 || !m_queue.isEmpty(); }

Q_SIGNALS:
    // One reply is kept: the service answered.
    void fetched(const QString& kind, const QString& key);
    // The round is over: nothing waits and nothing is in flight.
    void finished();

private:
    struct Load
    {
        QString account;
        QString kind;
        QString key;
    };
    void sendMore();
    void send(const Load& load);
    void done();

    ServiceClient& m_client;
    OfflineCache& m_cache;
    QList<Load> m_queue;
    int m_inFlight = 0;
    bool m_scheduled = false;
    // When each copy was last fetched by this object, by account, kind and key.
    QHash<QString, QDateTime> m_fetchedAt;
};

} // namespace veltrane
