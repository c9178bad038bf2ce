// The accounts half of the service: routing and tokens, sign-in, verification codes, phone
// binding, passwords and the version query.

#include "service.h"

#include "log.h"
#include "params.h"
#include "service_replies.h"
#include "vocabulary.h"

#include <chrono>
#include <exception>
#include <regex>

namespace demo {

using nlohmann::json;
namespace voc = vocabulary;
using namespace service_detail;

namespace {

constexpr std::size_t kMinPasswordChars = 6;
constexpr std::size_t kMaxPasswordChars = 128;
// Every wrong password gets this same message, whether or not the account exists. notesTellNo
// compares a refusal's msg with it to tell a wrong password apart from a lock.
constexpr const char *kWrongPassword = "用户名或密码错误";

// Matches the whole text against a 1 followed by exactly ten digits. A partial match such as an
// 11-digit number with a trailing space fails. The regex is static, so it is built once.
bool isMobileNumber(std::string_view text)
{
    static const std::regex pattern("^1[0-9]{10}$");
    return std::regex_match(text.begin(), text.end(), pattern);
}

bool isSixDigits(std::string_view text)
{
    static const std::regex pattern("^[0-9]{6}$");
    return std::regex_match(text.begin(), text.end(), pattern);
}

// Callers reach this only when the check was not Ok, so the empty string is never sent. The final
// return covers a value outside the listed enumerators.
std::string codeMessage(CodeCheck check)
{
    switch (check) {
    case CodeCheck::Ok: return {};
    case CodeCheck::Missing: return "请先获取验证码";
    case CodeCheck::Expired: return "验证码已过期，请重新获取";
    case CodeCheck::Wrong: return "验证码错误";
    case CodeCheck::Exhausted: return "验证码错误次数过多，请重新获取";
    }
    return "验证码错误";
}

// The paths that send or check verification codes; their refusals are counted per address.
bool isCodePath(std::string_view path)
{
    // The paths are compared exactly and are the five routes in findRoute that send or check
    // codes. A path that differs in case is neither routed nor counted.
    return path == "/notes/verifyRegistCode" || path == "/notes/verifyRegistReCode" || path == "/notes/NotesTellNo"
           || path == "/notes/NotesForgetPassword" || path == "/notes/NotesChangePassword";
}

json passwordsLocked(std::int64_t wait)
{
    return refused("密码错误次数过多，请" + waitText(wait) + "后再试");
}

// Whole seconds since the Unix epoch. It is the clock used when the constructor is given none.
std::int64_t systemNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A missing clock falls back to systemNow, and a missing SMS gateway only logs the code. decoy_ is
// hashed once here with the configured iteration count, so credentialMatches can spend PBKDF2 time
// even when no account exists.
Service::Service(Store &store, ServiceConfig config, Clock clock, SmsGateway sms)
    : store_(store), config_(config), clock_(clock ? std::move(clock) : Clock(systemNow)),
      sms_(sms ? std::move(sms) : SmsGateway([](const std::string &mobile, const std::string &code) {
               logLine("SMS to " + mobile + ": code " + code);
           })),
      decoy_(hashPassword("decoy", config.pbkdf2Iterations))
{
}

const Service::Route *Service::findRoute(std::string_view path)
{
    // There are fifteen routes: the first eight need no token, and the last seven have needsToken
    // set. The table is static, so the returned pointer stays valid. Lookup is a linear scan with
    // an exact string comparison.
    static const Route routes[] = {
        {"/notes/MobileLogin", &Service::mobileLogin, false},
        {"/notes/NotesLogin", &Service::notesLogin, false},
        {"/notes/verifyRegistCode", &Service::verifyRegistCode, false},
        {"/notes/verifyRegistReCode", &Service::verifyRegistReCode, false},
        {"/notes/NotesTellNo", &Service::notesTellNo, false},
        {"/notes/NotesForgetPassword", &Service::notesForgetPassword, false},
        {"/notes/NotesChangePassword", &Service::notesChangePassword, false},
        {"/notes/QueryVersion2", &Service::queryVersion, false},
        {"/notes/notestodayqzDeptKs", &Service::todayInspections, true},
        {"/notes/notestodayqzDeptCheck", &Service::inspectionChecks, true},
        {"/notes/notestodayCheckNo", &Service::checkByNumber, true},
        {"/notes/notesreceiveKs", &Service::inspectionItems, true},
        {"/notes/notescreate", &Service::createCheck, true},
        {"/notes/notesStandardPlace", &Service::standardPlaces, true},
        {"/notes/notescreateDanger", &Service::createHazard, true},
    };
    for (const auto &route : routes) {
        if (route.path == path) return &route;
    }
    return nullptr;
}

bool Service::knows(std::string_view path) const
{
    return findRoute(path) != nullptr;
}

json Service::handle(std::string_view path, const json &params, const RequestContext &context)
{
    try {
        const Route *route = findRoute(path);
        // An unknown path is refused before the params are looked at, so a malformed body to a bad
        // path still gets this reply.
        if (!route) return refused("接口不存在");
        if (!params.is_object()) return invalid("请求数据应为对象");
        std::optional<Account> account;
        // For the seven token routes, the account is looked up before any code-path limit or
        // handler runs. A missing or expired token ends the call with kSignedOut.
        if (route->needsToken) {
            account = signedInAccount(params);
            if (!account) return reply(reply_code::kSignedOut, "登录已失效，请重新登录");
        }
        const bool codePath = isCodePath(path);
        if (codePath) {
            // The per-address wait is checked before the handler runs, so a blocked address sends
            // no SMS and checks no code.
            if (const auto wait = codeRefusalsPerAddress_.waitFor(context.clientAddress, clock_()); wait > 0) {
                return refused("操作过于频繁，请" + waitText(wait) + "后再试");
            }
        }
        // The handler is called through the member-function pointer. Call carries a null account
        // pointer for routes that need no token.
        json out = (this->*route->handler)(Call{params, context, account ? &*account : nullptr});
        // Only replies whose code equals kRefused add to the address count. Other failure codes
        // and successes leave it alone.
        if (codePath && out.value("code", -1) == reply_code::kRefused) {
            codeRefusalsPerAddress_.fail(context.clientAddress, clock_());
        }
        return out;
    } catch (const std::exception &e) {
        logLine(std::string("error: ") + std::string(path) + ": " + e.what());
    } catch (...) {
        logLine(std::string("error: ") + std::string(path) + ": unknown failure");
    }
    return reply(reply_code::kInternalError, "服务器内部错误，请稍后再试");
}

// Only the SHA-256 of the token is passed to the store, which decides validity at the current
// clock time. A missing, non-string, empty or over-256-character token gives nullopt without
// touching the store.
std::optional<Account> Service::signedInAccount(const json &params)
{
    const auto it = params.find("token");
    if (it == params.end() || !it->is_string()) return std::nullopt;
    const auto &token = it->get_ref<const std::string &>();
    if (token.empty() || token.size() > 256) return std::nullopt;
    return store_.accountForToken(sha256(token), clock_());
}

// Returns nullopt when the password is right and no lock applies; otherwise it returns the reply
// to send. A null address skips the per-address count entirely.
std::optional<json> Service::guessPassword(const std::string &typed, const std::optional<Account> &account,
                                          std::string_view password, const std::string *address)
{
    const std::int64_t now = clock_();
    // Whether a guess is heard at all depends on the name as it was typed (and the address),
    // never on the account behind it: a lock reached through an account's name then says
    // nothing about its number, and a name that is no account behaves like one that is.
    const auto wait = std::max(passwordsPerName_.waitFor(typed, now),
                               address ? passwordsPerAddress_.waitFor(*address, now) : std::int64_t{0});
    if (wait > 0) return passwordsLocked(wait);
    // The key is empty when there is no account. It is read again only after credentialMatches
    // succeeds, which needs an account, so the empty key is never looked up.
    const std::string accountKey = account ? "account:" + std::to_string(account->id) : std::string();
    if (!credentialMatches(account, password)) {
        // A miss is counted on the typed name, and also on the account and on the address when
        // these exist.
        passwordsPerName_.fail(typed, now);
        if (account) passwordsPerAccount_.fail(accountKey, now);
        if (address) passwordsPerAddress_.fail(*address, now);
        return refused(kWrongPassword);
    }
    // The account's own count holds it whichever way it is named, but it shows only to someone
    // who has just given the right password.
    if (const auto held = passwordsPerAccount_.waitFor(accountKey, now); held > 0) return passwordsLocked(held);
    // Success clears the name and account counts but leaves the per-address count, so one address
    // cannot reset its limit by signing in to a known account.
    passwordsPerName_.forget(typed);
    passwordsPerAccount_.forget(accountKey);
    return std::nullopt;
}

// The keys rebuilt here match those signIn forms with the "name:" and "mobile:" prefixes. A lock
// reached through either spelling is therefore lifted. Address counts stay.
void Service::liftPasswordLocks(const Account &account)
{
    passwordsPerAccount_.forget("account:" + std::to_string(account.id));
    passwordsPerName_.forget("name:" + account.username);
    if (account.mobile) passwordsPerName_.forget("mobile:" + *account.mobile);
}

bool Service::credentialMatches(const std::optional<Account> &account, std::string_view password)
{
    // A missing account still runs one PBKDF2 check against decoy_, so an unknown name costs about
    // the same time as a wrong password.
    if (!account) {
        (void)verifyPassword(password, decoy_);
        return false;
    }
    return verifyPassword(password, account->password);
}

// ---- accounts ----

json Service::mobileLogin(const Call &call)
{
    return signIn(call, true);
}

json Service::notesLogin(const Call &call)
{
    return signIn(call, false);
}

// The client sends the account in the "mobile" field for both routes. byMobile only decides
// whether it is looked up as a number or as a username.
json Service::signIn(const Call &call, bool byMobile)
{
    Fields f(call.params);
    const std::string account = f.text("mobile", kShortText);
    const std::string password = f.text("password", kMaxPasswordChars);
    if (!f.ok()) return invalid(f.error());

    const auto found = byMobile ? store_.accountByMobile(account) : store_.accountByUsername(account);
    const std::string typed = std::string(byMobile ? "mobile:" : "name:") + account;
    // When this returns nothing, the password matched, which needs an existing account. found is
    // therefore set on every later line.
    if (auto refusal = guessPassword(typed, found, password, &call.context.clientAddress)) return *refusal;
    const std::int64_t now = clock_();
    // These refusals come only after a correct password, so they reveal nothing about an account
    // to someone who has not proved they know its password.
    if (!found->mobile) return refused(voc::kNoPhoneBound);
    if (found->notesPasswordDiffers) return refused(voc::kPasswordsDiffer);

    // 32 random bytes become 64 hex characters, and the 24-byte binding credential becomes 48. The
    // store keeps only the SHA-256 of each, so the plain values exist only in this reply.
    const std::string token = randomHex(32);
    // Handed out in place of the password: good for binding a phone during this sign-in only.
    const std::string bindingCredential = randomHex(24);
    store_.createSession(found->id, sha256(token), sha256(bindingCredential),
                         now + config_.tokenTtlSeconds, now);
    json userinfo = {
        {"token", token},
        {"mobile", found->mobile.value_or("")},
        {"username", found->username},
        {"jobnumber", found->jobnumber},
        {"ou1", found->ou1},
        {"ou2", found->ou2},
        {"dept", found->dept},
        {"password", bindingCredential},
        {"positiongrade", found->positiongrade},
        {"position", found->position},
        {"level", found->level},
    };
    // A code of 1 marks success in every handler here.
    json out = reply(1, "登录成功");
    out["userinfo"] = std::move(userinfo);
    return out;
}

json Service::verifyRegistCode(const Call &call)
{
    Fields f(call.params);
    const std::string mobile = f.text("mobile", 32);
    if (!f.ok()) return invalid(f.error());
    if (!isMobileNumber(mobile)) return refused("请输入正确的手机号");
    return sendCode(mobile, CodePurpose::Bind);
}

json Service::verifyRegistReCode(const Call &call)
{
    Fields f(call.params);
    const std::string mobile = f.text("mobile", 32);
    if (!f.ok()) return invalid(f.error());
    if (!isMobileNumber(mobile)) return refused("请输入正确的手机号");
    // A reset code is sent only to a number already bound to an account. An unbound number is
    // refused before any SMS.
    if (!store_.accountByMobile(mobile)) return refused("该手机号未绑定账号");
    return sendCode(mobile, CodePurpose::Reset);
}

json Service::sendCode(const std::string &mobile, CodePurpose purpose)
{
    // The code is drawn first and sent only if the store accepts the request. TooSoon and TooMany
    // discard it without any SMS.
    const std::string code = randomDigits(6);
    const auto result = store_.requestCode(mobile, purpose, code, clock_(), config_.codeLifetimeSeconds,
                                           config_.codeIntervalSeconds, config_.codesPerHour);
    switch (result.result) {
    case CodeRequest::Result::TooSoon:
        return refused("验证码发送过于频繁，请" + std::to_string(result.retryAfterSeconds) + "秒后重试");
    case CodeRequest::Result::TooMany:
        return refused("验证码获取次数过多，请一小时后再试");
    case CodeRequest::Result::Sent:
        break;
    }
    // The SMS goes out after the store has recorded the code. If the gateway throws, handle turns
    // that into an internal error, while the code stays stored.
    sms_(mobile, code);
    return reply(1, "验证码已发送");
}

json Service::notesTellNo(const Call &call)
{
    Fields f(call.params);
    const std::string code = f.text("code", 32);
    const std::string username = f.text("username", kShortText);
    const std::string password = f.text("password", kMaxPasswordChars);
    const std::string mobile = f.text("mobile", 32);
    if (!f.ok()) return invalid(f.error());
    if (!isMobileNumber(mobile)) return refused("请输入正确的手机号");
    // Any code that is not six digits is refused before the store is asked, so it uses none of the
    // store's checks.
    if (!isSixDigits(code)) return refused("验证码错误");

    const std::int64_t now = clock_();
    // The code is checked before the password. A wrong code therefore ends the call before any
    // password guess is counted.
    if (const auto check = store_.checkCode(mobile, CodePurpose::Bind, code, now); check != CodeCheck::Ok) {
        return refused(codeMessage(check));
    }
    const auto account = store_.accountByUsername(username);
    // The binding credential from signIn stands in for the password. Its hash is checked against
    // the session store at the same time as now.
    const bool viaBindingCredential =
        account && store_.bindingCredentialValid(account->id, sha256(password), now);
    if (!viaBindingCredential) {
        // The password is guessed here as well as at sign-in: the same counts apply.
        if (auto refusal = guessPassword("name:" + username, account, password, nullptr)) {
            // Only a wrong password charges the code with a failure. A lock refusal has a
            // different message and leaves the code's count alone.
            if (refusal->value("msg", "") == kWrongPassword) store_.countCodeFailure(mobile, CodePurpose::Bind);
            return *refusal;
        }
    }
    // account is set here, because both branches above need an existing account. bindMobile checks
    // the code again, so a code used up since checkCode gives CodeInvalid.
    switch (store_.bindMobile(account->id, mobile, code, now)) {
    case BindResult::Bound: return reply(1, "绑定成功");
    case BindResult::NumberTaken: return refused("该手机号已绑定其他账号");
    case BindResult::CodeInvalid: break;
    }
    return refused("验证码已失效，请重新获取");
}

json Service::notesForgetPassword(const Call &call)
{
    return setPassword(call.params, false);
}

json Service::notesChangePassword(const Call &call)
{
    return setPassword(call.params, true);
}

json Service::setPassword(const json &params, bool checkName)
{
    Fields f(params);
    const std::string code = f.text("code", 32);
    const std::string mobile = f.text("mobile", 32);
    const std::string repassword = f.text("repassword", kMaxPasswordChars);
    const std::string name = checkName ? f.text("name", kShortText) : std::string();
    if (!f.ok()) return invalid(f.error());
    // Length is counted in code points, so six Chinese characters meet the minimum even though
    // they take 18 bytes in UTF-8.
    if (codePointCount(repassword) < kMinPasswordChars) return refused("请输入新密码且密码长度不能小于6位");
    if (!isSixDigits(code)) return refused("验证码错误");

    // The account is chosen only by the number. The name, when present, is just checked against
    // it.
    const auto account = store_.accountByMobile(mobile);
    if (!account) return refused("该手机号未绑定账号");
    // The client sends the signed-in name when it has one; it must then be this number's account.
    if (checkName && !name.empty() && name != account->username) return refused("用户名与手机号不匹配");

    const std::int64_t now = clock_();
    // A failed check returns its own message, for example Expired or Exhausted, so the user knows
    // whether to ask for a new code.
    if (const auto check = store_.checkCode(mobile, CodePurpose::Reset, code, now); check != CodeCheck::Ok) {
        return refused(codeMessage(check));
    }
    const PasswordHash hash = hashPassword(repassword, config_.pbkdf2Iterations);
    // resetPassword takes the code again and can refuse it. A false result means the code was no
    // longer valid when the write happened.
    if (!store_.resetPassword(account->id, mobile, code, hash, now)) {
        return refused("验证码已失效，请重新获取");
    }
    // Whoever proved the number by SMS owns the account: a lock a guesser caused ends here.
    liftPasswordLocks(*account);
    return reply(1, "密码修改成功");
}

json Service::queryVersion(const Call &call)
{
    Fields f(call.params);
    const std::string edition = f.text("edition", 32);
    if (!f.ok()) return invalid(f.error());
    const auto version = store_.version(edition);
    if (!version) return refused("没有该版本信息");
    json out = reply(1, "查询成功");
    // v_address joins the request's file base URL and the stored path as plain strings, so any
    // separating slash must come from one of them.
    out["version"] = {
        {"v_title", version->title},
        {"v_number", version->number},
        {"v_address", call.context.fileBaseUrl + version->addressPath},
        {"v_meno", version->memo},
    };
    return out;
}

} // namespace demo
