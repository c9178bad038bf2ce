#pragma once

#include "offline/outboxentry.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace veltrane {

class OutboxTables;
class StoreThread;

// The finished sheets and forms that wait to be sent, kept in the drafts database (tables of
// their own) with their photos in a private folder beside it. Every change is one transaction,
// and each completion runs only once it is committed, so a process killed at any moment comes
// back at the last step done: photos already stored keep their addresses, an entry caught
// sending photos waits again, and one caught with its record on the wire becomes "待确认",
// since the service may hold it. Nothing leaves the outbox without a call that says so.
//
// Moving a draft in is atomic with the draft's removal: the entry's rows are written and the
// draft's row deleted in one transaction of the shared database, after the photos have been
// copied into the outbox's folder. A kill before the commit leaves the draft as it was (the
// copies are swept at the next start); after it, only the entry. The draft's own photo files
// are left to DraftStore::remove(), or to its sweep at the next start.
//
// Call it from the main thread; the list it shows is the last committed one.
class Outbox : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(bool ok)>;
    using Enqueued = std::function<void(std::optional<qint64> id)>;

    // `directory` is the drafts' directory (DraftStore::directory()).
    explicit Outbox(const QString& directory, QObject* parent = nullptr);
    ~Outbox() override;

    // False until the entries have been read from disk.
    [[nodiscard]] bool isReady() const { return m_ready; }
    // The account's entries, oldest first.
    [[nodiscard]] QList<OutboxEntry> entries(const QString& account) const;
    [[nodiscard]] std::optional<OutboxEntry> entry(qint64 id) const;

    // Moves a draft in (see above). Each photo comes from its draft file, or from its image
    // when the draft has none; nothing happens when one of them cannot be kept.
    void enqueue(const OutboxEntry& entry, const Enqueued& done = {});
    // Steps of a send.
    void setPhotoUrl(qint64 id, int photo, const QString& url, Done done = {});
    void setState(qint64 id, OutboxEntry::State state, const QString& message = {}, Done done = {});
    // The record was sent and answered, or the inspector saw it arrive ("已到达，移除"), or
    // gave it up ("放弃本次填写的内容？"): the entry and its photos go.
    void remove(qint64 id, Done done = {});
    // "重新发送": an entry that is "待确认" or "被拒绝" waits to be sent again.
    void resend(qint64 id, Done done = {});
    // A refused entry becomes an editable draft again, with its photos and their addresses,
    // in one transaction; refused when a draft for the same screen exists.
    void reopenAsDraft(qint64 id, Done done = {});

    // Waits until every change asked for so far is on disk.
    void flush();

Q_SIGNALS:
    // The entries changed (or were read at start).
    void changed();

private:
    // Runs `work` on the store's thread, then takes the committed list and reports.
    void apply(std::function<bool(OutboxTables&)> work, Done done);

    QString m_directory;
    StoreThread* m_thread = nullptr;
    std::shared_ptr<OutboxTables> m_tables; // used on m_thread only
    QList<OutboxEntry> m_entries;
    bool m_ready = false;
};

} // namespace veltrane
