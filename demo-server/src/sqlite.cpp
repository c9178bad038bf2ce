/*
 * Wraps the SQLite C API in three RAII types that turn every failing call into sql::Error.
 * Database owns the connection, and Statement borrows it for one prepared statement and reports
 * errors through Database::raise. Transaction brackets a write in BEGIN IMMEDIATE and COMMIT. A
 * Statement must not outlive the Database it was prepared on.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace demo::sql {

// Opens the database in serialized threading mode and creates the file if it is missing. On
// failure SQLite may still return a handle, which is closed before throwing; a null handle means
// allocation failed. The connection then waits up to 5000 ms on a locked database, enforces
// foreign keys, and uses write-ahead logging with NORMAL sync.
Database::Database(const std::filesystem::path &file)
{
    const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("cannot open database " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
}

Database::~Database()
{
    sqlite3_close_v2(db_);
}

// sqlite3_exec runs each statement in `sql` in turn, which is how migrate applies the
// multi-statement schema at once. Its error text is freed before the throw.
void Database::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw Error("SQL error: " + text);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const
{
    return sqlite3_changes(db_);
}

void Database::raise(const char *what) const
{
    throw Error(std::string(what) + ": " + sqlite3_errmsg(db_));
}

// Passing the explicit length lets `sql` be a view that is not null-terminated.
Statement::Statement(Database &db, std::string_view sql) : db_(db)
{
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr)
        != SQLITE_OK) {
        db.raise("prepare");
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before the statement runs.
Statement &Statement::bind(int index, std::string_view text)
{
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
        != SQLITE_OK) {
        db_.raise("bind");
    }
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.raise("bind");
    return *this;
}

Statement &Statement::bindOptional(int index, const std::optional<std::string> &text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement &Statement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT)
        != SQLITE_OK) {
        db_.raise("bind");
    }
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.raise("bind");
    return *this;
}

// Any result other than a row or done throws; raise never returns.
bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.raise("step");
}

void Statement::run()
{
    while (step()) {
    }
}

// sqlite3_column_text is called before sqlite3_column_bytes so that the byte count is of the text
// form. A NULL column reads as an empty string; optionalText tells the two apart.
std::string Statement::text(int column) const
{
    const auto *p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char *>(p), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::string Statement::blob(int column) const
{
    const auto *p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char *>(p), static_cast<std::size_t>(n)) : std::string();
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// IMMEDIATE takes the write lock at BEGIN, so a competing writer waits out the busy timeout here
// instead of failing later at its first write.
Transaction::Transaction(Database &db) : db_(db)
{
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
            // Nothing more can be done; SQLite rolls back on close anyway.
        }
    }
}

void Transaction::commit()
{
    db_.exec("COMMIT");
    done_ = true;
}

} // namespace demo::sql
