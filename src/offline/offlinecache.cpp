/*
 * Keeps the last reply of each load per account in a SQLite file, with every database step posted
 * to one StoreThread so the calls return at once. The constructor's first task opens the file and
 * makes the replies table; store and removeAccount then queue writes, and load queues a read whose
 * result goes back to the caller's callback. Each successful store also deletes copies older than
 * keepDays, and load ignores any such copy that remains.
 */
#include "offline/offlinecache.h"

#include "offline/privatefiles.h"
#include "offline/storethread.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace veltrane {

namespace {

const QString databaseName = QStringLiteral("offline.sqlite");

QSqlDatabase database(const QString& connection)
{
    // false: returns the connection by name without opening it; the store thread's first task
    // opened it.
    return QSqlDatabase::database(connection, false);
}

bool exec(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qWarning() << "Offline cache:" << query.lastError().text();
    return false;
}

// Older copies are never shown; dropping them keeps the file small.
void dropExpired(const QString& connection, const QDateTime& now)
{
    QSqlQuery query(database(connection));
    query.prepare(QStringLiteral("DELETE FROM replies WHERE fetched < ?"));
    // With keepDays 7 and now at 10:00, copies fetched before 10:00 seven days earlier are
    // deleted.
    query.addBindValue(now.addDays(-OfflineCache::keepDays).toMSecsSinceEpoch());
    exec(query);
}

} // namespace

OfflineCache::OfflineCache(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_connection(QStringLiteral("veltrane-offline-%1").arg(quintptr(this), 0, 16))
    , m_thread(new StoreThread(QStringLiteral("offline"), this))
{
    m_thread->post([directory, connection = m_connection, now = now()] {
        makePrivateFolder(directory);
        // If the file does not open, the table is not made and later queries fail through exec, so
        // loads give nothing.
        if (!openDatabase(connection, QDir(directory).filePath(databaseName), "Offline cache"))
            return;
        QSqlQuery query(database(connection));
        query.prepare(
            QStringLiteral("CREATE TABLE IF NOT EXISTS replies ("
                           " account TEXT NOT NULL, kind TEXT NOT NULL, key TEXT NOT NULL,"
                           " day TEXT NOT NULL, fetched INTEGER NOT NULL, body BLOB NOT NULL,"
                           " PRIMARY KEY (account, kind, key))"));
        if (exec(query))
            dropExpired(connection, now);
    });
}

OfflineCache::~OfflineCache()
{
    m_thread->post([connection = m_connection] {
        // Closed and removed on the store thread, where the connection was opened.
        database(connection).close();
        QSqlDatabase::removeDatabase(connection);
    });
    delete m_thread;
}

QString OfflineCache::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("offline"));
}

void OfflineCache::store(const QString& account, const QString& kind, const QString& key,
                         const QByteArray& body)
{
    if (account.isEmpty())
        return;
    // The time is read here, on the caller's thread, so a test clock set before the call decides
    // the row's day and fetched time.
    m_thread->post([connection = m_connection, account, kind, key, body, now = now()] {
        QSqlQuery query(database(connection));
        query.prepare(
            QStringLiteral("INSERT OR REPLACE INTO replies (account, kind, key, day, fetched, body)"
                           " VALUES (?, ?, ?, ?, ?, ?)"));
        // A null text would bind as SQL NULL.
        query.addBindValue(account);
        query.addBindValue(kind);
        query.addBindValue(key.isNull() ? QStringLiteral("") : key);
        query.addBindValue(now.date().toString(Qt::ISODate));
        query.addBindValue(now.toMSecsSinceEpoch());
        query.addBindValue(body);
        if (exec(query))
            dropExpired(connection, now);
    });
}

void OfflineCache::load(const QString& account, const QString& kind, const QString& key,
                        QObject* context, LoadCallback callback)
{
    std::function<std::optional<CachedReply>()> read =
        [connection = m_connection, account, kind, key,
         now = now()]() -> std::optional<CachedReply> {
        if (account.isEmpty())
            return std::nullopt;
        QSqlQuery query(database(connection));
        query.prepare(
            QStringLiteral("SELECT fetched, body FROM replies"
                           " WHERE account = ? AND kind = ? AND key = ? AND fetched >= ?"));
        query.addBindValue(account);
        query.addBindValue(kind);
        query.addBindValue(key.isNull() ? QStringLiteral("") : key);
        // Rows older than keepDays are skipped even before a store has dropped them.
        query.addBindValue(now.addDays(-keepDays).toMSecsSinceEpoch());
        if (!exec(query) || !query.next())
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(query.value(1).toByteArray());
        // A body that is not a JSON object gives nothing, as if no copy were kept.
        if (!document.isObject())
            return std::nullopt;
        return CachedReply{document.object(),
                           QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong())};
    };
    // The read runs on the store thread; its result reaches callback through context.
    m_thread->call(std::move(read), context, std::move(callback));
}

void OfflineCache::removeAccount(const QString& account)
{
    if (account.isEmpty())
        return;
    m_thread->post([connection = m_connection, account] {
        QSqlQuery query(database(connection));
        query.prepare(QStringLiteral("DELETE FROM replies WHERE account = ?"));
        query.addBindValue(account);
        exec(query);
    });
}

void OfflineCache::flush()
{
    m_thread->wait();
}

} // namespace veltrane
