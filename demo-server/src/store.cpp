/*
 * Keeps all server state in one SQLite database behind Store. Each public method takes mutex_, and
 * methods that write more than one row run inside a Transaction. The schema is applied on
 * construction, and seed fills the database once and marks a meta row 'seeded'. Accounts and
 * inspections are read through shared SELECT prefixes whose column order the reader functions
 * depend on. insertDepartment, itemsOf, checkCodeLocked and insertCheck take no lock of their own
 * and are only called from methods already holding it.
 */
#include "store.h"

#include <cstdio>
#include <ctime>

namespace demo {

namespace {

constexpr int kSchemaVersion = 1;

// Every statement uses IF NOT EXISTS, so running the schema against an existing database changes
// nothing. frmno_counters keeps the last check number handed out per prefix. check_items columns
// are nullable because the items arrive as optional strings.
const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    name  TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS departments (
    id  INTEGER PRIMARY KEY,
    ou1 TEXT NOT NULL,
    ou2 TEXT NOT NULL,
    UNIQUE (ou1, ou2)
);
CREATE TABLE IF NOT EXISTS accounts (
    id             INTEGER PRIMARY KEY,
    username       TEXT NOT NULL UNIQUE,
    mobile         TEXT UNIQUE,
    jobnumber      TEXT NOT NULL,
    department_id  INTEGER NOT NULL REFERENCES departments(id),
    dept           TEXT NOT NULL,
    positiongrade  TEXT NOT NULL,
    position       TEXT NOT NULL,
    level          TEXT NOT NULL,
    pw_salt        BLOB NOT NULL,
    pw_hash        BLOB NOT NULL,
    pw_iterations  INTEGER NOT NULL,
    notes_pw_differs INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
    token_hash  BLOB PRIMARY KEY,
    bind_hash   BLOB NOT NULL UNIQUE,
    account_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at  INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS verification_codes (
    mobile          TEXT NOT NULL,
    purpose         TEXT NOT NULL,
    code            TEXT NOT NULL,
    expires_at      INTEGER NOT NULL,
    failed_attempts INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (mobile, purpose)
);
CREATE TABLE IF NOT EXISTS code_requests (
    mobile       TEXT NOT NULL,
    requested_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS code_requests_mobile ON code_requests (mobile, requested_at);
CREATE TABLE IF NOT EXISTS inspections (
    id            INTEGER PRIMARY KEY,
    key           TEXT NOT NULL UNIQUE,
    project       TEXT NOT NULL,
    department_id INTEGER NOT NULL REFERENCES departments(id),
    checkname     TEXT NOT NULL,
    checkpl       TEXT NOT NULL,
    place         TEXT NOT NULL,
    yhfrom        TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS inspection_items (
    id            INTEGER PRIMARY KEY,
    inspection_id INTEGER NOT NULL REFERENCES inspections(id) ON DELETE CASCADE,
    item_id       TEXT NOT NULL,
    position      INTEGER NOT NULL,
    projectitem   TEXT NOT NULL,
    yhtype        TEXT NOT NULL,
    yhtypes       TEXT NOT NULL,
    yhlevel       TEXT NOT NULL,
    UNIQUE (inspection_id, item_id)
);
CREATE TABLE IF NOT EXISTS checks (
    id            INTEGER PRIMARY KEY,
    kind          TEXT NOT NULL CHECK (kind IN ('inspection', 'hazard')),
    frmno         TEXT NOT NULL UNIQUE,
    docid         TEXT NOT NULL UNIQUE,
    checkdate     TEXT NOT NULL,
    created_at    INTEGER NOT NULL,
    inspection_key TEXT,
    account_id    INTEGER REFERENCES accounts(id),
    checkpeople   TEXT NOT NULL,
    checkname     TEXT NOT NULL,
    checkdept     TEXT NOT NULL,
    checkpl       TEXT NOT NULL,
    ou1           TEXT NOT NULL,
    ou2           TEXT NOT NULL,
    place         TEXT NOT NULL,
    weather       TEXT NOT NULL,
    yhfrom        TEXT NOT NULL,
    allapprove    TEXT NOT NULL,
    openimageurl  TEXT NOT NULL,
    image         TEXT NOT NULL,
    server        TEXT NOT NULL,
    username      TEXT NOT NULL,
    rowcount      INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS checks_inspection ON checks (inspection_key);
CREATE TABLE IF NOT EXISTS check_items (
    id          INTEGER PRIMARY KEY,
    check_id    INTEGER NOT NULL REFERENCES checks(id) ON DELETE CASCADE,
    position    INTEGER NOT NULL,
    item_id     TEXT,
    projectitem TEXT,
    yhlevel     TEXT,
    yhtype      TEXT,
    yhtypes     TEXT,
    isapprove   TEXT,
    distription TEXT
);
CREATE TABLE IF NOT EXISTS frmno_counters (
    prefix TEXT PRIMARY KEY,
    last   INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS places (
    id    INTEGER PRIMARY KEY,
    place TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS versions (
    edition  TEXT PRIMARY KEY,
    title    TEXT NOT NULL,
    number   INTEGER NOT NULL,
    address  TEXT NOT NULL,
    memo     TEXT NOT NULL
);
)sql";

// Maps a purpose to the text stored in verification_codes.purpose; any value other than Bind maps
// to "reset".
const char *purposeName(CodePurpose purpose)
{
    return purpose == CodePurpose::Bind ? "bind" : "reset";
}

// readAccount reads these columns by index, so the two must change together. The trailing space
// lets a WHERE or JOIN clause be appended directly.
const char *kAccountColumns =
    "SELECT a.id, a.username, a.mobile, a.jobnumber, d.ou1, d.ou2, a.dept, a.positiongrade, "
    "a.position, a.level, a.pw_salt, a.pw_hash, a.pw_iterations, a.notes_pw_differs "
    "FROM accounts a JOIN departments d ON d.id = a.department_id ";

} // namespace

// Converts the time to local time with localtime_r and formats it into a 64-byte buffer. strftime
// returns 0 when the result does not fit, which yields an empty string.
std::string formatLocalTime(std::int64_t epochSeconds, const char *format)
{
    const auto t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

Store::Store(const std::filesystem::path &file) : db_(file)
{
    migrate();
}

// The schema and the version row are applied under one transaction. INSERT OR IGNORE keeps
// whatever schema version is already recorded.
void Store::migrate()
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    db_.exec(kSchema);
    sql::Statement st(db_, "INSERT OR IGNORE INTO meta (name, value) VALUES ('schema', ?)");
    st.bind(1, std::to_string(kSchemaVersion)).run();
    tx.commit();
}

// True only after seed has committed, because the 'seeded' row is written inside seed's own
// transaction.
bool Store::isSeeded()
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "SELECT 1 FROM meta WHERE name = 'seeded'");
    return st.step();
}

// Returns the id of the (ou1, ou2) department and creates it on first use. A repeated pair hits
// the UNIQUE constraint and is ignored, so the SELECT returns the existing id. Only called from
// seed.
std::int64_t Store::insertDepartment(std::string_view ou1, std::string_view ou2)
{
    sql::Statement insert(db_, "INSERT OR IGNORE INTO departments (ou1, ou2) VALUES (?, ?)");
    insert.bind(1, ou1).bind(2, ou2).run();
    sql::Statement select(db_, "SELECT id FROM departments WHERE ou1 = ? AND ou2 = ?");
    select.bind(1, ou1).bind(2, ou2);
    if (!select.step()) db_.raise("department");
    return select.integer(0);
}

// Order matters here. Accounts and inspections create their departments first, and checks come
// last so that each can find its inspector's account id by username. A check whose checkpeople
// matches no username is stored with a NULL account_id.
void Store::seed(const SeedData &data, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    for (const auto &a : data.accounts) {
        const std::int64_t department = insertDepartment(a.ou1, a.ou2);
        sql::Statement st(db_,
                          "INSERT INTO accounts (username, mobile, jobnumber, department_id, dept, "
                          "positiongrade, position, level, pw_salt, pw_hash, pw_iterations, "
                          "notes_pw_differs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, a.username).bindOptional(2, a.mobile).bind(3, a.jobnumber).bind(4, department);
        st.bind(5, a.dept).bind(6, a.positiongrade).bind(7, a.position).bind(8, a.level);
        st.bindBlob(9, a.password.salt).bindBlob(10, a.password.hash).bind(11, a.password.iterations);
        st.bind(12, a.notesPasswordDiffers ? 1 : 0).run();
    }
    for (const auto &in : data.inspections) {
        const std::int64_t department = insertDepartment(in.ou1, in.ou2);
        sql::Statement st(db_, "INSERT INTO inspections (key, project, department_id, checkname, "
                               "checkpl, place, yhfrom) VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, in.key).bind(2, in.project).bind(3, department).bind(4, in.checkname);
        st.bind(5, in.checkpl).bind(6, in.place).bind(7, in.yhfrom).run();
        const std::int64_t inspectionId = db_.lastInsertId();
        int position = 0;
        for (const auto &item : in.items) {
            sql::Statement it(db_, "INSERT INTO inspection_items (inspection_id, item_id, position, "
                                   "projectitem, yhtype, yhtypes, yhlevel) VALUES (?, ?, ?, ?, ?, ?, ?)");
            it.bind(1, inspectionId).bind(2, item.id).bind(3, position++).bind(4, item.projectitem);
            it.bind(5, item.yhtype).bind(6, item.yhtypes).bind(7, item.yhlevel).run();
        }
    }
    for (const auto &place : data.places) {
        sql::Statement st(db_, "INSERT OR IGNORE INTO places (place) VALUES (?)");
        st.bind(1, place).run();
    }
    for (const auto &[edition, v] : data.versions) {
        sql::Statement st(db_, "INSERT OR REPLACE INTO versions (edition, title, number, address, memo) "
                               "VALUES (?, ?, ?, ?, ?)");
        st.bind(1, edition).bind(2, v.title).bind(3, v.number).bind(4, v.addressPath).bind(5, v.memo).run();
    }
    for (const auto &check : data.checks) {
        CheckRecord record = check;
        if (!record.accountId) {
            sql::Statement st(db_, "SELECT id FROM accounts WHERE username = ?");
            st.bind(1, record.checkpeople);
            if (st.step()) record.accountId = st.integer(0);
        }
        // Seed ages become creation times: now 100000 and an age of 21600 s give 78400. That value
        // also sets the check's date and its number prefix.
        const std::int64_t madeAt = now - record.seedAgeSeconds;
        insertCheck(std::move(record), madeAt);
    }
    // Written inside the same transaction, so a failed seed leaves no 'seeded' mark.
    db_.exec("INSERT INTO meta (name, value) VALUES ('seeded', '1')");
    tx.commit();
}

// There is no WHERE clause, so every edition's row gets the new number.
void Store::setVersionNumber(std::int64_t number)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "UPDATE versions SET number = ?");
    st.bind(1, number).run();
}

// Reads columns by position in kAccountColumns order; a NULL mobile becomes nullopt.
Account Store::readAccount(sql::Statement &st)
{
    Account a;
    a.id = st.integer(0);
    a.username = st.text(1);
    a.mobile = st.optionalText(2);
    a.jobnumber = st.text(3);
    a.ou1 = st.text(4);
    a.ou2 = st.text(5);
    a.dept = st.text(6);
    a.positiongrade = st.text(7);
    a.position = st.text(8);
    a.level = st.text(9);
    a.password.salt = st.blob(10);
    a.password.hash = st.blob(11);
    a.password.iterations = static_cast<int>(st.integer(12));
    a.notesPasswordDiffers = st.integer(13) != 0;
    return a;
}

// `where` is appended to the SQL text and is always one of the constant clauses below, each with a
// single placeholder. `value` reaches SQL only through bind.
std::optional<Account> Store::accountWhere(const char *where, std::string_view value)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, std::string(kAccountColumns) + where);
    st.bind(1, value);
    if (!st.step()) return std::nullopt;
    return readAccount(st);
}

std::optional<Account> Store::accountByMobile(std::string_view mobile)
{
    return accountWhere("WHERE a.mobile = ?", mobile);
}

std::optional<Account> Store::accountByUsername(std::string_view username)
{
    return accountWhere("WHERE a.username = ?", username);
}

// Expired sessions of all accounts are deleted before the new one is added, so the table is pruned
// at each session creation. bind_hash is UNIQUE, so reusing a value throws and the transaction
// writes nothing.
void Store::createSession(std::int64_t accountId, std::string_view tokenHash, std::string_view bindHash,
                          std::int64_t expiresAt, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    sql::Statement purge(db_, "DELETE FROM sessions WHERE expires_at <= ?");
    purge.bind(1, now).run();
    sql::Statement st(db_, "INSERT INTO sessions (token_hash, bind_hash, account_id, expires_at) "
                           "VALUES (?, ?, ?, ?)");
    st.bindBlob(1, tokenHash).bindBlob(2, bindHash).bind(3, accountId).bind(4, expiresAt).run();
    tx.commit();
}

// A session counts only while expires_at is strictly after `now`; the joined row supplies the
// account columns in kAccountColumns order.
std::optional<Account> Store::accountForToken(std::string_view tokenHash, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, std::string(kAccountColumns)
                               + "JOIN sessions s ON s.account_id = a.id "
                                 "WHERE s.token_hash = ? AND s.expires_at > ?");
    st.bindBlob(1, tokenHash).bind(2, now);
    if (!st.step()) return std::nullopt;
    return readAccount(st);
}

// True when the account has an unexpired session with this bind_hash.
bool Store::bindingCredentialValid(std::int64_t accountId, std::string_view bindHash, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "SELECT 1 FROM sessions WHERE account_id = ? AND bind_hash = ? AND expires_at > ?");
    st.bind(1, accountId).bindBlob(2, bindHash).bind(3, now);
    return st.step();
}

// Drops request log entries older than an hour, then applies two limits for this mobile. With
// minInterval 30, a last request at 1000 and now 1010 gives TooSoon with 20 seconds left. If the
// last hour already holds perHour requests, the result is TooMany. Only when both limits pass is
// the request logged and the code stored, replacing any earlier code of the same purpose and
// resetting its failure count.
CodeRequest Store::requestCode(std::string_view mobile, CodePurpose purpose, std::string_view code,
                               std::int64_t now, std::int64_t lifetime, std::int64_t minInterval,
                               int perHour)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    sql::Statement purge(db_, "DELETE FROM code_requests WHERE requested_at <= ?");
    purge.bind(1, now - 3600).run();

    sql::Statement recent(db_, "SELECT COUNT(*), MAX(requested_at) FROM code_requests WHERE mobile = ?");
    recent.bind(1, mobile);
    recent.step();
    const std::int64_t count = recent.integer(0);
    if (!recent.isNull(1) && now - recent.integer(1) < minInterval) {
        return {CodeRequest::Result::TooSoon, minInterval - (now - recent.integer(1))};
    }
    if (count >= perHour) {
        return {CodeRequest::Result::TooMany, 0};
    }
    sql::Statement log(db_, "INSERT INTO code_requests (mobile, requested_at) VALUES (?, ?)");
    log.bind(1, mobile).bind(2, now).run();
    sql::Statement st(db_, "INSERT OR REPLACE INTO verification_codes "
                           "(mobile, purpose, code, expires_at, failed_attempts) VALUES (?, ?, ?, ?, 0)");
    st.bind(1, mobile).bind(2, purposeName(purpose)).bind(3, code).bind(4, now + lifetime).run();
    tx.commit();
    return {};
}

// Checks run in a fixed order: no row gives Missing, then expiry, then the attempt limit, then the
// comparison. A code that has reached kMaxCodeAttempts stays Exhausted even when the right code is
// typed. Only a wrong code can raise failed_attempts, and only when countFailure is set. The
// caller must hold mutex_.
CodeCheck Store::checkCodeLocked(std::string_view mobile, CodePurpose purpose, std::string_view code,
                                 std::int64_t now, bool countFailure)
{
    sql::Statement st(db_, "SELECT code, expires_at, failed_attempts FROM verification_codes "
                           "WHERE mobile = ? AND purpose = ?");
    st.bind(1, mobile).bind(2, purposeName(purpose));
    if (!st.step()) return CodeCheck::Missing;
    const std::string stored = st.text(0);
    const std::int64_t expiresAt = st.integer(1);
    const std::int64_t failures = st.integer(2);
    if (expiresAt <= now) return CodeCheck::Expired;
    if (failures >= kMaxCodeAttempts) return CodeCheck::Exhausted;
    if (!constantTimeEquals(stored, code)) {
        if (countFailure) {
            sql::Statement bump(db_, "UPDATE verification_codes SET failed_attempts = failed_attempts + 1 "
                                     "WHERE mobile = ? AND purpose = ?");
            bump.bind(1, mobile).bind(2, purposeName(purpose)).run();
        }
        return CodeCheck::Wrong;
    }
    return CodeCheck::Ok;
}

CodeCheck Store::checkCode(std::string_view mobile, CodePurpose purpose, std::string_view code,
                           std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    const CodeCheck result = checkCodeLocked(mobile, purpose, code, now, true);
    tx.commit();
    return result;
}

// Counts a failure without checking the code; if there is no row, nothing changes.
void Store::countCodeFailure(std::string_view mobile, CodePurpose purpose)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "UPDATE verification_codes SET failed_attempts = failed_attempts + 1 "
                           "WHERE mobile = ? AND purpose = ?");
    st.bind(1, mobile).bind(2, purposeName(purpose)).run();
}

// The code is checked without counting a failure. A number already on another account gives
// NumberTaken and leaves the code in place; binding the account's own current number succeeds. On
// success the code is deleted, so each code binds at most once.
BindResult Store::bindMobile(std::int64_t accountId, std::string_view mobile, std::string_view code,
                             std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    if (checkCodeLocked(mobile, CodePurpose::Bind, code, now, false) != CodeCheck::Ok) {
        return BindResult::CodeInvalid;
    }
    sql::Statement owner(db_, "SELECT id FROM accounts WHERE mobile = ?");
    owner.bind(1, mobile);
    if (owner.step() && owner.integer(0) != accountId) {
        return BindResult::NumberTaken;
    }
    sql::Statement update(db_, "UPDATE accounts SET mobile = ? WHERE id = ?");
    update.bind(1, mobile).bind(2, accountId).run();
    sql::Statement consume(db_, "DELETE FROM verification_codes WHERE mobile = ? AND purpose = ?");
    consume.bind(1, mobile).bind(2, purposeName(CodePurpose::Bind)).run();
    tx.commit();
    return BindResult::Bound;
}

// The UPDATE also requires the account's stored mobile to equal `mobile`, so a code sent to
// another number cannot reset this account. In that case changes() is 0 and false is returned with
// nothing committed. notes_pw_differs is cleared along with the new hash.
bool Store::resetPassword(std::int64_t accountId, std::string_view mobile, std::string_view code,
                          const PasswordHash &password, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    if (checkCodeLocked(mobile, CodePurpose::Reset, code, now, false) != CodeCheck::Ok) {
        return false;
    }
    sql::Statement update(db_, "UPDATE accounts SET pw_salt = ?, pw_hash = ?, pw_iterations = ?, "
                               "notes_pw_differs = 0 WHERE id = ? AND mobile = ?");
    update.bindBlob(1, password.salt).bindBlob(2, password.hash).bind(3, password.iterations);
    update.bind(4, accountId).bind(5, mobile).run();
    if (db_.changes() != 1) {
        return false;
    }
    // A new password ends every sign-in made with the old one.
    sql::Statement sessions(db_, "DELETE FROM sessions WHERE account_id = ?");
    sessions.bind(1, accountId).run();
    sql::Statement consume(db_, "DELETE FROM verification_codes WHERE mobile = ? AND purpose = ?");
    consume.bind(1, mobile).bind(2, purposeName(CodePurpose::Reset)).run();
    tx.commit();
    return true;
}

// Items come back in insertion order via position. Only called from inspectionByKey while it holds
// mutex_.
std::vector<InspectionItem> Store::itemsOf(std::int64_t inspectionId)
{
    std::vector<InspectionItem> items;
    sql::Statement st(db_, "SELECT item_id, projectitem, yhtype, yhtypes, yhlevel FROM inspection_items "
                           "WHERE inspection_id = ? ORDER BY position");
    st.bind(1, inspectionId);
    while (st.step()) {
        items.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
    }
    return items;
}

namespace {
const char *kInspectionColumns =
    "SELECT i.id, i.key, i.project, d.ou1, d.ou2, i.checkname, i.checkpl, i.place, i.yhfrom "
    "FROM inspections i JOIN departments d ON d.id = i.department_id ";

Inspection readInspection(sql::Statement &st)
{
    Inspection in;
    in.key = st.text(1);
    in.project = st.text(2);
    in.ou1 = st.text(3);
    in.ou2 = st.text(4);
    in.checkname = st.text(5);
    in.checkpl = st.text(6);
    in.place = st.text(7);
    in.yhfrom = st.text(8);
    return in;
}
} // namespace

// Matches the department as the joined text "ou1/ou2", the same form departmentOf builds. Items
// are left empty here; only inspectionByKey loads them.
std::vector<Inspection> Store::inspectionsOfDepartment(std::string_view departmentPath)
{
    const std::lock_guard lock(mutex_);
    std::vector<Inspection> out;
    sql::Statement st(db_, std::string(kInspectionColumns) + "WHERE d.ou1 || '/' || d.ou2 = ? ORDER BY i.id");
    st.bind(1, departmentPath);
    while (st.step()) {
        out.push_back(readInspection(st));
    }
    return out;
}

std::optional<Inspection> Store::inspectionByKey(std::string_view key)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, std::string(kInspectionColumns) + "WHERE i.key = ?");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    Inspection in = readInspection(st);
    // Column 0 is the inspection id, read while this row is still current.
    in.items = itemsOf(st.integer(0));
    return in;
}

std::vector<std::string> Store::inspectionKeys()
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    sql::Statement st(db_, "SELECT key FROM inspections ORDER BY id");
    while (st.step()) {
        out.push_back(st.text(0));
    }
    return out;
}

// Returns at most 200 checks, newest id first, and only when the inspection belongs to
// departmentPath. Asking with another department's path yields an empty list.
std::vector<CheckSummary> Store::checksOfInspection(std::string_view key, std::string_view departmentPath)
{
    const std::lock_guard lock(mutex_);
    std::vector<CheckSummary> out;
    sql::Statement st(db_, "SELECT c.docid, c.frmno, c.checkname, c.checkdate, c.checkpeople "
                           "FROM checks c "
                           "JOIN inspections i ON i.key = c.inspection_key "
                           "JOIN departments d ON d.id = i.department_id "
                           "WHERE c.inspection_key = ? AND d.ou1 || '/' || d.ou2 = ? "
                           "ORDER BY c.id DESC LIMIT 200");
    st.bind(1, key).bind(2, departmentPath);
    while (st.step()) {
        out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
    }
    return out;
}

// Rebuilds the whole record. A NULL inspection_key or account_id stays unset, and items are read
// in stored position order with NULL columns as nullopt. created_at is not read back.
std::optional<CheckRecord> Store::checkByFrmno(std::string_view frmno)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "SELECT id, kind, frmno, docid, checkdate, inspection_key, account_id, "
                           "checkpeople, checkname, checkdept, checkpl, ou1, ou2, place, weather, yhfrom, "
                           "allapprove, openimageurl, image, server, username, rowcount "
                           "FROM checks WHERE frmno = ?");
    st.bind(1, frmno);
    if (!st.step()) return std::nullopt;
    CheckRecord r;
    const std::int64_t id = st.integer(0);
    // Any stored kind other than 'hazard' reads as Inspection; the schema's CHECK allows only the
    // two values.
    r.kind = st.text(1) == "hazard" ? CheckKind::Hazard : CheckKind::Inspection;
    r.frmno = st.text(2);
    r.docid = st.text(3);
    r.checkdate = st.text(4);
    r.inspectionKey = st.optionalText(5);
    if (!st.isNull(6)) r.accountId = st.integer(6);
    r.checkpeople = st.text(7);
    r.checkname = st.text(8);
    r.checkdept = st.text(9);
    r.checkpl = st.text(10);
    r.ou1 = st.text(11);
    r.ou2 = st.text(12);
    r.place = st.text(13);
    r.weather = st.text(14);
    r.yhfrom = st.text(15);
    r.allapprove = st.text(16);
    r.openimageurl = st.text(17);
    r.image = st.text(18);
    r.server = st.text(19);
    r.username = st.text(20);
    r.rowcount = st.integer(21);
    sql::Statement items(db_, "SELECT item_id, projectitem, yhlevel, yhtype, yhtypes, isapprove, distription "
                              "FROM check_items WHERE check_id = ? ORDER BY position");
    items.bind(1, id);
    while (items.step()) {
        r.items.push_back({items.optionalText(0), items.optionalText(1), items.optionalText(2),
                           items.optionalText(3), items.optionalText(4), items.optionalText(5),
                           items.optionalText(6)});
    }
    return r;
}

// The prefix is the kind code plus the local day, so numbering restarts each day per kind. The
// upsert creates the counter at 1 or raises it, and RETURNING gives the new value, so the third
// check of a day gets "-0003". Numbers past 9999 print with more digits.
CheckRecord Store::insertCheck(CheckRecord r, std::int64_t now)
{
    // Check numbers count per kind and day: JC20240501-0001, YH20240501-0001.
    const std::string prefix = std::string(r.kind == CheckKind::Hazard ? "YH" : "JC")
                               + formatLocalTime(now, "%Y%m%d");
    sql::Statement counter(db_, "INSERT INTO frmno_counters (prefix, last) VALUES (?, 1) "
                                "ON CONFLICT (prefix) DO UPDATE SET last = last + 1 RETURNING last");
    counter.bind(1, prefix);
    if (!counter.step()) db_.raise("frmno");
    const std::int64_t sequence = counter.integer(0);
    // Steps the upsert to its end after its one row has been read.
    counter.run();
    char number[16];
    std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(sequence));
    r.frmno = prefix + "-" + number;
    r.docid = randomHex(16);
    r.checkdate = formatLocalTime(now, "%Y-%m-%d %H:%M");

    sql::Statement st(db_, "INSERT INTO checks (kind, frmno, docid, checkdate, created_at, inspection_key, "
                           "account_id, checkpeople, checkname, checkdept, checkpl, ou1, ou2, place, weather, "
                           "yhfrom, allapprove, openimageurl, image, server, username, rowcount) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, r.kind == CheckKind::Hazard ? "hazard" : "inspection");
    st.bind(2, r.frmno).bind(3, r.docid).bind(4, r.checkdate).bind(5, now).bindOptional(6, r.inspectionKey);
    if (r.accountId) {
        st.bind(7, *r.accountId);
    } else {
        st.bindNull(7);
    }
    st.bind(8, r.checkpeople).bind(9, r.checkname).bind(10, r.checkdept).bind(11, r.checkpl);
    st.bind(12, r.ou1).bind(13, r.ou2).bind(14, r.place).bind(15, r.weather).bind(16, r.yhfrom);
    st.bind(17, r.allapprove).bind(18, r.openimageurl).bind(19, r.image).bind(20, r.server);
    st.bind(21, r.username).bind(22, r.rowcount).run();
    // lastInsertId must be read right after the checks INSERT, before the item inserts change it.
    const std::int64_t checkId = db_.lastInsertId();
    int position = 0;
    for (const auto &item : r.items) {
        sql::Statement it(db_, "INSERT INTO check_items (check_id, position, item_id, projectitem, yhlevel, "
                               "yhtype, yhtypes, isapprove, distription) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        it.bind(1, checkId).bind(2, position++).bindOptional(3, item.id).bindOptional(4, item.projectitem);
        it.bindOptional(5, item.yhlevel).bindOptional(6, item.yhtype).bindOptional(7, item.yhtypes);
        it.bindOptional(8, item.isapprove).bindOptional(9, item.distription).run();
    }
    // The returned copy carries the assigned frmno, docid and checkdate.
    return r;
}

// The counter bump, the check and its items are stored together or not at all.
CheckRecord Store::createCheck(CheckRecord record, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    sql::Transaction tx(db_);
    CheckRecord stored = insertCheck(std::move(record), now);
    tx.commit();
    return stored;
}

std::vector<std::string> Store::standardPlaces()
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    sql::Statement st(db_, "SELECT place FROM places ORDER BY id");
    while (st.step()) {
        out.push_back(st.text(0));
    }
    return out;
}

// nullopt for an edition with no row.
std::optional<VersionInfo> Store::version(std::string_view edition)
{
    const std::lock_guard lock(mutex_);
    sql::Statement st(db_, "SELECT title, number, address, memo FROM versions WHERE edition = ?");
    st.bind(1, edition);
    if (!st.step()) return std::nullopt;
    return VersionInfo{st.text(0), st.integer(1), st.text(2), st.text(3)};
}

} // namespace demo
