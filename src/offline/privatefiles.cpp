/*
 * Limits the stores' folders and files to the owning user, and opens the SQLite connections the
 * stores use in WAL mode with full syncing.
 */
#include "offline/privatefiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace veltrane {

bool makePrivateFolder(const QString& path)
{
    // mkpath also succeeds when the folder exists already, so the permissions are set again on
    // each call.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void makePrivateFile(const QString& path)
{
    // A file that does not exist yet is passed over, and a failure to set permissions is not
    // reported.
    if (QFile::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void makeDatabasePrivate(const QString& databasePath)
{
    // The empty suffix is the database file itself.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        makePrivateFile(databasePath + suffix);
}

bool openDatabase(const QString& connection, const QString& path, const char* owner)
{
    // A connection already known by this name is reused without being opened here, not added a
    // second time.
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning() << owner << "cannot open its database:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        if (!query.exec(QString::fromLatin1(pragma))) {
            qWarning() << owner << query.lastError().text();
            return false;
        }
    }
    makeDatabasePrivate(path);
    return true;
}

} // namespace veltrane
