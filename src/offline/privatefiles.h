#pragma once

#include <QSqlDatabase>
#include <QString>

namespace veltrane {

// What the stores keep is the inspectors' work and their company's data: readable by this
// app's user only. Folders get 0700, files 0600.
bool makePrivateFolder(const QString& path);
void makePrivateFile(const QString& path);
// The database file and SQLite's journal files beside it.
void makeDatabasePrivate(const QString& databasePath);

// Opens `connection` on `path` in WAL mode with full syncing, so that a committed step
// survives a killed process and a flat battery. False, with a warning, when it cannot.
[[nodiscard]] bool openDatabase(const QString& connection, const QString& path, const char* owner);

} // namespace veltrane
