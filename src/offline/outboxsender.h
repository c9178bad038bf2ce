#pragma once

#include "offline/outboxentry.h"

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace veltrane {

class Outbox;
class PhotoSender;
class ServiceClient;

// Sends the signed-in account's outbox, one entry at a time, oldest first: the photos that
// have no address yet, one by one, then the record, each result committed before the next
// step starts. Attempts come at start, when the service answers any request, when the network
// comes back, at the inspector's "立即发送", and on a timer that backs off after each failure
// (30 s, doubling, at most 5 min).
//
// A record is sent at most once by itself: when its request may have reached the service
// without an answer, the entry becomes "待确认" and waits for the inspector. Only a failure
// that shows the request never left the phone lets it wait for the next attempt. A refusal
// stays with the service's message; code 9 pauses the whole outbox until resume(). Main
// thread only.
class OutboxSender : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // The account whose entries may be sent: the signed-in one, or empty.
    using AccountProvider = std::function<QString()>;

    static constexpr std::chrono::seconds firstDelay{30};
    static constexpr std::chrono::seconds longestDelay{300};
    // The wait after `failures` failed attempts in a row (at least one).
    [[nodiscard]] static std::chrono::seconds backoffDelay(int failures);
    // Whether a record request that failed this way surely never left the phone.
    [[nodiscard]] static bool neverSent(QNetworkReply::NetworkError error, qint64 bytesSent);

    OutboxSender(Outbox& outbox, ServiceClient& client, PhotoSender& photos,
                 AccountProvider account, QObject* parent = nullptr);

    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] bool isBusy() const { return m_current != 0; }
    // The backoff timer: its interval is the wait in force; tests call retry() for its tick.
    [[nodiscard]] const QTimer& retryTimer() const { return m_retryTimer; }

public Q_SLOTS:
    // The app is up: sending may begin (and goes on whenever entries wait).
    void start();
    // Any request was answered by the service: it is reachable, try at once.
    void serviceAnswered();
    // The platform reports the network back.
    void networkReachable();
    // The inspector's "立即发送".
    void sendNow();
    // The session is valid again after code 9.
    void resume();
    // The backoff timer's tick.
    void retry();

Q_SIGNALS:
    void pausedChanged();
    void busyChanged();
    // The service took an entry's record; `message` is its "msg", for a toast.
    void entrySent(qint64 id, const QString& message);

private:
    void attemptAfterReset();
    void attempt();
    void step();
    void sendPhoto(const OutboxEntry& entry, int index);
    void sendRecord(const OutboxEntry& entry);
    void recordFailed(qint64 code, const QString& message, bool mayHaveArrived);
    // The current entry is done with (sent, refused, or set aside): go on with the next.
    void nextEntry();
    // The service could not be reached: wait, longer each time.
    void backOff(OutboxEntry::State state);
    void setCurrent(qint64 id);

    Outbox& m_outbox;
    ServiceClient& m_client;
    PhotoSender& m_photos;
    AccountProvider m_account;
    QTimer m_retryTimer;
    int m_failures = 0;
    bool m_started = false;
    bool m_paused = false;
    qint64 m_current = 0; // the entry being sent
};

} // namespace veltrane
