#pragma once

#include "guesslimits.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace demo {

struct ServiceConfig {
    std::int64_t tokenTtlSeconds = 8 * 60 * 60;
    int pbkdf2Iterations = 100000;
    std::int64_t codeLifetimeSeconds = 5 * 60;
    std::int64_t codeIntervalSeconds = 30;
    int codesPerHour = 5;
};

// What the replies need to know about the way the client reached us.
struct RequestContext {
    std::string fileBaseUrl; // "http://host:filePort", no trailing slash
    std::string clientAddress; // where the request came from, for the guessing limits
};

// Reply codes besides 1 (done).
namespace reply_code {
constexpr int kRefused = 0;        // the request was understood and refused
constexpr int kInvalidRequest = 2; // malformed, missing or mistyped parameters
constexpr int kInternalError = 5;
constexpr int kSignedOut = 9; // token missing, unknown or expired
} // namespace reply_code

// The application service: one method per path, each taking the request's parameters
// (already decoded from either body encoding) and returning the reply object.
class Service {
public:
    using Clock = std::function<std::int64_t()>;
    using SmsGateway = std::function<void(const std::string &mobile, const std::string &code)>;

    Service(Store &store, ServiceConfig config, Clock clock = {}, SmsGateway sms = {});

    [[nodiscard]] bool knows(std::string_view path) const;
    // `path` is below the context path, e.g. "/notes/MobileLogin". Never throws.
    [[nodiscard]] nlohmann::json handle(std::string_view path, const nlohmann::json &params,
                                        const RequestContext &context);

private:
    struct Call {
        const nlohmann::json &params;
        const RequestContext &context;
        const Account *account; // the signed-in account on paths that need a token
    };
    using Handler = nlohmann::json (Service::*)(const Call &);
    struct Route {
        std::string_view path;
        Handler handler;
        bool needsToken;
    };
    static const Route *findRoute(std::string_view path);

    nlohmann::json mobileLogin(const Call &call);
    nlohmann::json notesLogin(const Call &call);
    nlohmann::json signIn(const Call &call, bool byMobile);
    nlohmann::json verifyRegistCode(const Call &call);
    nlohmann::json verifyRegistReCode(const Call &call);
    nlohmann::json sendCode(const std::string &mobile, CodePurpose purpose);
    nlohmann::json notesTellNo(const Call &call);
    nlohmann::json notesForgetPassword(const Call &call);
    nlohmann::json notesChangePassword(const Call &call);
    nlohmann::json setPassword(const nlohmann::json &params, bool checkName);
    nlohmann::json queryVersion(const Call &call);
    nlohmann::json todayInspections(const Call &call);
    nlohmann::json inspectionChecks(const Call &call);
    nlohmann::json checkByNumber(const Call &call);
    nlohmann::json inspectionItems(const Call &call);
    nlohmann::json createCheck(const Call &call);
    nlohmann::json standardPlaces(const Call &call);
    nlohmann::json createHazard(const Call &call);

    // nullopt when the password is right and no guessing limit holds, else the refusal.
    // `address` is counted when given.
    std::optional<nlohmann::json> guessPassword(const std::string &typed, const std::optional<Account> &account,
                                                std::string_view password, const std::string *address);
    void liftPasswordLocks(const Account &account);
    bool credentialMatches(const std::optional<Account> &account, std::string_view password);
    std::optional<Account> signedInAccount(const nlohmann::json &params);

    Store &store_;
    ServiceConfig config_;
    Clock clock_;
    SmsGateway sms_;
    PasswordHash decoy_; // verified against when an account is unknown, so timing tells nothing
    // Guessing limits: wrong passwords per name as typed ("name:…", "mobile:…"), per account
    // and per client address, and refusals on the verification-code paths (which tell bound
    // numbers from unbound ones) per address. No lock outlasts 15 minutes, and a count is
    // forgotten after 15 quiet minutes, so a rare wrong guess cannot keep an account shut.
    // An address is only slowed (30 s after each wrong guess past ten), since a whole site may
    // sit behind it.
    GuessLimiter passwordsPerName_{{5, 30, 900, 900}};
    GuessLimiter passwordsPerAccount_{{5, 30, 900, 900}};
    GuessLimiter passwordsPerAddress_{{10, 30, 30, 900}};
    GuessLimiter codeRefusalsPerAddress_{{10, 60, 900, 900}};
};

} // namespace demo
