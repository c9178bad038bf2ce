/*
 * Keeps unfinished screens in an SQLite table, with their photos as JPEG files beside it, all
 * handled by one writer object on a dedicated low-priority thread. Callers enqueue saves and
 * removals, which collapse to the latest request per draft and are written in one queued pass.
 * Reads run on the same thread after any pending writes, and their results are posted back to the
 * store's thread. Photo files are named by a hash of the draft's key plus the photo id, so a
 * draft's files can be found by prefix; photos are written before the row that names them and
 * deleted only after it. Restored photos are decoded on a separate thread pool.
 */
#include "drafts/draftstore.h"
#include "session/threadpriority.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

namespace veltrane {

namespace {

// High enough that a restored photo looks as taken; it is encoded again, smaller, for upload.
constexpr int photoQuality = 95;

const QString databaseName = QStringLiteral("drafts.sqlite");
const QString photoFolder = QStringLiteral("photos");

QString identity(const DraftKey& key)
{
    // The unit-separator character keeps the parts apart, so account "ab" with kind "c" and
    // account "a" with kind "bc" give different identities.
    return key.account + QChar(0x1f) + key.kind + QChar(0x1f) + key.key;
}

// Every file of one draft starts with this, so a removal can find them all.
QString filePrefix(const DraftKey& key)
{
    // Twenty hex digits of the SHA-1 plus a dash: the fixed length means one draft's prefix cannot
    // begin another draft's file names unless the two hashes agree on those digits.
    return QString::fromLatin1(
               QCryptographicHash::hash(identity(key).toUtf8(), QCryptographicHash::Sha1)
                   .toHex()
                   .left(20))
           + QLatin1Char('-');
}

// The ids the screens give their photos: UUIDs as Qt writes them, without braces.
bool isPhotoId(const QString& id)
{
    // Lowercase hex only, so a braced or uppercase id fails; that keeps every id usable as part of
    // a file name.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(id).hasMatch();
}

QString photoFileName(const QString& prefix, const QString& id)
{
    return prefix + id + QStringLiteral(".jpg");
}

// Drafts hold what the inspector saw and wrote: theirs alone.
constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Folders need the execute bit so their files can be reached.
constexpr QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;

struct StoredPhoto
{
    QString id;
    QString list;
    QString url;
    QString file; // name inside the photo folder
};

QJsonArray photosJson(const QList<StoredPhoto>& photos)
{
    QJsonArray array;
    for (const StoredPhoto& photo : photos) {
        array.append(QJsonObject{{QStringLiteral("id"), photo.id},
                                 {QStringLiteral("list"), photo.list},
                                 {QStringLiteral("url"), photo.url},
                                 {QStringLiteral("file"), photo.file}});
    }
    return array;
}

QList<StoredPhoto> storedPhotos(const QByteArray& json)
{
    QList<StoredPhoto> photos;
    // Text that is not a JSON array yields no photos rather than an error.
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    for (const QJsonValue value : array) {
        const QJsonObject object = value.toObject();
        StoredPhoto photo{object.value(QStringLiteral("id")).toString(),
                          object.value(QStringLiteral("list")).toString(),
                          object.value(QStringLiteral("url")).toString(),
                          object.value(QStringLiteral("file")).toString()};
        // Only plain names inside the photo folder.
        if (photo.file.isEmpty() || QFileInfo(photo.file).fileName() != photo.file
            || photo.file.startsWith(QLatin1Char('.')))
            continue;
        // Only bare names get here: "../x.jpg" fails because its file name is "x.jpg", and ".x"
        // fails by its leading dot.
        photos.append(photo);
    }
    return photos;
}

} // namespace

// Owns the database connection and every file; lives on the store's thread. Saves and removals
// wait in `m_pending`, one per draft, so a burst of saves costs one write.
class DraftWriter : public QObject
{
public:
    // The connection name carries this object's address, so two writers in one process never share
    // an SQL connection.
    explicit DraftWriter(QString directory)
        : m_directory(std::move(directory))
        , m_connection(QStringLiteral("veltrane-drafts-%1").arg(quintptr(this), 0, 16))
    {
    }

    // Any thread.
    void enqueue(const DraftKey& key, std::optional<Draft> draft)
    {
        // The mutex guards m_pending, m_order and m_scheduled, which callers touch from their own
        // threads and writePending touches from the writer's.
        QMutexLocker lock(&m_mutex);
        const QString id = identity(key);
        // A draft keeps the place of its first pending request, and a later save or removal
        // replaces that request. Example: save A, save B, save A again gives order [A, B], with
        // A's last version.
        if (!m_pending.contains(id))
            m_order.append(id);
        m_pending.insert(id, Pending{key, std::move(draft)});
        // Only one writePending call is queued at a time; it clears m_scheduled before writing, so
        // requests that arrive during a write schedule another pass.
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this, [this] { writePending(); }, Qt::QueuedConnection);
    }

    void open()
    {
        lowerThisThreadsPriority();
        // mkpath also makes m_directory itself, since it is the photo folder's parent.
        QDir().mkpath(photoDirectory());
        for (const QString& folder : {m_directory, photoDirectory()})
            QFile::setPermissions(folder, ownerFolder);
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        m_open = openDatabase();
        if (!m_open) {
            // A damaged file would keep every draft from being saved from now on: set it
            // aside and start afresh.
            const QString broken =
                QStringLiteral(".broken-%1").arg(QDateTime::currentMSecsSinceEpoch());
            // Closed first so the files can be renamed; the WAL and shared-memory files are
            // renamed along with it, so the fresh database starts without the old journal.
            database().close();
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::rename(databasePath() + suffix, databasePath() + suffix + broken);
            m_open = openDatabase();
        }
        // The sweep runs only with an open database, because without one its query cannot tell
        // which files are still named.
        if (m_open)
            sweep();
        else
            qWarning() << "Drafts: no database, nothing will be kept";
    }

    void close()
    {
        // Queued saves reach disk before the connection goes.
        writePending();
        {
            // The handle lives in its own scope, so no copy of it remains when removeDatabase
            // runs.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_open = false;
    }

    void writePending()
    {
        // Loops until a swap finds nothing, so requests enqueued while a batch is being written
        // are also written before returning; the call they queued then finds the queue empty.
        for (;;) {
            QHash<QString, Pending> pending;
            QStringList order;
            {
                QMutexLocker lock(&m_mutex);
                pending.swap(m_pending);
                order.swap(m_order);
                m_scheduled = false;
            }
            if (order.isEmpty())
                return;
            // Each id appears once in order and has its entry in pending, so writes follow
            // first-request order.
            for (const QString& id : std::as_const(order)) {
                const Pending& op = pending[id];
                if (op.draft)
                    write(*op.draft);
                else
                    erase(op.key);
            }
        }
    }

    std::optional<Draft> read(const DraftKey& key)
    {
        // Flushing first lets a read see the latest save of the same draft, even one that was
        // still waiting.
        writePending();
        if (!m_open)
            return std::nullopt;
        QSqlQuery query(database());
        query.prepare(QStringLiteral(
            "SELECT fields, photos FROM drafts WHERE account = ? AND kind = ? AND key = ?"));
        bindKey(query, key);
        // No row, or a failed query, reads as no draft.
        if (!exec(query) || !query.next())
            return std::nullopt;
        Draft draft;
        draft.key = key;
        // Fields that are not a JSON object read as an empty object.
        draft.fields = QJsonDocument::fromJson(query.value(0).toByteArray()).object();
        const QDir folder(photoDirectory());
        const QString prefix = filePrefix(key);
        for (const StoredPhoto& photo : storedPhotos(query.value(1).toByteArray())) {
            // Only a photo this store wrote for this draft: a name of another form could point
            // anywhere (":" names a Qt resource), and its address would be sent as it is.
            if (!isPhotoId(photo.id) || photo.file != photoFileName(prefix, photo.id)
                || photo.list.isEmpty()
                || !(photo.url.isEmpty() || photo.url.startsWith(QStringLiteral("http://"))
                     || photo.url.startsWith(QStringLiteral("https://")))) {
                qWarning() << "Drafts: a saved photo the screen could not have kept is dropped:"
                           << photo.file;
                continue;
            }
            // The image stays empty and file carries the full path; decodePhotos fills in the
            // image later.
            draft.photos.append(
                DraftPhoto{photo.id, photo.list, photo.url, {}, folder.filePath(photo.file)});
        }
        return draft;
    }

private:
    struct Pending
    {
        DraftKey key;
        std::optional<Draft> draft; // none: remove
    };

    QString photoDirectory() const { return QDir(m_directory).filePath(photoFolder); }
    QString databasePath() const { return QDir(m_directory).filePath(databaseName); }

    bool openDatabase()
    {
        QSqlDatabase db = database();
        db.setDatabaseName(databasePath());
        if (!db.open()) {
            qWarning() << "Drafts: the database cannot be opened:" << db.lastError().text();
            return false;
        }
        // Its journal files take the database's permissions when they are made.
        QFile::setPermissions(databasePath(), ownerFile);
        QSqlQuery query(db);
        // WAL keeps a committed draft through a killed process; FULL keeps it through a flat
        // battery too. Both cost this thread only.
        return exec(query, QStringLiteral("PRAGMA journal_mode=WAL"))
               && exec(query, QStringLiteral("PRAGMA synchronous=FULL"))
               && exec(query, QStringLiteral(
                                  "CREATE TABLE IF NOT EXISTS drafts ("
                                  " account TEXT NOT NULL, kind TEXT NOT NULL, key TEXT NOT NULL,"
                                  " fields TEXT NOT NULL, photos TEXT NOT NULL,"
                                  " updated INTEGER NOT NULL,"
                                  " PRIMARY KEY (account, kind, key))"));
    }
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }

    // A null text would bind as SQL NULL; the hazard form's key is the empty text.
    static void bindKey(QSqlQuery& query, const DraftKey& key)
    {
        for (const QString* part : {&key.account, &key.kind, &key.key})
            query.addBindValue(part->isNull() ? QStringLiteral("") : *part);
    }

    static bool exec(QSqlQuery& query, const QString& statement = {})
    {
        const bool ok = statement.isEmpty() ? query.exec() : query.exec(statement);
        if (!ok)
            qWarning() << "Drafts:" << query.lastError().text();
        return ok;
    }

    bool storeRow(const Draft& draft, const QList<StoredPhoto>& photos)
    {
        QSqlDatabase db = database();
        // If no transaction can begin, nothing is written, and write() keeps the old photo files.
        if (!db.transaction())
            return false;
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO drafts (account, kind, key, fields, photos, updated)"
            " VALUES (?, ?, ?, ?, ?, ?)"));
        bindKey(query, draft.key);
        query.addBindValue(QJsonDocument(draft.fields).toJson(QJsonDocument::Compact));
        query.addBindValue(QJsonDocument(photosJson(photos)).toJson(QJsonDocument::Compact));
        query.addBindValue(QDateTime::currentMSecsSinceEpoch());
        if (!exec(query)) {
            db.rollback();
            return false;
        }
        // A failed commit returns false, and write() then deletes no files.
        return db.commit();
    }

    // Writes the picture under its final name only once it is whole.
    bool writePhoto(const QImage& image, const QString& path)
    {
        // QSaveFile writes to a temporary file and renames it on commit, so a killed process never
        // leaves a half-written JPEG under the final name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(photoQuality);
        if (!writer.write(image)) {
            qWarning() << "Drafts: a photo cannot be kept:" << writer.errorString();
            // The temporary file is discarded, so no partial photo appears.
            file.cancelWriting();
            return false;
        }
        if (!file.commit())
            return false;
        QFile::setPermissions(path, ownerFile);
        return true;
    }

    void write(const Draft& draft)
    {
        // Without a database nothing is kept, photo files included.
        if (!m_open)
            return;
        const QDir folder(photoDirectory());
        const QString prefix = filePrefix(draft.key);
        QList<qsizetype> missing;
        QSet<QString> seen;
        for (qsizetype i = 0; i < draft.photos.size(); ++i) {
            const DraftPhoto& photo = draft.photos[i];
            // A second photo with the same id would map to the same file, so only the first one is
            // kept.
            if (!isPhotoId(photo.id) || seen.contains(photo.id)) {
                qWarning() << "Drafts: a photo without a usable id is not kept";
                continue;
            }
            seen.insert(photo.id);
            const QString file = photoFileName(prefix, photo.id);
            // A photo whose file already exists is not encoded again; because ids stay fixed, only
            // new photos cost a JPEG write.
            if (!QFileInfo::exists(folder.filePath(file)))
                missing.append(i);
        }
        // New photos go to disk before the row names them, so a killed process leaves either
        // the previous version or this one, whole.
        for (qsizetype i : std::as_const(missing)) {
            const DraftPhoto& photo = draft.photos[i];
            const QString file = photoFileName(prefix, photo.id);
            // A photo with no image, or one whose write failed, leaves seen, so the row never
            // names a file that is not there.
            if (photo.image.isNull() || !writePhoto(photo.image, folder.filePath(file)))
                seen.remove(photo.id);
        }
        QList<StoredPhoto> onDisk;
        for (const DraftPhoto& photo : draft.photos) {
            // remove() returns true once per id, so onDisk keeps the draft's order and names each
            // photo once.
            if (seen.remove(photo.id)) {
                onDisk.append(
                    StoredPhoto{photo.id, photo.list, photo.url, photoFileName(prefix, photo.id)});
            }
        }
        // When the row cannot be stored, the old row stays, and so do all the files, including
        // those just written; the next successful save of this draft, or the sweep at startup,
        // removes the ones no row names.
        if (!storeRow(draft, onDisk))
            return;
        // Photos removed from the draft go only now that no row names them.
        QSet<QString> kept;
        for (const StoredPhoto& photo : std::as_const(onDisk))
            kept.insert(photo.file);
        // Example: a draft whose row named photos p and q and now keeps q and r loses only p's
        // file.
        removeFiles(prefix, kept);
    }

    void erase(const DraftKey& key)
    {
        if (!m_open)
            return;
        QSqlDatabase db = database();
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("DELETE FROM drafts WHERE account = ? AND kind = ? AND key = ?"));
        bindKey(query, key);
        // Files go only after the row is deleted; a failed delete keeps both.
        if (exec(query))
            removeFiles(filePrefix(key), {});
    }

    void removeFiles(const QString& prefix, const QSet<QString>& kept)
    {
        QDir folder(photoDirectory());
        // Only this draft's files match the prefix.
        const QStringList names = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files);
        for (const QString& name : names) {
            if (!kept.contains(name))
                folder.remove(name);
        }
    }

    // Files left by a process killed between writing a photo and naming it in a row, or
    // between removing a row and its files.
    void sweep()
    {
        QSet<QString> referenced;
        QSqlQuery query(database());
        // A failed query returns before anything is removed; otherwise an empty referenced set
        // would delete every photo.
        if (!exec(query, QStringLiteral("SELECT photos FROM drafts")))
            return;
        while (query.next()) {
            for (const StoredPhoto& photo : storedPhotos(query.value(0).toByteArray()))
                referenced.insert(photo.file);
        }
        QDir folder(photoDirectory());
        // Hidden files are listed too; since storedPhotos rejects names that start with a dot,
        // every hidden file here is removed.
        const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (!referenced.contains(name))
                folder.remove(name);
        }
    }

    const QString m_directory;
    const QString m_connection;
    bool m_open = false;

    QMutex m_mutex;
    QHash<QString, Pending> m_pending;
    // Identities in first-request order; each appears once and has an entry in m_pending.
    QStringList m_order;
    bool m_scheduled = false;
};

// Without a pool of its own, photo decoding shares Qt's global pool.
DraftStore::DraftStore(const QString& directory, QThreadPool* photoDecoding, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_photoDecoding(photoDecoding ? *photoDecoding : *QThreadPool::globalInstance())
{
    m_thread.setObjectName(QStringLiteral("drafts"));
    // Created without a parent so it can move to the thread; it is deleted there when the thread
    // finishes.
    m_writer = new DraftWriter(directory);
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
    // Posted before the store is handed out, so open() runs ahead of every later request.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer] { writer->open(); }, Qt::QueuedConnection);
}

DraftStore::~DraftStore()
{
    // Blocks until close() has written every pending request; calling this from the writer's own
    // thread would deadlock.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer] { writer->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString DraftStore::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("drafts"));
}

void DraftStore::save(const Draft& draft)
{
    // An invalid key, as for a session with no account, keeps nothing.
    if (!draft.key.isValid())
        return;
    // The draft is copied into the queue, so the caller may change it afterwards.
    m_writer->enqueue(draft.key, draft);
}

void DraftStore::remove(const DraftKey& key)
{
    if (!key.isValid())
        return;
    m_writer->enqueue(key, std::nullopt);
}

void DraftStore::load(const DraftKey& key, QObject* context, LoadCallback callback)
{
    // The receiver is tracked, not owned: if it is destroyed before the read finishes, the
    // callback is dropped.
    QPointer<QObject> receiver(context);
    QMetaObject::invokeMethod(
        m_writer,
        [writer = m_writer, key, receiver, callback = std::move(callback), store = this] {
            // An invalid key still gets an answer, with no draft, by the same asynchronous path.
            std::optional<Draft> draft = key.isValid() ? writer->read(key) : std::nullopt;
            // Back on the caller's thread; the store outlives every call it has accepted.
            QMetaObject::invokeMethod(
                store,
                [receiver, callback, draft = std::move(draft)] {
                    if (receiver && callback)
                        callback(draft);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DraftStore::decodePhotos(const QList<DraftPhoto>& photos, QObject* context,
                              PhotosCallback callback) const
{
    // The slow part of a restore: spread over the cores, away from the writer's thread.
    auto* watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, photos, callback = std::move(callback)] {
                         QList<DraftPhoto> decoded;
                         for (qsizetype i = 0; i < photos.size(); ++i) {
                             DraftPhoto photo = photos[i];
                             // mapped keeps results in input order, so result i belongs to
                             // photos[i].
                             photo.image = watcher->resultAt(int(i));
                             if (photo.image.isNull()) {
                                 qWarning() << "Drafts: a photo of the draft cannot be read:"
                                            << photo.file;
                                 // An unreadable file drops that photo, so the list handed on can
                                 // be shorter than the input.
                                 continue;
                             }
                             decoded.append(photo);
                         }
                         watcher->deleteLater();
                         if (callback)
                             callback(decoded);
                     });
    watcher->setFuture(QtConcurrent::mapped(&m_photoDecoding, photos, [](const DraftPhoto& photo) {
        // Beside a screen that must keep drawing: the thread yields the cores to it first.
        lowerThisThreadsPriority();
        QImageReader reader(photo.file, "jpeg");
        return reader.read();
    }));
}

void DraftStore::flush()
{
    // Blocks the caller until every queued save and removal is on disk or has failed.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer] { writer->writePending(); }, Qt::BlockingQueuedConnection);
}

} // namespace veltrane
