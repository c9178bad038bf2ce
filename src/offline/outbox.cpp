/*
 * Queues inspection submissions that could not go out, with their photos, in a SQLite file shared
 * with the draft store. Outbox, on the main thread, hands each change to OutboxTables on a
 * StoreThread through apply, which afterwards rereads all entries and replaces the in-memory list,
 * so the list shows only committed rows. Photos are copied whole into a private outbox folder
 * before their rows are written, and files are deleted only after their rows are gone. Opening
 * resets states a killed process left midway and sweeps files no row names.
 */
#include "offline/outbox.h"

#include "offline/privatefiles.h"
#include "offline/storethread.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace veltrane {

namespace {

// Shared with DraftStore: the file, the drafts table and the photo folder are its own.
const QString databaseName = QStringLiteral("drafts.sqlite");
// Folder of draft photos under the same directory; reopenAsDraft copies photos into it.
const QString draftPhotoFolder = QStringLiteral("photos");
// Folder of the outbox's own photo copies, made private when the tables open.
const QString outboxFolder = QStringLiteral("outbox");
// JPEG quality used only when a photo has an in-memory image and no file.
constexpr int photoQuality = 95;

QString text(const QString& value)
{
    // A null text would bind as SQL NULL.
    return value.isNull() ? QStringLiteral("") : value;
}

// Compact text keeps the stored JSON columns small; readAll parses them back.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The database work; used on the outbox's thread only.
class OutboxTables
{
public:
    // Each Outbox passes a connection name built from its address, so two outboxes alive at once
    // use separate Qt connections.
    OutboxTables(QString directory, QString connection)
        : m_directory(std::move(directory))
        , m_connection(std::move(connection))
    {
    }

    bool open()
    {
        makePrivateFolder(folder());
        // m_open stays false unless the database opens and all three tables exist; every method
        // that checks it then refuses work.
        m_open =
            openDatabase(m_connection, QDir(m_directory).filePath(databaseName), "Outbox")
            && exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS outbox ("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " account TEXT NOT NULL, kind TEXT NOT NULL, draft_key TEXT NOT NULL,"
                " name TEXT NOT NULL, created INTEGER NOT NULL, path TEXT NOT NULL,"
                " parameters TEXT NOT NULL, photo_members TEXT NOT NULL,"
                " draft_fields TEXT NOT NULL, state TEXT NOT NULL, message TEXT NOT NULL)"))
            && exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS outbox_photos ("
                " entry INTEGER NOT NULL, position INTEGER NOT NULL, draft_id TEXT NOT NULL,"
                " list TEXT NOT NULL, file TEXT NOT NULL, url TEXT NOT NULL,"
                " PRIMARY KEY (entry, position))"))
            // The same table DraftStore makes, for a first start that reaches the outbox first.
            && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS drafts ("
                                   " account TEXT NOT NULL, kind TEXT NOT NULL, key TEXT NOT NULL,"
                                   " fields TEXT NOT NULL, photos TEXT NOT NULL,"
                                   " updated INTEGER NOT NULL,"
                                   " PRIMARY KEY (account, kind, key))"));
        if (!m_open)
            return false;
        // What a killed process left half done: photos under way are sent again; a record that
        // may have gone out is left for the inspector to confirm.
        exec(QStringLiteral("UPDATE outbox SET state = 'waiting' WHERE state = 'sending'"));
        exec(QStringLiteral("UPDATE outbox SET state = 'unconfirmed' WHERE state = 'posting'"));
        // Sweep runs only after the tables exist, since it reads outbox_photos to know which files
        // to keep.
        sweep();
        return true;
    }

    void close()
    {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_open = false;
    }

    // Gives nothing when closed or when either query fails; apply then keeps the list it has.
    std::optional<QList<OutboxEntry>> readAll()
    {
        if (!m_open)
            return std::nullopt;
        QSqlQuery query(database());
        // Ordered by created then id, so two entries made in the same millisecond keep their
        // insertion order.
        if (!query.exec(QStringLiteral(
                "SELECT id, account, kind, draft_key, name, created, path, parameters,"
                " photo_members, draft_fields, state, message FROM outbox ORDER BY created, id")))
            return std::nullopt;
        QList<OutboxEntry> entries;
        while (query.next()) {
            OutboxEntry entry;
            entry.id = query.value(0).toLongLong();
            entry.account = query.value(1).toString();
            entry.kind = query.value(2).toString();
            entry.draftKey = query.value(3).toString();
            entry.name = query.value(4).toString();
            entry.created = QDateTime::fromMSecsSinceEpoch(query.value(5).toLongLong());
            entry.path = query.value(6).toString();
            // A column that fails to parse gives an empty object rather than an error.
            entry.parameters = QJsonDocument::fromJson(query.value(7).toByteArray()).object();
            entry.photoMembers = QJsonDocument::fromJson(query.value(8).toByteArray()).object();
            entry.draftFields = QJsonDocument::fromJson(query.value(9).toByteArray()).object();
            entry.state = stateFromName(query.value(10).toString());
            entry.message = query.value(11).toString();
            entries.append(entry);
        }
        QSqlQuery photos(database());
        if (!photos.exec(QStringLiteral("SELECT entry, draft_id, list, file, url FROM outbox_photos"
                                        " ORDER BY entry, position")))
            return std::nullopt;
        const QDir dir(folder());
        while (photos.next()) {
            const qint64 id = photos.value(0).toLongLong();
            // Each photo row is attached to the entry with its id; rows arrive in position order,
            // so each entry's photos keep theirs.
            for (OutboxEntry& entry : entries) {
                if (entry.id == id) {
                    // Stored names are relative to the outbox folder and become full paths here.
                    entry.photos.append(OutboxPhoto{
                        photos.value(1).toString(), photos.value(2).toString(),
                        dir.filePath(photos.value(3).toString()), photos.value(4).toString()});
                }
            }
        }
        return entries;
    }

    // Example: an entry with two photos gets files u1.jpg and u2.jpg under new UUID names, then in
    // one transaction an outbox row in state waiting, photo rows (id, 0, u1.jpg) and (id, 1,
    // u2.jpg), and the deletion of its draft; any failure rolls back and deletes u1.jpg and
    // u2.jpg, leaving the draft as it was.
    bool enqueue(const OutboxEntry& entry, qint64* newId)
    {
        if (!m_open)
            return false;
        // Whole copies first, under names no row uses yet.
        QStringList names;
        for (const OutboxPhoto& photo : entry.photos) {
            const QString name =
                QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
            if (!keepPhoto(photo, QDir(folder()).filePath(name))) {
                qWarning() << "Outbox: a photo of the draft cannot be kept; the draft stays";
                // Copies already made are removed so that a failed enqueue leaves no files behind.
                removeFiles(names);
                return false;
            }
            names.append(name);
        }
        QSqlDatabase db = database();
        if (!db.transaction()) {
            removeFiles(names);
            return false;
        }
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO outbox (account, kind, draft_key, name, created, path, parameters,"
            " photo_members, draft_fields, state, message)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'waiting', '')"));
        for (const QString& value : {entry.account, entry.kind, entry.draftKey, entry.name})
            insert.addBindValue(text(value));
        insert.addBindValue(entry.created.toMSecsSinceEpoch());
        insert.addBindValue(text(entry.path));
        insert.addBindValue(compact(entry.parameters));
        insert.addBindValue(compact(entry.photoMembers));
        insert.addBindValue(compact(entry.draftFields));
        bool ok = exec(insert);
        // The AUTOINCREMENT id of the new row, used as entry in each photo row and handed back
        // through newId.
        const qint64 id = insert.lastInsertId().toLongLong();
        // Stops at the first failed row; ok then sends the whole transaction to rollback.
        for (qsizetype i = 0; ok && i < entry.photos.size(); ++i) {
            const OutboxPhoto& photo = entry.photos[i];
            QSqlQuery row(db);
            row.prepare(QStringLiteral(
                "INSERT INTO outbox_photos (entry, position, draft_id, list, file, url)"
                " VALUES (?, ?, ?, ?, ?, ?)"));
            row.addBindValue(id);
            row.addBindValue(int(i));
            row.addBindValue(text(photo.draftId));
            row.addBindValue(text(photo.list));
            row.addBindValue(names[i]);
            row.addBindValue(text(photo.url));
            ok = exec(row);
        }
        if (ok) {
            // Deleting the draft in the same transaction means a submission is either an outbox
            // entry or still a draft, never both or neither.
            QSqlQuery draft(db);
            draft.prepare(
                QStringLiteral("DELETE FROM drafts WHERE account = ? AND kind = ? AND key = ?"));
            draft.addBindValue(text(entry.account));
            draft.addBindValue(text(entry.kind));
            draft.addBindValue(text(entry.draftKey));
            ok = exec(draft);
        }
        if (!ok || !db.commit()) {
            db.rollback();
            removeFiles(names);
            return false;
        }
        *newId = id;
        return true;
    }

    bool setPhotoUrl(qint64 id, int position, const QString& url)
    {
        // False when no photo row has that entry and position, as update counts changed rows.
        return update(
            QStringLiteral("UPDATE outbox_photos SET url = ? WHERE entry = ? AND position = ?"),
            {text(url), id, position});
    }

    bool setState(qint64 id, OutboxEntry::State state, const QString& message)
    {
        return update(QStringLiteral("UPDATE outbox SET state = ?, message = ? WHERE id = ?"),
                      {stateName(state), text(message), id});
    }

    bool resend(qint64 id)
    {
        // Only an unconfirmed or refused entry goes back to waiting; any other state changes no
        // row and gives false.
        return update(QStringLiteral("UPDATE outbox SET state = 'waiting', message = ''"
                                     " WHERE id = ? AND state IN ('unconfirmed', 'refused')"),
                      {id});
    }

    bool remove(qint64 id)
    {
        if (!m_open)
            return false;
        // File names are read before the rows go, since they cannot be read afterwards.
        const QStringList files = photoFiles(id);
        QSqlDatabase db = database();
        if (!db.transaction())
            return false;
        if (!deleteEntry(id) || !db.commit()) {
            db.rollback();
            return false;
        }
        // The rows are gone; a kill before this leaves files the next start sweeps away.
        removeFiles(files);
        return true;
    }

    bool reopenAsDraft(qint64 id)
    {
        if (!m_open)
            return false;
        // Reads the entry back from disk rather than from the main thread's list, so its state is
        // the committed one.
        const std::optional<QList<OutboxEntry>> all = readAll();
        if (!all)
            return false;
        const auto it = std::find_if(all->begin(), all->end(),
                                     [id](const OutboxEntry& e) { return e.id == id; });
        // Only a refused entry becomes a draft again.
        if (it == all->end() || it->state != OutboxEntry::State::Refused)
            return false;
        const OutboxEntry& entry = *it;
        // Named as the draft store names a draft's photos, so that it finds them as its own.
        const QString prefix = draftFilePrefix(entry.draftKeyOf());
        const QDir draftPhotos(QDir(m_directory).filePath(draftPhotoFolder));
        QDir().mkpath(draftPhotos.path());
        QJsonArray photos;
        QStringList copied;
        for (const OutboxPhoto& photo : entry.photos) {
            const QString name = prefix + photo.draftId + QStringLiteral(".jpg");
            const QString target = draftPhotos.filePath(name);
            // A file already at the target is kept as it is and not copied over.
            if (!QFile::exists(target) && !copyWhole(photo.file, target)) {
                for (const QString& file : std::as_const(copied))
                    QFile::remove(file);
                return false;
            }
            copied.append(target);
            // Each draft photo keeps its draft id, list and url, and names its file relative to
            // the draft photo folder.
            photos.append(QJsonObject{{QStringLiteral("id"), photo.draftId},
                                      {QStringLiteral("list"), photo.list},
                                      {QStringLiteral("url"), photo.url},
                                      {QStringLiteral("file"), name}});
        }
        QSqlDatabase db = database();
        if (!db.transaction())
            return false;
        QSqlQuery insert(db);
        // A plain INSERT: a draft the inspector has begun since is never overwritten.
        insert.prepare(
            QStringLiteral("INSERT INTO drafts (account, kind, key, fields, photos, updated)"
                           " VALUES (?, ?, ?, ?, ?, ?)"));
        insert.addBindValue(text(entry.account));
        insert.addBindValue(text(entry.kind));
        insert.addBindValue(text(entry.draftKey));
        insert.addBindValue(compact(entry.draftFields));
        insert.addBindValue(QJsonDocument(photos).toJson(QJsonDocument::Compact));
        insert.addBindValue(QDateTime::currentMSecsSinceEpoch());
        // Read before deleting the entry, whose photo rows hold these names.
        const QStringList files = photoFiles(id);
        // A draft already stored under the same account, kind and key makes the insert fail, so
        // the whole transaction rolls back and the entry stays in the outbox.
        if (!insert.exec() || !deleteEntry(id) || !db.commit()) {
            db.rollback();
            // Copies no row names are swept by the draft store at its next start.
            return false;
        }
        // The outbox copies go only after the commit, when the draft's own copies already exist.
        removeFiles(files);
        return true;
    }

private:
    [[nodiscard]] QString folder() const { return QDir(m_directory).filePath(outboxFolder); }
    [[nodiscard]] QSqlDatabase database() const
    {
        return QSqlDatabase::database(m_connection, false);
    }

    static QString draftFilePrefix(const DraftKey& key)
    {
        // The fields are joined with character 0x1f so that account a with kind bc and account ab
        // with kind c hash apart; the prefix is the first 20 hex digits of the SHA-1 plus a dash,
        // 21 characters.
        const QString identity = key.account + QChar(0x1f) + key.kind + QChar(0x1f) + key.key;
        return QString::fromLatin1(
                   QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1)
                       .toHex()
                       .left(20))
               + QLatin1Char('-');
    }

    // Runs a statement without bound values, logging the error on failure.
    bool exec(const QString& statement)
    {
        QSqlQuery query(database());
        if (query.exec(statement))
            return true;
        qWarning() << "Outbox:" << query.lastError().text();
        return false;
    }

    static bool exec(QSqlQuery& query)
    {
        if (query.exec())
            return true;
        qWarning() << "Outbox:" << query.lastError().text();
        return false;
    }

    // True only when the statement ran and changed at least one row, so an id no longer on disk
    // gives false.
    bool update(const QString& statement, const QVariantList& values)
    {
        if (!m_open)
            return false;
        QSqlQuery query(database());
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        return exec(query) && query.numRowsAffected() > 0;
    }

    // Photo rows go before their entry; callers run this inside their transaction, and success
    // needs the entry row itself to be deleted.
    bool deleteEntry(qint64 id)
    {
        QSqlQuery photos(database());
        photos.prepare(QStringLiteral("DELETE FROM outbox_photos WHERE entry = ?"));
        photos.addBindValue(id);
        QSqlQuery entry(database());
        entry.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
        entry.addBindValue(id);
        return exec(photos) && exec(entry) && entry.numRowsAffected() > 0;
    }

    QStringList photoFiles(qint64 id)
    {
        QStringList files;
        QSqlQuery query(database());
        query.prepare(QStringLiteral("SELECT file FROM outbox_photos WHERE entry = ?"));
        query.addBindValue(id);
        if (exec(query)) {
            while (query.next())
                files.append(query.value(0).toString());
        }
        return files;
    }

    // Names are relative to the outbox folder; a file that cannot be removed stays until a later
    // sweep finds it unreferenced.
    void removeFiles(const QStringList& names)
    {
        QDir dir(folder());
        for (const QString& name : names)
            dir.remove(name);
    }

    // Files of a process killed between copying photos and committing their entry, or between
    // removing an entry and its files.
    void sweep()
    {
        QSet<QString> referenced;
        QSqlQuery query(database());
        // If the referenced names cannot be read, nothing is removed, since any file could still
        // be needed.
        if (!query.exec(QStringLiteral("SELECT file FROM outbox_photos")))
            return;
        while (query.next())
            referenced.insert(query.value(0).toString());
        QDir dir(folder());
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (!referenced.contains(name))
                dir.remove(name);
        }
    }

    static bool copyWhole(const QString& from, const QString& to)
    {
        QFile source(from);
        // QSaveFile writes aside and commit puts the file in place, so the target is either the
        // whole copy or absent.
        QSaveFile target(to);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
            return false;
        while (!source.atEnd()) {
            // Reads 64 KiB (1 << 16 bytes) at a time; an empty read before the end counts as a
            // failure.
            const QByteArray chunk = source.read(1 << 16);
            if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
                target.cancelWriting();
                return false;
            }
        }
        if (!target.commit())
            return false;
        // Made private only after commit, when the file exists under its final name.
        makePrivateFile(to);
        return true;
    }

    static bool keepPhoto(const OutboxPhoto& photo, const QString& target)
    {
        // An existing file is copied byte for byte; only without one is the in-memory image
        // encoded.
        if (!photo.file.isEmpty() && QFileInfo::exists(photo.file))
            return copyWhole(photo.file, target);
        if (photo.image.isNull())
            return false;
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(photoQuality);
        if (!writer.write(photo.image)) {
            file.cancelWriting();
            return false;
        }
        if (!file.commit())
            return false;
        makePrivateFile(target);
        return true;
    }

    const QString m_directory;
    const QString m_connection;
    bool m_open = false;
};

Outbox::Outbox(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_thread(new StoreThread(QStringLiteral("outbox"), this))
    , m_tables(std::make_shared<OutboxTables>(
          directory, QStringLiteral("veltrane-outbox-%1").arg(quintptr(this), 0, 16)))
{
    // Opening runs on the store thread; whether or not it succeeds, m_ready is set and changed
    // emitted, with the entries read if the tables opened.
    apply(
        [](OutboxTables& tables) {
            if (tables.open())
                return true;
            qWarning() << "Outbox: no database, nothing can wait to be sent";
            return false;
        },
        [this](bool) {
            m_ready = true;
            Q_EMIT changed();
        });
}

Outbox::~Outbox()
{
    // Closing is queued after any work already posted, before the thread object is deleted.
    m_thread->post([tables = m_tables] { tables->close(); });
    delete m_thread;
}

QList<OutboxEntry> Outbox::entries(const QString& account) const
{
    QList<OutboxEntry> mine;
    // An empty account sees no entries.
    if (account.isEmpty())
        return mine;
    for (const OutboxEntry& entry : m_entries) {
        if (entry.account == account)
            mine.append(entry);
    }
    return mine;
}

std::optional<OutboxEntry> Outbox::entry(qint64 id) const
{
    // Looks in the list last read from disk, not in the database.
    for (const OutboxEntry& entry : m_entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void Outbox::enqueue(const OutboxEntry& entry, const Enqueued& done)
{
    // Refused without touching disk; done still runs later, queued, so the caller sees it after
    // enqueue returns, as on success.
    if (entry.account.isEmpty() || entry.kind.isEmpty()) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // Shared so that the id written on the store thread reaches done in deliver.
    auto id = std::make_shared<qint64>(0);
    apply([entry, id](OutboxTables& tables) { return tables.enqueue(entry, id.get()); },
          [id, done](bool ok) {
              if (done)
                  done(ok ? std::optional<qint64>(*id) : std::nullopt);
          });
}

void Outbox::setPhotoUrl(qint64 id, int photo, const QString& url, Done done)
{
    apply([=](OutboxTables& tables) { return tables.setPhotoUrl(id, photo, url); },
          std::move(done));
}

void Outbox::setState(qint64 id, OutboxEntry::State state, const QString& message, Done done)
{
    apply([=](OutboxTables& tables) { return tables.setState(id, state, message); },
          std::move(done));
}

void Outbox::remove(qint64 id, Done done)
{
    apply([=](OutboxTables& tables) { return tables.remove(id); }, std::move(done));
}

void Outbox::resend(qint64 id, Done done)
{
    apply([=](OutboxTables& tables) { return tables.resend(id); }, std::move(done));
}

void Outbox::reopenAsDraft(qint64 id, Done done)
{
    apply([=](OutboxTables& tables) { return tables.reopenAsDraft(id); }, std::move(done));
}

void Outbox::flush()
{
    m_thread->wait();
}

void Outbox::apply(std::function<bool(OutboxTables&)> work, Done done)
{
    struct Result
    {
        bool ok = false;
        std::optional<QList<OutboxEntry>> entries;
    };
    // Rereads every entry after any work, failed work included, so the list also picks up changes
    // such as the state resets made when opening.
    std::function<Result()> run = [tables = m_tables, work = std::move(work)] {
        Result result;
        result.ok = work(*tables);
        result.entries = tables->readAll();
        return result;
    };
    std::function<void(Result)> deliver = [this, done = std::move(done)](Result result) {
        // The list follows the disk: it shows only what was committed.
        if (result.entries) {
            m_entries = std::move(*result.entries);
            Q_EMIT changed();
        }
        if (done)
            done(result.ok);
    };
    // deliver runs with this as context; m_entries is written only there, on this object's thread.
    m_thread->call(std::move(run), this, std::move(deliver));
}

} // namespace veltrane
