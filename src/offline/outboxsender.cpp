/*
 * Drives the outbox through a send as a chain of callbacks: attempt picks the oldest waiting entry
 * and commits it as sending, and step sends the first photo without an address or, when none is
 * left, the record. Every outcome is committed to the outbox before the chain goes on. m_current
 * marks the entry under way and makes the sender busy, so overlapping triggers return at once.
 * m_failures counts failed attempts in a row and sets the retry timer's wait. Each callback holds
 * a QPointer and returns if the sender is gone.
 */
#include "offline/outboxsender.h"

#include "offline/outbox.h"
#include "offline/photosender.h"
#include "service/serviceclient.h"

#include <QNetworkInformation>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace veltrane {

namespace {

const QString unreadablePhoto = QStringLiteral("照片无法读取");

} // namespace

std::chrono::seconds OutboxSender::backoffDelay(int failures)
{
    // A failures value of 1 waits 30 s, 2 gives 60, 3 gives 120, and 4 gives 240. At 5 the delay
    // doubles to 480 before the loop stops, so min caps it at 300. Zero or less also gives 30.
    std::chrono::seconds delay = firstDelay;
    for (int i = 1; i < failures && delay < longestDelay; ++i)
        delay *= 2;
    return std::min(delay, longestDelay);
}

bool OutboxSender::neverSent(QNetworkReply::NetworkError error, qint64 bytesSent)
{
    // Any uploaded byte means the service may have read part of the request, whatever the error.
    if (bytesSent > 0)
        return false;
    // Each of these ends the exchange before a request could be written.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

OutboxSender::OutboxSender(Outbox& outbox, ServiceClient& client, PhotoSender& photos,
                           AccountProvider account, QObject* parent)
    : QObject(parent)
    , m_outbox(outbox)
    , m_client(client)
    , m_photos(photos)
    , m_account(std::move(account))
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(firstDelay);
    connect(&m_retryTimer, &QTimer::timeout, this, &OutboxSender::retry);
    // New entries, entries to send again, and the list read at start.
    connect(&m_outbox, &Outbox::changed, this, [this] {
        if (!m_retryTimer.isActive())
            attempt();
    });
    // Only where the app has loaded a backend for the platform.
    if (const QNetworkInformation* information = QNetworkInformation::instance()) {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online)
                        networkReachable();
                });
    }
}

void OutboxSender::start()
{
    m_started = true;
    attemptAfterReset();
}

void OutboxSender::serviceAnswered()
{
    attemptAfterReset();
}

void OutboxSender::networkReachable()
{
    attemptAfterReset();
}

void OutboxSender::sendNow()
{
    attemptAfterReset();
}

void OutboxSender::resume()
{
    if (m_paused) {
        m_paused = false;
        Q_EMIT pausedChanged();
    }
    attemptAfterReset();
}

void OutboxSender::retry()
{
    attempt();
}

void OutboxSender::attemptAfterReset()
{
    if (isBusy())
        return;
    // Clearing the count makes the next failure wait firstDelay again; a trigger during a send
    // returns above and keeps the count.
    m_failures = 0;
    m_retryTimer.stop();
    attempt();
}

void OutboxSender::attempt()
{
    if (!m_started || m_paused || isBusy() || !m_outbox.isReady())
        return;
    const QList<OutboxEntry> entries = m_outbox.entries(m_account ? m_account() : QString());
    const auto next = std::find_if(entries.begin(), entries.end(), [](const OutboxEntry& entry) {
        return entry.state == OutboxEntry::State::Waiting;
    });
    // With nothing waiting, the timer is stopped, so only a trigger or a change of the list starts
    // the next attempt.
    if (next == entries.end()) {
        m_retryTimer.stop();
        return;
    }
    m_retryTimer.stop();
    // Set before the commit so that any attempt arriving while it is pending returns at isBusy.
    setCurrent(next->id);
    const QPointer<OutboxSender> self(this);
    m_outbox.setState(next->id, OutboxEntry::State::Sending, {}, [self](bool ok) {
        if (!self)
            return;
        if (ok)
            self->step();
        else
            self->nextEntry();
    });
}

void OutboxSender::step()
{
    const std::optional<OutboxEntry> entry = m_outbox.entry(m_current);
    // Discarded by the inspector meanwhile.
    if (!entry) {
        nextEntry();
        return;
    }
    // Photos stored earlier keep their addresses, so after a kill or a backoff the send resumes at
    // the first photo still without one. Each stored address calls step again.
    for (int i = 0; i < entry->photos.size(); ++i) {
        if (entry->photos[i].url.isEmpty()) {
            sendPhoto(*entry, i);
            return;
        }
    }
    sendRecord(*entry);
}

void OutboxSender::sendPhoto(const OutboxEntry& entry, int index)
{
    const QPointer<OutboxSender> self(this);
    const qint64 id = entry.id;
    m_photos.send(entry.photos[index].file, [self, id, index](const PhotoSender::Result& result) {
        // A result for an entry that is no longer the current one is dropped.
        if (!self || self->m_current != id)
            return;
        if (result.url) {
            self->m_outbox.setPhotoUrl(id, index, *result.url, [self](bool ok) {
                if (!self)
                    return;
                if (ok)
                    self->step();
                else
                    self->nextEntry();
            });
        } else if (!result.readable) {
            // Trying again cannot help: the inspector decides.
            self->m_outbox.setState(id, OutboxEntry::State::Refused, unreadablePhoto, [self](bool) {
                if (self)
                    self->nextEntry();
            });
        } else {
            self->backOff(OutboxEntry::State::Waiting);
        }
    });
}

void OutboxSender::sendRecord(const OutboxEntry& entry)
{
    const QPointer<OutboxSender> self(this);
    const qint64 id = entry.id;
    // Committed before the request goes: a process killed from here on finds the entry
    // "待确认" rather than sending the record a second time.
    m_outbox.setState(id, OutboxEntry::State::Posting, {}, [self, entry, id](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->nextEntry();
            return;
        }
        struct Wire
        {
            bool created = false;
            QNetworkReply::NetworkError error = QNetworkReply::NoError;
            qint64 bytesSent = 0;
        };
        // Shared by the reply's signal handlers and the failure callback; while created is false,
        // the failure counts as a request that never left.
        auto wire = std::make_shared<Wire>();
        QNetworkReply* reply = self->m_client.requestJSON(
            entry.path, HttpMethod::Post, entry.record(),
            SuccessCallback([self, id](const AppResponse& response) {
                if (!self)
                    return;
                const QString message = response.msg.value_or(QString());
                // The entry goes before entrySent is emitted. Whatever the removal reports, the
                // failure count is cleared and the next entry begins.
                self->m_outbox.remove(id, [self, id, message](bool) {
                    if (!self)
                        return;
                    self->m_failures = 0;
                    Q_EMIT self->entrySent(id, message);
                    self->nextEntry();
                });
            }),
            [self, wire](qint64 code, const QString& message) {
                if (!self)
                    return;
                // Any code other than -1 and -2 is an answer, so the record may have arrived; for
                // those two, neverSent decides. A refused connection with no bytes sent keeps the
                // entry waiting, while a failure after 2048 bytes went out makes it unconfirmed.
                const bool answered = code != -2 && code != -1;
                self->recordFailed(
                    code, message,
                    answered || !(wire->created ? neverSent(wire->error, wire->bytesSent) : true));
            });
        if (!reply)
            return;
        wire->created = true;
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [wire](qint64 sent, qint64) {
            wire->bytesSent = std::max(wire->bytesSent, sent);
        });
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                         [wire](QNetworkReply::NetworkError error) { wire->error = error; });
    });
}

void OutboxSender::recordFailed(qint64 code, const QString& message, bool mayHaveArrived)
{
    const QPointer<OutboxSender> self(this);
    // The entry stays waiting and the sender pauses; attempt returns while paused, so nothing more
    // is sent until resume.
    if (code == 9) {
        // The service refused the session, not the record: it waits for the next sign-in.
        m_outbox.setState(m_current, OutboxEntry::State::Waiting, {}, [self](bool) {
            if (!self)
                return;
            self->m_retryTimer.stop();
            self->setCurrent(0);
            if (!self->m_paused) {
                self->m_paused = true;
                Q_EMIT self->pausedChanged();
            }
        });
        return;
    }
    if (code == -2 || code == -1) {
        // A record that may have arrived becomes unconfirmed and is not picked again; the timer
        // still brings the next waiting entry.
        backOff(mayHaveArrived ? OutboxEntry::State::Unconfirmed : OutboxEntry::State::Waiting);
        return;
    }
    m_outbox.setState(m_current, OutboxEntry::State::Refused, message, [self](bool) {
        if (self)
            self->nextEntry();
    });
}

void OutboxSender::nextEntry()
{
    setCurrent(0);
    attempt();
}

void OutboxSender::backOff(OutboxEntry::State state)
{
    const QPointer<OutboxSender> self(this);
    m_outbox.setState(m_current, state, {}, [self](bool) {
        if (!self)
            return;
        // Counted only once the state is committed; the third failure in a row waits 120 s.
        ++self->m_failures;
        self->setCurrent(0);
        self->m_retryTimer.start(backoffDelay(self->m_failures));
    });
}

void OutboxSender::setCurrent(qint64 id)
{
    const bool wasBusy = isBusy();
    m_current = id;
    // Emitted only when crossing between idle and busy, not when one id replaces another.
    if (wasBusy != isBusy())
        Q_EMIT busyChanged();
}

} // namespace veltrane
