#pragma once

#include "crypto.h"
#include "sqlite.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct Account {
    std::int64_t id = 0;
    std::string username; // the account name; also what sign-in by name looks up
    std::optional<std::string> mobile;
    std::string jobnumber;
    std::string ou1;
    std::string ou2;
    std::string dept;
    std::string positiongrade;
    std::string position;
    std::string level;
    PasswordHash password;
    // The mail system's password was changed elsewhere; sign-in is refused until a reset.
    bool notesPasswordDiffers = false;
};

struct InspectionItem {
    std::string id;
    std::string projectitem;
    std::string yhtype;
    std::string yhtypes;
    std::string yhlevel;
};

// An inspection that a department carries out every day, found by its key.
struct Inspection {
    std::string key;
    std::string project;
    std::string ou1;
    std::string ou2;
    std::string checkname;
    std::string checkpl;
    std::string place;
    std::string yhfrom;
    std::vector<InspectionItem> items;

    [[nodiscard]] std::string departmentPath() const { return ou1 + "/" + ou2; }
};

struct CheckItem {
    std::optional<std::string> id;
    std::optional<std::string> projectitem;
    std::optional<std::string> yhlevel;
    std::optional<std::string> yhtype;
    std::optional<std::string> yhtypes;
    std::optional<std::string> isapprove;
    std::optional<std::string> distription;
};

enum class CheckKind { Inspection, Hazard };

// A submitted check (on-site inspection) or hazard report.
struct CheckRecord {
    CheckKind kind = CheckKind::Inspection;
    // Assigned by the store on creation.
    std::string frmno;
    std::string docid;
    std::string checkdate;

    std::optional<std::string> inspectionKey;
    std::optional<std::int64_t> accountId;
    std::string checkpeople;
    std::string checkname;
    std::string checkdept;
    std::string checkpl;
    std::string ou1;
    std::string ou2;
    std::string place;
    std::string weather;
    std::string yhfrom;
    std::string allapprove;
    std::string openimageurl;
    std::string image;
    std::string server;
    std::string username;
    std::int64_t rowcount = 0;
    std::vector<CheckItem> items;
    // Seed data only: how long before the seeding the check was made.
    std::int64_t seedAgeSeconds = 0;
};

struct CheckSummary {
    std::string id;
    std::string frmno;
    std::string checkname;
    std::string checkdate;
    std::string checkpeople;
};

struct VersionInfo {
    std::string title;
    std::int64_t number = 0;
    std::string addressPath; // on the file port
    std::string memo;
};

enum class CodePurpose { Bind, Reset };

struct CodeRequest {
    enum class Result { Sent, TooSoon, TooMany } result = Result::Sent;
    std::int64_t retryAfterSeconds = 0;
};

enum class CodeCheck { Ok, Missing, Expired, Wrong, Exhausted };
enum class BindResult { Bound, CodeInvalid, NumberTaken };

struct SeedData {
    std::vector<Account> accounts;
    std::vector<Inspection> inspections;
    std::vector<CheckRecord> checks; // each needs inspectionKey and the username in checkpeople
    std::vector<std::string> places;
    std::vector<std::pair<std::string, VersionInfo>> versions; // by edition
};

// All persistent state, in one SQLite file. Every method is safe to call from any thread;
// each write runs in its own transaction.
class Store {
public:
    static constexpr int kMaxCodeAttempts = 5;

    explicit Store(const std::filesystem::path &file);

    [[nodiscard]] bool isSeeded();
    void seed(const SeedData &data, std::int64_t now);
    void setVersionNumber(std::int64_t number);

    [[nodiscard]] std::optional<Account> accountByMobile(std::string_view mobile);
    [[nodiscard]] std::optional<Account> accountByUsername(std::string_view username);

    void createSession(std::int64_t accountId, std::string_view tokenHash, std::string_view bindHash,
                       std::int64_t expiresAt, std::int64_t now);
    [[nodiscard]] std::optional<Account> accountForToken(std::string_view tokenHash, std::int64_t now);
    [[nodiscard]] bool bindingCredentialValid(std::int64_t accountId, std::string_view bindHash,
                                              std::int64_t now);

    CodeRequest requestCode(std::string_view mobile, CodePurpose purpose, std::string_view code,
                            std::int64_t now, std::int64_t lifetime, std::int64_t minInterval,
                            int perHour);
    // Counts a wrong guess against the code.
    CodeCheck checkCode(std::string_view mobile, CodePurpose purpose, std::string_view code,
                        std::int64_t now);
    void countCodeFailure(std::string_view mobile, CodePurpose purpose);
    // Re-checks the code and consumes it in the same transaction as the change.
    BindResult bindMobile(std::int64_t accountId, std::string_view mobile, std::string_view code,
                          std::int64_t now);
    bool resetPassword(std::int64_t accountId, std::string_view mobile, std::string_view code,
                       const PasswordHash &password, std::int64_t now);

    [[nodiscard]] std::vector<Inspection> inspectionsOfDepartment(std::string_view departmentPath);
    [[nodiscard]] std::optional<Inspection> inspectionByKey(std::string_view key);
    [[nodiscard]] std::vector<std::string> inspectionKeys();
    [[nodiscard]] std::vector<CheckSummary> checksOfInspection(std::string_view key,
                                                               std::string_view departmentPath);
    [[nodiscard]] std::optional<CheckRecord> checkByFrmno(std::string_view frmno);
    // Fills in frmno, docid and checkdate.
    CheckRecord createCheck(CheckRecord record, std::int64_t now);

    [[nodiscard]] std::vector<std::string> standardPlaces();
    [[nodiscard]] std::optional<VersionInfo> version(std::string_view edition);

private:
    void migrate();
    Account readAccount(sql::Statement &st);
    std::optional<Account> accountWhere(const char *sql, std::string_view value);
    CodeCheck checkCodeLocked(std::string_view mobile, CodePurpose purpose, std::string_view code,
                              std::int64_t now, bool countFailure);
    std::int64_t insertDepartment(std::string_view ou1, std::string_view ou2);
    CheckRecord insertCheck(CheckRecord record, std::int64_t now);
    std::vector<InspectionItem> itemsOf(std::int64_t inspectionId);

    std::mutex mutex_;
    sql::Database db_;
};

[[nodiscard]] std::string formatLocalTime(std::int64_t epochSeconds, const char *format);

} // namespace demo
