// End-to-end tests: the real server binary over real TLS, verified against its own CA.

#include "server_process.h"
#include "testjpeg.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// The password the tests sign in with for the seeded accounts. The refusal cases show that an
// account with no phone, or whose passwords differ, still passes this password check before it
// gets its special message.
const std::string kPassword = "demo1234";
// Compared verbatim with the server's msg, so any change of wording on the server side breaks
// these tests. Returned when the password is right but the account has no bound phone.
const std::string kNoPhone = "此账号未绑定手机号，请绑定手机号";
// Returned when the password is right but the account is flagged as having differing passwords.
// Resetting the password clears that state.
const std::string kPasswordsDiffer = "Notes与APP密码不一致，请前往修改密码";
// Department strings are ou1 + "/" + ou2. The first sign-in test checks this against the userinfo
// of the mine account.
const std::string kMineDept = "矿山公司/采矿车间";
const std::string kMillDept = "选矿厂/破碎车间";

// Builds the database location every data request carries. db_vw is added only for a non-empty
// view, and update() lets `extra` overwrite same-named keys. For example,
// location("vw-StandardPlace") gives {"db": kDatabase, "server": "notes.test", "db_vw":
// "vw-StandardPlace"}, and the extra {"key", "KS-A01"} simply adds a key member.
json location(const std::string &view, const json &extra = json::object())
{
    json body = {{"db", kDatabase}, {"server", "notes.test"}};
    if (!view.empty()) body["db_vw"] = view;
    body.update(extra);
    return body;
}

// A valid JPEG of at least `size` bytes; `fill` varies its content.
std::string jpeg(std::size_t size, char fill = 'x')
{
    // Delegates to testJpeg. The result is at least `size` bytes, so jpeg(0) is the smallest valid
    // image the helper makes, and one refusal case cuts it in half.
    return testJpeg(size, fill);
}

// Yields -100 when the reply is not an object, lacks "code", or holds a non-integer there. No test
// compares against -100 (they use 0, 1, 2 and 9), so a reply that is not JSON never matches an
// expected code.
int codeOf(const json &reply)
{
    return reply.is_object() && reply.contains("code") && reply["code"].is_number_integer() ? reply["code"].get<int>()
                                                                                           : -100;
}

// "<no msg>" is a sentinel. The refusal tests assert the reply's msg differs from it, which
// requires the server to put a string msg into every refusal.
std::string msgOf(const json &reply)
{
    return reply.is_object() && reply.contains("msg") && reply["msg"].is_string() ? reply["msg"].get<std::string>()
                                                                                 : std::string("<no msg>");
}

// Each test starts with a fresh server from SetUp. start() replaces it with one launched with
// extra command-line arguments, and TearDown checks that the current one still answers and exits
// cleanly.
class DemoServerTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(const std::vector<std::string> &arguments)
    {
        // The old process gets its SIGTERM and exits before the unique_ptr assignment destroys its
        // object.
        if (server) server->stop();
        server = std::make_unique<ServerProcess>(arguments);
        // running() means a positive pid. On failure the message is the reason the process could
        // not come up. An ASSERT in this helper only returns from start(), not from the test.
        ASSERT_TRUE(server->running() && server->port() > 0) << server->startupError();
    }

    void TearDown() override
    {
        // Skipped when no server is running, for example after a test stopped it itself.
        if (!server || !server->running()) return;
        // Whatever a test sent, the server must still answer and then stop cleanly.
        const auto reply = server->postForm("/notes/QueryVersion2", deviceForm({{"edition", "ios"}}));
        // On failure, the server's captured output is printed to show what it logged.
        EXPECT_EQ(codeOf(reply), 1) << server->log();
        // stop() returns the exit status, and -1 when the process had to be killed, so 0 means a
        // clean exit on SIGTERM.
        EXPECT_EQ(server->stop(), 0) << server->log();
    }

    // Returns "" when sign-in fails. Requests that then carry this token get code 9 instead of
    // crashing the test.
    std::string tokenFor(const std::string &account)
    {
        const auto userinfo = server->signIn(account, kPassword);
        return userinfo.is_object() ? userinfo.value("token", std::string()) : std::string();
    }

    // The JSON body holds the request's own parameters plus the device fields and the token added
    // by withDevice.
    json data(const std::string &path, json params, const std::string &token)
    {
        return server->postJson(path, withDevice(std::move(params), token));
    }

    // Code requests carry only the mobile number as a form field, plus the device fields.
    json requestCode(const std::string &path, const std::string &mobile)
    {
        return server->postForm(path, deviceForm({{"mobile", mobile}}));
    }

    // Uploads one JPEG and returns the address the client would put into a record.
    std::string uploadPhoto(const std::string &content)
    {
        // The part must be named "file" with a file name, as the upload refusal cases show. The
        // name "image.png" is kept even though the content is a JPEG, because the server picks its
        // own stored name.
        const auto reply = server->upload({{"file", "image.png", content}});
        EXPECT_EQ(reply.value("success", false), true) << reply.dump();
        return "http://" + reply.value("httpUrl", std::string());
    }

    // An on-site inspection record as the client builds it after loading `key`.
    json inspectionRecord(const std::string &token, const std::string &key, const std::string &openImages,
                          const std::string &images)
    {
        // The project's own check items are loaded so that the record lists exactly its items,
        // with their ids and rowcount.
        auto loaded = data("/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", key}}), token);
        EXPECT_EQ(codeOf(loaded), 1) << loaded.dump();
        json items = json::array();
        // Each item is marked "0" with no description. That matches allapprove "1" below; the
        // refusal case with one item set to "1" under allapprove "1" shows the server checks this
        // pairing.
        for (const auto &item : loaded["checkitems"]) {
            json x = item;
            x["isapprove"] = "0";
            x["distription"] = "";
            items.push_back(x);
        }
        // checkdept, checkname, checkpl, key, rowcount and yhfrom are copied from the loaded
        // project. rowcount stays an integer here, and the refusal cases show a string "3" is not
        // accepted in its place.
        return {{"allapprove", "1"},
                {"checkdept", loaded["checkdept"]},
                {"checkname", loaded["checkname"]},
                {"checkpl", loaded["checkpl"]},
                {"db", kDatabase},
                {"key", loaded["key"]},
                {"openimageurl", openImages},
                {"image", images},
                {"ou1", "矿山公司"},
                {"ou2", "采矿车间"},
                {"place", ""},
                {"username", "liming"},
                {"rowcount", loaded["rowcount"]},
                {"server", "notes.test"},
                {"weather", "晴"},
                {"yhfrom", loaded["yhfrom"]},
                {"checkitems", items}};
    }

    // A one-item hazard report. rowcount is the string "1" here, and the refusal cases show an
    // integer 1 is refused on this path. Place, yhfrom, weather, yhlevel and yhtypes come from
    // fixed value sets: replacing them with unknown text is refused.
    json hazardRecord(const std::string &image)
    {
        return {{"ou1", "选矿厂"},
                {"ou2", "破碎车间"},
                {"allapprove", "0"},
                {"checkdept", kMillDept},
                {"checkname", "隐患登记"},
                {"db", kDatabase},
                {"image", image},
                {"openimageurl", ""},
                {"place", "皮带廊道"},
                {"rowcount", "1"},
                {"server", "notes.test"},
                {"username", "wangfang"},
                {"yhfrom", "其它"},
                {"weather", "雨"},
                {"checkitems", json::array({{{"id", "1"},
                                             {"projectitem", "皮带廊道积水"},
                                             {"yhlevel", "一般隐患"},
                                             {"yhtype", "现场管理"},
                                             {"yhtypes", "作业场所"},
                                             {"isapprove", "1"},
                                             {"distription", "皮带廊道积水"}}})}};
    }

    // Looks up one stored check by its number. It answers with the full record, including its
    // items and joined photo addresses.
    json checkByNumber(const std::string &token, const std::string &frmno)
    {
        return data("/notes/notestodayCheckNo", location("vw-ByTodayCheckByNo", {{"frmno", frmno}}), token);
    }

    // Held by pointer so that start() can replace the process within a test.
    std::unique_ptr<ServerProcess> server;
};

// ---- sign-in ----

TEST_F(DemoServerTest, SignsInByMobileNumberAndByAccountName)
{
    // The mobile sign-in path takes the phone number in the "mobile" field.
    const auto byNumber =
        server->postForm("/notes/MobileLogin", deviceForm({{"mobile", "13800000001"}, {"password", kPassword}}));
    ASSERT_EQ(codeOf(byNumber), 1) << byNumber.dump();
    const auto &user = byNumber["userinfo"];
    // Every listed member must be present and a string. A missing member fails the test at once
    // with the member's name.
    for (const char *member : {"token", "mobile", "username", "jobnumber", "ou1", "ou2", "dept", "password",
                               "positiongrade", "position", "level"}) {
        ASSERT_TRUE(user.contains(member) && user[member].is_string()) << member;
    }
    EXPECT_EQ(user["mobile"], "13800000001");
    EXPECT_EQ(user["username"], "liming");
    EXPECT_EQ(user["ou1"].get<std::string>() + "/" + user["ou2"].get<std::string>(), kMineDept);
    // The userinfo password differs from the typed one. A later test shows this value works as the
    // credential for binding a phone from settings.
    EXPECT_NE(user["password"], kPassword) << "the stored password must never leave the server";
    // A token of 32 or more characters; only the length is checked, not its alphabet.
    EXPECT_GE(user["token"].get<std::string>().size(), 32u);

    // The account-name path also reads the name from the "mobile" field.
    const auto byName =
        server->postForm("/notes/NotesLogin", deviceForm({{"mobile", "wangfang"}, {"password", kPassword}}));
    ASSERT_EQ(codeOf(byName), 1) << byName.dump();
    EXPECT_EQ(byName["userinfo"]["mobile"], "13800000002");

    // tokenFor signs in again. A second sign-in of the same account must not reuse the first
    // token.
    EXPECT_NE(tokenFor("liming"), user["token"].get<std::string>()) << "every sign-in gets a fresh token";
}

TEST_F(DemoServerTest, RefusesSignInWithTheMessagesTheClientActsOn)
{
    // Each case carries the expected msg. The code must be 0, no userinfo may come back, and no
    // session may be stored.
    struct Case {
        const char *path;
        const char *account;
        const char *password;
        std::string msg;
    };
    // The first three rows are accounts whose password is right but whose state is unusable. The
    // rest must all get the same generic message, so a wrong password, an unknown account or a
    // name on the number-only path look alike.
    const Case cases[] = {
        {"/notes/NotesLogin", "zhaolei", "demo1234", kNoPhone},
        {"/notes/NotesLogin", "chenjing", "demo1234", kPasswordsDiffer},
        {"/notes/MobileLogin", "13800000004", "demo1234", kPasswordsDiffer},
        // The password is checked first: the special messages tell nothing to a guesser.
        {"/notes/NotesLogin", "zhaolei", "wrong-one", "用户名或密码错误"},
        {"/notes/NotesLogin", "chenjing", "wrong-one", "用户名或密码错误"},
        {"/notes/NotesLogin", "liming", "Demo1234", "用户名或密码错误"},
        {"/notes/NotesLogin", "nobody", "demo1234", "用户名或密码错误"},
        {"/notes/MobileLogin", "liming", "demo1234", "用户名或密码错误"}, // by number only
        {"/notes/MobileLogin", "13800000009", "demo1234", "用户名或密码错误"},
    };
    // Every reply is checked for code 0, the exact msg and the absence of userinfo.
    for (const auto &c : cases) {
        const auto reply = server->postForm(c.path, deviceForm({{"mobile", c.account}, {"password", c.password}}));
        EXPECT_EQ(codeOf(reply), 0) << c.path << " " << c.account;
        EXPECT_EQ(msgOf(reply), c.msg) << c.path << " " << c.account;
        EXPECT_FALSE(reply.contains("userinfo"));
    }
    // No refusal above may leave a session row behind.
    EXPECT_EQ(server->countRows("sessions"), 0);
}

// ---- tokens ----

TEST_F(DemoServerTest, DataPathsAnswerCode9WithoutAValidToken)
{
    // notescreate and notescreateDanger get empty bodies. Code 9 is still expected, so the token
    // is checked before the body is validated.
    const std::vector<std::pair<std::string, json>> paths = {
        {"/notes/notestodayqzDeptKs", location("vw-ProjectByQzdept", {{"qzDept", kMineDept}})},
        {"/notes/notestodayqzDeptCheck",
         location("vw-ByTodayCheckByQzdeptForApp", {{"key", "KS-A01"}, {"qzDept", kMineDept}})},
        {"/notes/notestodayCheckNo", location("vw-ByTodayCheckByNo", {{"frmno", "x"}})},
        {"/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", "KS-A01"}})},
        {"/notes/notesStandardPlace", location("vw-StandardPlace")},
        {"/notes/notescreate", json::object()},
        {"/notes/notescreateDanger", json::object()},
    };
    // The bad tokens are: absent (null), empty, a 16-character string never issued, a number, and
    // an array, so both the lookup and the type check are covered.
    const std::vector<json> badTokens = {nullptr, "", "0123456789abcdef", 12345, json::array({"x"})};
    for (const auto &[path, params] : paths) {
        for (const auto &token : badTokens) {
            json body = withDevice(params);
            // A null token means the token field is left out of the body altogether.
            if (!token.is_null()) body["token"] = token;
            const auto reply = server->postJson(path, body);
            EXPECT_EQ(codeOf(reply), 9) << path << " token " << token.dump();
            EXPECT_FALSE(msgOf(reply).empty());
        }
    }
    // The same requests with a valid token are answered.
    const std::string token = tokenFor("liming");
    // Only the first path is repeated with a valid token, as a check that the refusals above came
    // from the token and not the parameters.
    EXPECT_EQ(codeOf(data(paths[0].first, paths[0].second, token)), 1);
}

TEST_F(DemoServerTest, TokenExpiresAfterItsLifetime)
{
    // Expiry is kept in whole seconds: two seconds leave the first request a full second.
    start({"--token-ttl", "2"});
    // Signed in on the restarted server, whose token lifetime is two seconds.
    const std::string token = tokenFor("liming");
    const json params = location("vw-StandardPlace");
    ASSERT_EQ(codeOf(data("/notes/notesStandardPlace", params, token)), 1);
    // 3.1 seconds is past the two-second lifetime even with whole-second rounding of the expiry.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    const auto reply = data("/notes/notesStandardPlace", params, token);
    EXPECT_EQ(codeOf(reply), 9) << reply.dump();
}

// ---- verification codes, binding, passwords ----

TEST_F(DemoServerTest, BindsAPhoneWithAVerificationCodeFromTheLog)
{
    // This number belongs to no seeded account, so it can be bound to the account that has none.
    const std::string mobile = "13900000003";
    ASSERT_EQ(codeOf(requestCode("/notes/verifyRegistCode", mobile)), 1);
    // smsCode reads the code from the server's log line for this number, waiting a few seconds for
    // it to appear.
    const std::string code = server->smsCode(mobile);
    // Codes are six characters. The log is printed when the line was not found.
    ASSERT_EQ(code.size(), 6u) << server->log();

    // The account name and password identify the account to bind. The code must be the one sent to
    // this same number.
    const std::map<std::string, std::string> bind = {
        {"code", code}, {"username", "zhaolei"}, {"password", kPassword}, {"mobile", mobile}};
    const auto reply = server->postForm("/notes/NotesTellNo", deviceForm(bind));
    EXPECT_EQ(codeOf(reply), 1) << reply.dump();
    EXPECT_EQ(msgOf(reply), "绑定成功");

    const auto signIn = server->postForm("/notes/MobileLogin", deviceForm({{"mobile", mobile}, {"password", kPassword}}));
    ASSERT_EQ(codeOf(signIn), 1) << signIn.dump();
    EXPECT_EQ(signIn["userinfo"]["username"], "zhaolei");

    // Reusing the code after a successful bind is refused.
    EXPECT_NE(codeOf(server->postForm("/notes/NotesTellNo", deviceForm(bind))), 1) << "a code is good once";
}

// The token and the userinfo password come from one sign-in. The bind request carries both, as the
// client does from its settings page.
TEST_F(DemoServerTest, BindsFromSettingsWithTheCredentialHandedOutAtSignIn)
{
    const auto userinfo = server->signIn("liming", kPassword);
    ASSERT_TRUE(userinfo.is_object());
    const std::string mobile = "13900000005";
    ASSERT_EQ(codeOf(requestCode("/notes/verifyRegistCode", mobile)), 1);
    const std::string code = server->smsCode(mobile);

    // A password that is not the credential from sign-in is refused with the generic message.
    auto bind = deviceForm({{"code", code}, {"username", "liming"}, {"password", "not-the-credential"}, {"mobile", mobile}},
                           userinfo["token"]);
    EXPECT_EQ(msgOf(server->postForm("/notes/NotesTellNo", bind)), "用户名或密码错误");
    // The userinfo password, which differs from the typed password, is accepted as the credential.
    bind["password"] = userinfo["password"].get<std::string>();
    const auto reply = server->postForm("/notes/NotesTellNo", bind);
    EXPECT_EQ(codeOf(reply), 1) << reply.dump();

    // The account now signs in with the new number.
    EXPECT_EQ(codeOf(server->postForm("/notes/MobileLogin", deviceForm({{"mobile", mobile}, {"password", kPassword}}))), 1);
    // The old number no longer signs in, so binding replaces the number instead of adding one.
    EXPECT_EQ(codeOf(server->postForm("/notes/MobileLogin",
                                      deviceForm({{"mobile", "13800000001"}, {"password", kPassword}}))),
              0);
}

TEST_F(DemoServerTest, RefusesBindingWithAWrongCodeAPasswordOrATakenNumber)
{
    // The restarted server has no interval between codes and allows 100 an hour, so the repeated
    // code requests in this test are not throttled.
    start({"--code-interval", "0", "--codes-per-hour", "100"});
    const auto bind = [&](const std::string &code, const std::string &user, const std::string &password,
                          const std::string &mobile) {
        return server->postForm("/notes/NotesTellNo",
                                deviceForm({{"code", code}, {"username", user}, {"password", password}, {"mobile", mobile}}));
    };
    const std::string mobile = "13900000006";
    // Before any code has been requested for the number, the server asks for one first.
    EXPECT_EQ(msgOf(bind("123456", "zhaolei", kPassword, mobile)), "请先获取验证码");
    ASSERT_EQ(codeOf(requestCode("/notes/verifyRegistCode", mobile)), 1);
    const std::string code = server->smsCode(mobile);
    // The wrong code is chosen so that it always differs from the real one.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(msgOf(bind(wrong, "zhaolei", kPassword, mobile)), "验证码错误");
    // A code that is too short and not numeric is answered like a wrong code.
    EXPECT_EQ(msgOf(bind("12ab", "zhaolei", kPassword, mobile)), "验证码错误");
    EXPECT_EQ(msgOf(bind(code, "zhaolei", "wrong-password", mobile)), "用户名或密码错误");
    // A malformed number is rejected on its format before the code is looked at.
    EXPECT_EQ(msgOf(bind(code, "12345", kPassword, "12345")), "请输入正确的手机号");

    // Wrong guesses use up the code: five in all, the wrong password included.
    EXPECT_EQ(msgOf(bind(wrong, "zhaolei", kPassword, mobile)), "验证码错误");
    EXPECT_EQ(msgOf(bind(wrong, "zhaolei", kPassword, mobile)), "验证码错误");
    EXPECT_EQ(msgOf(bind(wrong, "zhaolei", kPassword, mobile)), "验证码错误");
    EXPECT_EQ(msgOf(bind(code, "zhaolei", kPassword, mobile)), "验证码错误次数过多，请重新获取");

    // Another account's number.
    ASSERT_EQ(codeOf(requestCode("/notes/verifyRegistCode", "13800000002")), 1);
    EXPECT_EQ(msgOf(bind(server->smsCode("13800000002"), "zhaolei", kPassword, "13800000002")), "该手机号已绑定其他账号");
    // The refused bind left the account without a phone, so it still gets the no-phone message.
    EXPECT_EQ(msgOf(server->postForm("/notes/NotesLogin", deviceForm({{"mobile", "zhaolei"}, {"password", kPassword}}))),
              kNoPhone);
}

TEST_F(DemoServerTest, LimitsHowOftenCodesAreSent)
{
    const std::string mobile = "13900000008";
    // The first request for an unseen number is sent.
    EXPECT_EQ(codeOf(requestCode("/notes/verifyRegistCode", mobile)), 1);
    // The re-send path for a different, bound number succeeds right away.
    const auto again = requestCode("/notes/verifyRegistReCode", "13800000001");
    EXPECT_EQ(codeOf(again), 1) << "the limit is per number";
    // A second request for the first number within the interval is refused. Its msg says how many
    // seconds to wait.
    const auto tooSoon = requestCode("/notes/verifyRegistCode", mobile);
    EXPECT_EQ(codeOf(tooSoon), 0);
    EXPECT_NE(msgOf(tooSoon).find("秒后重试"), std::string::npos) << tooSoon.dump();

    const std::string log = server->log();
    const std::regex line("SMS to " + mobile + ": code");
    // Exactly one SMS line was logged for the number, so the refused request sent nothing.
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator()), 1);

    // The re-send path needs a number that is bound to an account.
    EXPECT_EQ(msgOf(requestCode("/notes/verifyRegistReCode", "13900000009")), "该手机号未绑定账号");
    // Ten digits starting with 2 fail the number check.
    EXPECT_EQ(msgOf(requestCode("/notes/verifyRegistCode", "2390000000")), "请输入正确的手机号");
    // A leading space is not trimmed, so the number is refused.
    EXPECT_EQ(msgOf(requestCode("/notes/verifyRegistCode", " 13900000001")), "请输入正确的手机号");
}

TEST_F(DemoServerTest, ResetsAForgottenPasswordAndClearsTheMismatch)
{
    // This is the account whose passwords differ, as in the sign-in refusal cases.
    const std::string mobile = "13800000004";
    ASSERT_EQ(codeOf(requestCode("/notes/verifyRegistReCode", mobile)), 1);
    const std::string newPassword = "安全检查密码"; // six characters, eighteen bytes
    const auto reply = server->postForm(
        "/notes/NotesForgetPassword",
        deviceForm({{"code", server->smsCode(mobile)}, {"mobile", mobile}, {"repassword", newPassword}}));
    ASSERT_EQ(codeOf(reply), 1) << reply.dump();

    // The new password signs in, and the special passwords-differ message no longer appears.
    EXPECT_TRUE(server->signIn("chenjing", newPassword).is_object());
    // The old password now fails.
    EXPECT_EQ(codeOf(server->postForm("/notes/NotesLogin", deviceForm({{"mobile", "chenjing"}, {"password", kPassword}}))),
              0);
}

TEST_F(DemoServerTest, ChangesThePasswordOfASignedInUserAndEndsItsSessions)
{
    const auto userinfo = server->signIn("liming", kPassword);
    const std::string token = userinfo.value("token", std::string());
    // Change mode sends the code request with only the session's mobile and token.
    const auto codeReply = server->postForm("/notes/verifyRegistReCode", deviceForm({{"mobile", "13800000001"}}, token));
    ASSERT_EQ(codeOf(codeReply), 1) << codeReply.dump();

    // name must match the account bound to the mobile number; the refusal cases show another
    // account's name is refused.
    const auto reply = server->postForm("/notes/NotesChangePassword",
                                        deviceForm({{"code", server->smsCode("13800000001")},
                                                    {"mobile", "13800000001"},
                                                    {"name", "liming"},
                                                    {"repassword", "changed-1"}},
                                                   token));
    ASSERT_EQ(codeOf(reply), 1) << reply.dump();
    // The change ends the session whose token made it, so data paths answer code 9 for it.
    EXPECT_EQ(codeOf(data("/notes/notesStandardPlace", location("vw-StandardPlace"), token)), 9);
    // The old password is refused and the new one is accepted.
    EXPECT_FALSE(server->signIn("liming", kPassword).is_object());
    EXPECT_TRUE(server->signIn("liming", "changed-1").is_object());
}

TEST_F(DemoServerTest, RefusesUnusablePasswordChanges)
{
    // Each case fails a different check. Any code but 1 passes, and the msg identifies which check
    // fired.
    struct Case {
        const char *path;
        std::map<std::string, std::string> params;
        const char *msg;
    };
    // The rows are: a five-character password, a name not matching the number, an unbound number,
    // no code ever requested, and a missing name field on the change path.
    const Case cases[] = {
        {"/notes/NotesForgetPassword", {{"code", "123456"}, {"mobile", "13800000001"}, {"repassword", "12345"}},
         "请输入新密码且密码长度不能小于6位"},
        {"/notes/NotesChangePassword",
         {{"code", "123456"}, {"mobile", "13800000001"}, {"name", "wangfang"}, {"repassword", "long-enough"}},
         "用户名与手机号不匹配"},
        {"/notes/NotesForgetPassword", {{"code", "123456"}, {"mobile", "13911112222"}, {"repassword", "long-enough"}},
         "该手机号未绑定账号"},
        {"/notes/NotesForgetPassword", {{"code", "123456"}, {"mobile", "13800000001"}, {"repassword", "long-enough"}},
         "请先获取验证码"},
        {"/notes/NotesChangePassword", {{"code", "123456"}, {"mobile", "13800000001"}, {"repassword", "long-enough"}},
         "缺少参数：name"},
    };
    for (const auto &c : cases) {
        const auto reply = server->postForm(c.path, deviceForm(c.params));
        EXPECT_NE(codeOf(reply), 1) << c.path;
        EXPECT_EQ(msgOf(reply), c.msg) << c.path;
    }
    // None of the refused calls changed the stored password.
    EXPECT_TRUE(server->signIn("liming", kPassword).is_object());
}

// ---- inspections and hazards ----

TEST_F(DemoServerTest, StoresAnInspectionThatThenAppearsInTheCheckLists)
{
    const std::string token = tokenFor("liming");
    // Different sizes and fill characters make the two photos distinct, so the later fetch proves
    // the right file was stored.
    const std::string place = jpeg(3000, 'p');
    const std::string item = jpeg(2000, 'i');
    const std::string placeUrl = uploadPhoto(place);
    const std::string itemUrl = uploadPhoto(item);
    json record = inspectionRecord(token, "KS-A02", placeUrl, itemUrl);
    // rowcount comes back from the project load as the integer 4.
    ASSERT_EQ(record["rowcount"], 4);
    // One item is marked "1", so allapprove must be "0" for the record to be accepted.
    record["allapprove"] = "0";
    record["checkitems"][1]["isapprove"] = "1";
    // The newline in the description must survive storage and come back unchanged.
    record["checkitems"][1]["distription"] = "限速标志 不合格\n已通知整改";
    record["checkitems"][3]["yhtypes"] = nullptr; // absent fields travel as null

    const auto reply = data("/notes/notescreate", record, token);
    ASSERT_EQ(codeOf(reply), 1) << reply.dump();
    EXPECT_EQ(msgOf(reply), "提交成功");
    const std::string frmno = reply.value("frmno", std::string());
    // Inspection numbers start with JC, followed by eight digits, a dash and four digits.
    EXPECT_TRUE(std::regex_match(frmno, std::regex("JC[0-9]{8}-[0-9]{4}"))) << frmno;

    const auto list = data("/notes/notestodayqzDeptCheck",
                           location("vw-ByTodayCheckByQzdeptForApp", {{"key", "KS-A02"}, {"qzDept", kMineDept}}),
                           token);
    ASSERT_EQ(codeOf(list), 1);
    // This path names the view member dbVw, while the department project list uses dbvw. Each path
    // keeps its own spelling.
    ASSERT_TRUE(list.contains("dbVw") && !list.contains("dbvw"));
    ASSERT_FALSE(list["checkitems"].empty());
    // The new check is first in the list, ahead of any seeded check of KS-A02.
    EXPECT_EQ(list["checkitems"][0]["frmno"], frmno);
    EXPECT_EQ(list["checkitems"][0]["checkpeople"], "liming");
    for (const char *member : {"checkdate", "checkname", "checkpeople", "frmno", "id"}) {
        EXPECT_TRUE(list["checkitems"][0][member].is_string()) << member;
    }
    const auto otherDept = data(
        "/notes/notestodayqzDeptCheck",
        location("vw-ByTodayCheckByQzdeptForApp", {{"key", "KS-A02"}, {"qzDept", kMillDept}}), token);
    // The same project queried under another department lists nothing.
    EXPECT_EQ(otherDept["checkitems"], json::array());

    const auto detail = checkByNumber(token, frmno);
    ASSERT_EQ(codeOf(detail), 1) << detail.dump();
    EXPECT_EQ(detail["rowcount"], "4") << "rowcount travels as text in this reply";
    EXPECT_EQ(detail["frmno"], frmno);
    // The detail joins openimageurl and image with "----", place photo first.
    EXPECT_EQ(detail["image"], placeUrl + "----" + itemUrl);
    ASSERT_EQ(detail["checkitems"].size(), 4u);
    EXPECT_EQ(detail["checkitems"][1]["isapprove"], "1");
    EXPECT_EQ(detail["checkitems"][1]["distription"], "限速标志 不合格\n已通知整改");
    EXPECT_EQ(detail["checkitems"][0]["isapprove"], "0");
    // The item whose yhtypes was sent as null comes back without that member at all.
    EXPECT_FALSE(detail["checkitems"][3].contains("yhtypes"));

    // The fetch path keeps everything from "/files/" on, dropping the scheme, host and port.
    const auto photo = server->fetch(itemUrl.substr(itemUrl.find("/files/")));
    EXPECT_EQ(photo.first, 200);
    EXPECT_EQ(photo.second, item);
}

TEST_F(DemoServerTest, StoresAHazardReport)
{
    const std::string token = tokenFor("wangfang");
    // Counted before the hazard so the test can show that exactly one row is added.
    const long long before = server->countRows("checks");
    // Two photo addresses joined with "----" make up the hazard's image field.
    const std::string photos = uploadPhoto(jpeg(100)) + "----" + uploadPhoto(jpeg(200));
    const auto reply = data("/notes/notescreateDanger", hazardRecord(photos), token);
    ASSERT_EQ(codeOf(reply), 1) << reply.dump();
    EXPECT_EQ(msgOf(reply), "提交成功");
    const std::string frmno = reply.value("frmno", std::string());
    // Hazard numbers start with YH, in the same shape as inspection numbers.
    EXPECT_TRUE(std::regex_match(frmno, std::regex("YH[0-9]{8}-[0-9]{4}"))) << frmno;
    EXPECT_EQ(server->countRows("checks"), before + 1);

    const auto detail = checkByNumber(token, frmno);
    ASSERT_EQ(codeOf(detail), 1);
    EXPECT_EQ(detail["image"], photos);
    ASSERT_EQ(detail["checkitems"].size(), 1u);
    EXPECT_EQ(detail["checkitems"][0]["distription"], "皮带廊道积水");
}

TEST_F(DemoServerTest, ServesTheSeededDemoData)
{
    // The version number given on the command line comes back in the version reply below.
    start({"--version-number", "2"});
    const std::string mine = tokenFor("liming");
    const std::string mill = tokenFor("wangfang");
    const auto today = [&](const std::string &token, const std::string &dept) {
        return data("/notes/notestodayqzDeptKs", location("vw-ProjectByQzdept", {{"qzDept", dept}}), token);
    };
    const auto mineList = today(mine, kMineDept);
    ASSERT_EQ(codeOf(mineList), 1);
    // This path uses the lowercase dbvw member name.
    EXPECT_TRUE(mineList.contains("dbvw") && !mineList.contains("dbVw"));
    // The seeded mine department has four projects, and KS-A01 comes first.
    ASSERT_EQ(mineList["checkitems"].size(), 4u);
    EXPECT_EQ(mineList["checkitems"][0]["key"], "KS-A01");
    EXPECT_EQ(today(mill, kMillDept)["checkitems"][0]["key"], "XK-B01");
    // "/" splits into two empty halves and matches no department, giving an empty list rather than
    // a refusal.
    EXPECT_EQ(today(mine, "/")["checkitems"], json::array());

    const auto items = data("/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", "XK-B01"}}), mill);
    ASSERT_EQ(codeOf(items), 1);
    // Here rowcount is an integer equal to the number of items, unlike the text "4" in a check's
    // detail.
    EXPECT_TRUE(items["rowcount"].is_number_integer());
    EXPECT_EQ(items["rowcount"], items["checkitems"].size());
    for (const char *member : {"key", "checkname", "checkdept", "checkpl", "yhfrom"}) {
        EXPECT_TRUE(items[member].is_string()) << member;
    }
    EXPECT_EQ(msgOf(data("/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", "NOPE"}}), mill)),
              "未找到该检查项目");

    // The seeded checks of XK-B01, latest first: it has judged items and photographs that can be
    // fetched.
    const auto checks = data("/notes/notestodayqzDeptCheck",
                             location("vw-ByTodayCheckByQzdeptForApp", {{"key", "XK-B01"}, {"qzDept", kMillDept}}),
                             mill);
    // XK-B01 has exactly two seeded checks.
    ASSERT_EQ(checks["checkitems"].size(), 2u);
    // checkdate values are compared as strings, so their format must sort in time order for
    // latest-first to hold.
    EXPECT_GT(checks["checkitems"][0]["checkdate"].get<std::string>(),
              checks["checkitems"][1]["checkdate"].get<std::string>());
    const auto detail = checkByNumber(mill, checks["checkitems"][0]["frmno"]);
    ASSERT_EQ(codeOf(detail), 1);
    EXPECT_EQ(detail["checkitems"][0]["isapprove"], "1");
    const std::string images = detail["image"];
    // Photo addresses point at localhost on the file port.
    const std::string prefix = "http://localhost:" + std::to_string(server->filePort()) + "/files/";
    ASSERT_EQ(images.rfind(prefix, 0), 0u) << images;
    const auto photo = server->fetch(images.substr(images.find("/files/"), images.find("----") - images.find("/files/")));
    EXPECT_EQ(photo.first, 200);
    // Only the first four bytes are compared, enough to tell the seeded photo's format.
    EXPECT_EQ(photo.second.substr(0, 4), "\x89PNG");

    const auto places = data("/notes/notesStandardPlace", location("vw-StandardPlace"), mine);
    // Eight standard places are seeded; this reply uses dbVw.
    EXPECT_EQ(places["checkitems"].size(), 8u);
    EXPECT_TRUE(places.contains("dbVw"));

    const auto version = server->postForm("/notes/QueryVersion2", deviceForm({{"edition", "ios"}}));
    ASSERT_EQ(codeOf(version), 1);
    EXPECT_EQ(version["version"]["v_number"], 2);
    EXPECT_TRUE(version["version"]["v_meno"].is_string());
    EXPECT_EQ(version["version"]["v_address"].get<std::string>().rfind("http://", 0), 0u);
    EXPECT_EQ(server->fetch("/downloads/index.html").first, 200);

    // At start the server writes a QR image for each seeded project and one for the announcement
    // into the data directory.
    for (const char *file : {"KS-A01.png", "KS-A02.png", "XK-B01.png", "XK-B02.png", "announcement.png"}) {
        EXPECT_TRUE(std::filesystem::exists(server->dataDir() / "qr" / file)) << file;
    }
    const auto notice = server->fetch("/announcements/notice.html");
    EXPECT_EQ(notice.first, 200);
    // The announcement page holds the word for notice, showing it was served with its text.
    EXPECT_NE(notice.second.find("公告"), std::string::npos);
}

TEST_F(DemoServerTest, AcceptsEitherBodyEncodingOnEveryPath)
{
    // A JSON body is accepted on a sign-in path.
    const auto jsonSignIn =
        server->postJson("/notes/NotesLogin", withDevice(json{{"mobile", "liming"}, {"password", kPassword}}));
    ASSERT_EQ(codeOf(jsonSignIn), 1);
    const std::string token = jsonSignIn["userinfo"]["token"];
    std::map<std::string, std::string> form = {
        {"db", kDatabase}, {"db_vw", "vw-StandardPlace"}, {"server", "notes.test"}};
    // A form body is accepted on a data path; the token travels as a form field.
    EXPECT_EQ(codeOf(server->postForm("/notes/notesStandardPlace", deviceForm(form, token))), 1);
    // JSON text under a text/plain content type is still parsed.
    EXPECT_EQ(codeOf(server->postRaw("/notes/QueryVersion2", R"({"edition":"ios"})", "text/plain")), 1);
    // Form text with no content type is also parsed.
    EXPECT_EQ(codeOf(server->postRaw("/notes/QueryVersion2", "edition=ios", "")), 1);
    // No device fields are sent here. The unknown edition gets its own msg rather than a parse
    // refusal.
    EXPECT_EQ(msgOf(server->postForm("/notes/QueryVersion2", {{"edition", "symbian"}})), "没有该版本信息");
}

// ---- hostile and broken input ----

TEST_F(DemoServerTest, RefusesMalformedBodies)
{
    const std::string token = tokenFor("liming");
    // Two hundred unclosed brackets: the body is both too deep and unterminated.
    std::string deep(200, '[');
    // The token is valid, so this case is refused for its 2 MiB string and not for authentication.
    const std::string huge = json{{"token", token}, {"x", std::string(2 * 1024 * 1024, 'a')}}.dump();
    struct Case {
        const char *path;
        std::string body;
        const char *type;
    };
    // Each body fails the parser or the form decoder. None may be stored or answered with code 1.
    const Case cases[] = {
        {"/notes/notescreate", "{", "application/json"},
        {"/notes/notescreate", "[1,2]", "application/json"},
        {"/notes/notescreate", "\"text\"", "application/json"},
        {"/notes/notescreate", "{\"a\":" + deep + "}", "application/json"},
        {"/notes/notescreate", "{\"token\":\"\xFF\xFE\"}", "application/json"},
        {"/notes/notescreate", huge, "application/json"},
        {"/notes/MobileLogin", "mobile=%E4%B8&password=x", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "mobile=%zz&password=x", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "mobile=1&mobile=2&password=x", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "mobile", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "mobile=13800000001&password=demo1234%", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "mobile=13800000001%00&password=demo1234", "application/x-www-form-urlencoded"},
        {"/notes/MobileLogin", "", "application/x-www-form-urlencoded"},
    };
    // Every case must leave the checks table unchanged.
    const long long before = server->countRows("checks");
    for (const auto &c : cases) {
        const auto reply = server->postRaw(c.path, c.body, c.type);
        EXPECT_NE(codeOf(reply), 1) << c.path << " " << c.body.substr(0, 60);
        EXPECT_NE(msgOf(reply), "<no msg>") << c.path << " " << c.body.substr(0, 60);
    }
    EXPECT_EQ(server->countRows("checks"), before);
    // The only session is the one tokenFor created; no malformed sign-in added another.
    EXPECT_EQ(server->countRows("sessions"), 1);
}

TEST_F(DemoServerTest, RefusesWronglyTypedOrInconsistentRecordsAndStoresNothing)
{
    const std::string token = tokenFor("liming");
    const std::string url = uploadPhoto(jpeg(100));
    const json good = inspectionRecord(token, "KS-A01", url, "");
    const json goodHazard = hazardRecord(url);
    struct Case {
        const char *path;
        json record;
    };
    // Applies one change to a copy of the record. A discarded value erases the member the pointer
    // names from its parent. For example, (P("/checkitems/0/id"), removed) drops the first item's
    // id, while any other value is written at the pointer.
    const auto edit = [](json record, const json::json_pointer &where, json value) {
        if (value.is_discarded()) {
            record.at(where.parent_pointer()).erase(where.back());
        } else {
            record[where] = std::move(value);
        }
        return record;
    };
    using P = json::json_pointer;
    // The discarded value serves only as the "remove this member" marker for edit.
    const json removed(json::value_t::discarded);
    // Each case changes one thing in an otherwise valid record. The refusal cover wrong types,
    // empty values, unknown ids or keys, duplicate items, mismatched counts, a foreign database,
    // an address that is not an upload, and a 5000-character username.
    const std::vector<Case> cases = {
        {"/notes/notescreate", edit(good, P("/rowcount"), "3")},
        {"/notes/notescreate", edit(good, P("/rowcount"), 1.5)},
        {"/notes/notescreate", edit(good, P("/rowcount"), -1)},
        {"/notes/notescreate", edit(good, P("/checkitems"), json::object())},
        {"/notes/notescreate", edit(good, P("/checkitems/0"), "item")},
        {"/notes/notescreate", edit(good, P("/checkitems/0/isapprove"), 0)},
        {"/notes/notescreate", edit(good, P("/checkitems/0/isapprove"), "")},
        {"/notes/notescreate", edit(good, P("/checkitems/0/id"), "99")},
        {"/notes/notescreate", edit(good, P("/checkitems/1/id"), "1")},
        {"/notes/notescreate", edit(good, P("/checkitems/0/id"), removed)},
        {"/notes/notescreate", edit(good, P("/checkitems/0/distription"), json::array())},
        {"/notes/notescreate", edit(good, P("/openimageurl"), 5)},
        {"/notes/notescreate", edit(good, P("/openimageurl"), "")},
        {"/notes/notescreate", edit(good, P("/openimageurl"), "file:///etc/passwd")},
        {"/notes/notescreate", edit(good, P("/key"), removed)},
        {"/notes/notescreate", edit(good, P("/key"), "NOPE")},
        {"/notes/notescreate", edit(good, P("/db"), "other.nsf")},
        {"/notes/notescreate", edit(good, P("/allapprove"), "2")},
        {"/notes/notescreate", edit(edit(good, P("/checkitems/0/isapprove"), "1"), P("/image"), url)}, // allapprove "1"
        {"/notes/notescreate", edit(good, P("/username"), std::string(5000, 'u'))},
        {"/notes/notescreateDanger", edit(goodHazard, P("/rowcount"), 1)},
        {"/notes/notescreateDanger", edit(goodHazard, P("/checkitems/1"), goodHazard["checkitems"][0])},
        {"/notes/notescreateDanger", edit(goodHazard, P("/checkitems"), json::array())},
        {"/notes/notescreateDanger", edit(goodHazard, P("/checkitems/0/yhlevel"), removed)},
        {"/notes/notescreateDanger", edit(goodHazard, P("/checkitems/0/yhtypes"), "不存在的类型")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/place"), "月球")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/place"), "")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/yhfrom"), "")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/weather"), "雾")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/image"), "")},
        {"/notes/notescreateDanger", edit(goodHazard, P("/checkitems/0/projectitem"), "")},
    };
    // Both tables are counted so that a half-stored record, with a check row but no items or the
    // reverse, would also be caught.
    const long long checks = server->countRows("checks");
    const long long items = server->countRows("check_items");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto reply = data(cases[i].path, cases[i].record, token);
        EXPECT_NE(codeOf(reply), 1) << "case " << i << ": " << reply.dump();
        EXPECT_NE(msgOf(reply), "<no msg>") << "case " << i;
    }
    EXPECT_EQ(server->countRows("checks"), checks);
    EXPECT_EQ(server->countRows("check_items"), items);

    // The unedited records are accepted, so each refusal above was about its one change.
    EXPECT_EQ(codeOf(data("/notes/notescreate", good, token)), 1);
    EXPECT_EQ(codeOf(data("/notes/notescreateDanger", goodHazard, token)), 1);

    // Wrongly typed or missing sign-in fields get code 2, not the code 0 of a wrong password: a
    // number as mobile, an array as password, or no mobile at all.
    for (const json &signIn : {json{{"mobile", 13800000001LL}, {"password", kPassword}},
                               json{{"mobile", "liming"}, {"password", json::array({kPassword})}},
                               json{{"password", kPassword}}}) {
        EXPECT_EQ(codeOf(server->postJson("/notes/NotesLogin", withDevice(signIn))), 2) << signIn.dump();
    }
}

TEST_F(DemoServerTest, TreatsSqlMetacharactersAsPlainText)
{
    // The string holds quotes, a statement separator, a comment marker, LIKE wildcards and a
    // backslash, so any of them reaching a query unescaped would change its result.
    const std::string evil = "x'); DROP TABLE checks; -- \" OR 1=1 %_ \\";
    const std::string token = tokenFor("liming");

    for (const char *path : {"/notes/MobileLogin", "/notes/NotesLogin"}) {
        // Both sign-in paths treat the string as an ordinary wrong account or password.
        EXPECT_EQ(codeOf(server->postForm(path, deviceForm({{"mobile", evil}, {"password", kPassword}}))), 0);
        EXPECT_EQ(codeOf(server->postForm(path, deviceForm({{"mobile", "liming' --"}, {"password", evil}}))), 0);
    }
    EXPECT_EQ(codeOf(data("/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", evil}}), token)), 0);
    EXPECT_EQ(codeOf(checkByNumber(token, evil)), 0);
    // The string as a department matches nothing, giving an empty list.
    EXPECT_EQ(data("/notes/notestodayqzDeptKs", location("vw-ProjectByQzdept", {{"qzDept", evil}}), token)["checkitems"],
              json::array());
    EXPECT_NE(codeOf(server->postForm("/notes/NotesForgetPassword",
                                      deviceForm({{"code", "123456"}, {"mobile", evil}, {"repassword", evil}}))),
              1);

    const std::string url = uploadPhoto(jpeg(100));
    const json record = inspectionRecord(token, "KS-A01", url, "");
    // Free text is stored as sent and comes back unchanged.
    for (const char *field : {"/checkdept", "/checkname", "/checkpl", "/ou1", "/ou2", "/place", "/username", "/weather",
                              "/yhfrom", "/server", "/checkitems/0/projectitem", "/checkitems/0/yhlevel",
                              "/checkitems/0/yhtype", "/checkitems/0/yhtypes", "/checkitems/0/distription"}) {
        json edited = record;
        // The pointer writes the string into one field of a copy, so each submission differs from
        // the valid record in that field only.
        edited[json::json_pointer(field)] = evil;
        const auto reply = data("/notes/notescreate", edited, token);
        ASSERT_EQ(codeOf(reply), 1) << field << ": " << reply.dump();
        const auto detail = checkByNumber(token, reply["frmno"]);
        ASSERT_EQ(codeOf(detail), 1);
        const std::string dumped = detail.dump();
        // Only item fields are searched for in the detail. json(evil).dump() gives the quoted,
        // escaped form the string has inside the dumped reply.
        if (std::string(field).starts_with("/checkitems")) {
            EXPECT_NE(dumped.find(json(evil).dump()), std::string::npos) << field << ": " << dumped;
        }
        // The checking department is the account's, whatever the body says.
        EXPECT_EQ(detail["checkdept"], kMineDept) << field;
    }
    // Fields with a fixed meaning refuse it.
    const long long before = server->countRows("checks");
    // These fields must hold a known database, an existing key, "0" or "1", upload addresses or
    // existing ids, so the string is refused in each.
    for (const char *field : {"/db", "/key", "/allapprove", "/openimageurl", "/image", "/checkitems/0/id",
                              "/checkitems/0/isapprove"}) {
        json edited = record;
        edited[json::json_pointer(field)] = evil;
        EXPECT_NE(codeOf(data("/notes/notescreate", edited, token)), 1) << field;
    }
    EXPECT_EQ(server->countRows("checks"), before);

    const json hazard = hazardRecord(url);
    // These hazard fields accept free text, and each submission stores a hazard.
    for (const char *field : {"/ou1", "/ou2", "/checkdept", "/checkname", "/username", "/server",
                              "/checkitems/0/projectitem", "/checkitems/0/distription"}) {
        json edited = hazard;
        edited[json::json_pointer(field)] = evil;
        EXPECT_EQ(codeOf(data("/notes/notescreateDanger", edited, token)), 1) << field;
    }
    const long long withHazards = server->countRows("checks");
    // The rest of the hazard fields must come from fixed sets or have fixed forms, so every one of
    // them refuses the string.
    for (const char *field : {"/db", "/place", "/yhfrom", "/weather", "/rowcount", "/allapprove", "/image",
                              "/openimageurl", "/checkitems/0/id", "/checkitems/0/isapprove", "/checkitems/0/yhlevel",
                              "/checkitems/0/yhtype", "/checkitems/0/yhtypes"}) {
        json edited = hazard;
        edited[json::json_pointer(field)] = evil;
        EXPECT_NE(codeOf(data("/notes/notescreateDanger", edited, token)), 1) << field;
    }
    EXPECT_EQ(server->countRows("checks"), withHazards);

    // Account paths: every text field in turn.
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> accountCalls = {
        {"/notes/NotesTellNo", {{"code", "123456"}, {"username", "zhaolei"}, {"password", kPassword}, {"mobile", "13900000001"}}},
        {"/notes/NotesChangePassword",
         {{"code", "123456"}, {"mobile", "13800000001"}, {"name", "liming"}, {"repassword", "long-enough"}}},
        {"/notes/verifyRegistCode", {{"mobile", "13900000001"}}},
        {"/notes/QueryVersion2", {{"edition", "ios"}}},
    };
    // Each field is replaced in turn while the others keep their values. None of the calls may
    // succeed.
    for (const auto &[path, params] : accountCalls) {
        for (const auto &[key, value] : params) {
            auto edited = params;
            edited[key] = evil;
            EXPECT_NE(codeOf(server->postForm(path, deviceForm(edited))), 1) << path << " " << key;
        }
    }
    // Four accounts remain, and two of them still sign in with their passwords.
    EXPECT_EQ(server->countRows("accounts"), 4);
    EXPECT_TRUE(server->signIn("wangfang", kPassword).is_object());
    EXPECT_TRUE(server->signIn("liming", kPassword).is_object());
}

TEST_F(DemoServerTest, RefusesBadUploadsAndStoresNothing)
{
    // Counted before the cases; no refused upload may add a stored file.
    const std::size_t before = server->storedFileCount();
    struct Case {
        const char *what;
        std::vector<ServerProcess::Part> parts;
    };
    // The cases are: an empty file name making the part a plain field, a wrong field name, extra
    // parts, names that try to escape the store, content that only starts like a JPEG or is cut
    // short, an empty file, and one byte over 32 MiB.
    const std::vector<Case> cases = {
        {"a plain field, no file", {{"file", "", jpeg(10)}}},
        {"another field name", {{"image", "image.png", jpeg(10)}}},
        {"two files", {{"file", "a.png", jpeg(10)}, {"file", "b.png", jpeg(10)}}},
        {"a file and a field", {{"file", "image.png", jpeg(10)}, {"token", "", "x"}}},
        {"path traversal", {{"file", "../../../../tmp/evil.jpg", jpeg(10)}}},
        {"backslash traversal", {{"file", "..\\..\\evil.jpg", jpeg(10)}}},
        {"absolute path", {{"file", "/tmp/evil.jpg", jpeg(10)}}},
        {"not a JPEG", {{"file", "image.png", "\x89PNG\r\n\x1a\n-not-a-jpeg"}}},
        {"only a JPEG's first bytes", {{"file", "image.png", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(500, 'x')}}},
        {"a JPEG cut short", {{"file", "image.png", jpeg(0).substr(0, jpeg(0).size() / 2)}}},
        {"empty file", {{"file", "image.png", ""}}},
        {"over the size limit", {{"file", "image.png", jpeg(32 * 1024 * 1024 + 1)}}},
    };
    for (const auto &c : cases) {
        const auto reply = server->upload(c.parts);
        // Every refusal is a JSON object with success false, a string msg and no httpUrl.
        ASSERT_TRUE(reply.is_object()) << c.what;
        // The default is true, so a reply missing "success" also fails.
        EXPECT_EQ(reply.value("success", true), false) << c.what << ": " << reply.dump();
        EXPECT_TRUE(reply.contains("msg") && reply["msg"].is_string()) << c.what;
        EXPECT_FALSE(reply.contains("httpUrl")) << c.what;
    }
    {
        // A direct client is used because the upload helper always sends multipart.
        httplib::SSLClient cli("localhost", server->port());
        cli.set_ca_cert_path(server->caFile().c_str());
        const auto notMultipart = cli.Post("/scfastdfs/fastdfs/upload/file/sample", "file=x", "application/x-www-form-urlencoded");
        ASSERT_TRUE(notMultipart);
        EXPECT_EQ(json::parse(notMultipart->body, nullptr, false).value("success", true), false);
    }
    EXPECT_EQ(server->storedFileCount(), before);
    // The traversal names left no file in the data directory.
    EXPECT_FALSE(std::filesystem::exists(server->dataDir() / "evil.jpg"));

    // A good upload is stored under a name of the server's choosing.
    const std::string content = jpeg(500);
    const auto reply = server->upload({{"file", "image.png", content}});
    ASSERT_EQ(reply.value("success", false), true) << reply.dump();
    const std::string httpUrl = reply["httpUrl"];
    const std::string prefix = "localhost:" + std::to_string(server->filePort()) + "/files/";
    ASSERT_EQ(httpUrl.rfind(prefix, 0), 0u) << httpUrl;
    // Stored names are 32 lowercase hex digits plus .jpg, whatever name the client gave.
    EXPECT_TRUE(std::regex_match(httpUrl.substr(prefix.size()), std::regex("[0-9a-f]{32}\\.jpg"))) << httpUrl;
    EXPECT_EQ(server->storedFileCount(), before + 1);
    // The fetch path starts at the first '/', after "localhost:<port>".
    EXPECT_EQ(server->fetch(httpUrl.substr(httpUrl.find('/'))).second, content);
}

TEST_F(DemoServerTest, RefusesBodiesWithoutALength)
{
    const std::size_t before = server->storedFileCount();
    // A content provider with no length makes the library send the body chunked, without
    // Content-Length.
    httplib::SSLClient cli("localhost", server->port());
    cli.set_ca_cert_path(server->caFile().c_str());
    const auto result = cli.Post(
        "/scfastdfs/fastdfs/upload/file/sample",
        [](size_t, httplib::DataSink &sink) {
            const std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n\r\n"
                                     "\xFF\xD8\xFF\xE0xxxx\r\n--b--\r\n";
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        },
        "multipart/form-data; boundary=b");
    // The refusal may arrive, or the connection may drop while the body is still going out;
    // either way nothing is stored and the server goes on serving (checked in TearDown).
    if (result) {
        // When the reply arrives it is 411 with a JSON body saying success false.
        EXPECT_EQ(result->status, 411);
        EXPECT_EQ(json::parse(result->body, nullptr, false).value("success", true), false);
    }
    EXPECT_EQ(server->storedFileCount(), before);
}

TEST_F(DemoServerTest, FilePortServesOnlyStoredFiles)
{
    // Plain and percent-encoded parent steps, the directory itself, and files beside the store in
    // the data directory must all be refused.
    for (const char *path : {"/files/../veltrane-demo.sqlite", "/files/..%2Fveltrane-demo.sqlite",
                             "/files/%2e%2e%2ftls%2fca-key.pem", "/../tls/ca-key.pem", "/files/", "/tls/ca-key.pem",
                             "/files/server.json", "/veltrane-demo.sqlite"}) {
        const auto [status, body] = server->fetch(path);
        EXPECT_NE(status, 200) << path;
        // Even a non-200 body must not carry key or database content.
        EXPECT_EQ(body.find("PRIVATE KEY"), std::string::npos) << path;
        EXPECT_EQ(body.find("SQLite format"), std::string::npos) << path;
    }
}

TEST_F(DemoServerTest, ASecondServerCannotTakeAPortInUse)
{
    // The second server is started on the first one's service port, so binding fails.
    ServerProcess second({"--port", std::to_string(server->port())});
    EXPECT_FALSE(second.running());
    // The failure is reported in the startup error rather than by a running process.
    EXPECT_NE(second.startupError().find("cannot listen"), std::string::npos) << second.startupError();
}

TEST_F(DemoServerTest, KeepsPrivateKeysPrivateAndCleansUpOnStop)
{
    const auto tls = server->dataDir() / "tls";
    for (const char *key : {"ca-key.pem", "server-key.pem"}) {
        // Neither private key may grant any permission to the group or to others.
        const auto perms = std::filesystem::status(tls / key).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << key;
    }
    std::ifstream in(server->caFile());
    const std::string ca((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The CA the test client trusts is the one in the data directory's tls folder.
    EXPECT_EQ(server->caFile(), (tls / "ca.pem").string());
    EXPECT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(server->stop(), 0);
    // Any reply or exit status other than 0 also leaves server.json behind, so this is checked
    // only after a clean stop.
    EXPECT_FALSE(std::filesystem::exists(server->dataDir() / "server.json")) << "removed on a clean stop";
}

// ---- abuse ----

int statusOf(const std::string &reply)
{
    // The ^ anchor takes only the first status line. For example, "HTTP/1.1 411 Length
    // Required\r\n…" gives 411, and a reply that does not begin with a status line gives 0.
    std::smatch match;
    return std::regex_search(reply, match, std::regex("^HTTP/1\\.[01] ([0-9]{3}) ")) ? std::stoi(match[1]) : 0;
}

// One connection carries request after request, each answer framed by its length, until the
// client asks to close; requests sent back to back are answered in turn.
TEST_F(DemoServerTest, KeepsConnectionsForFurtherRequests)
{
    const std::string form = "PhoneAppType=ios&edition=ios";
    // The head ends without its blank line. Each case adds either "\r\n" or a Connection: close
    // line before it.
    const std::string query = "POST /VeltraneServer/notes/QueryVersion2 HTTP/1.1\r\nHost: localhost\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                              + std::to_string(form.size()) + "\r\n";
    const std::string fileGet = "GET /files/none.jpg HTTP/1.1\r\nHost: localhost\r\n";
    const struct {
        const char *what;
        bool servicePort;
        std::string first;
        std::string last; // asks to close
        int status;
    } cases[] = {
        {"service requests over TLS", true, query + "\r\n" + form, query + "Connection: close\r\n\r\n" + form, 200},
        {"file requests", false, fileGet + "\r\n", fileGet + "Connection: close\r\n\r\n", 404},
    };
    for (const auto &c : cases) {
        // exchange() returns once the server closes: only after the last request's answer.
        const std::string reply = server->exchange(c.servicePort, c.first + c.first + c.last);
        std::vector<std::string> answers;
        // The reply is split at each status line; the last piece runs to the end, because substr
        // clamps npos.
        for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) {
            answers.push_back(reply.substr(at, reply.find("HTTP/1.1 ", at + 1) - at));
        }
        ASSERT_EQ(answers.size(), 3u) << c.what << "\n" << reply.substr(0, 2000);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(statusOf(answers[i]), c.status) << c.what << " " << i;
            // Only the third answer may carry Connection: close.
            EXPECT_EQ(answers[i].find("Connection: close") != std::string::npos, i == 2) << c.what << " " << i;
            // Every answer is framed by Content-Length rather than by closing.
            EXPECT_NE(answers[i].find("Content-Length: "), std::string::npos) << c.what << " " << i;
            if (c.servicePort) {
                // Each service answer holds code 1, so all three requests were really served.
                EXPECT_NE(answers[i].find("\"code\":1"), std::string::npos) << answers[i];
            }
        }
    }
}

TEST_F(DemoServerTest, RefusesAbusiveRequestShapesBeforeReadingTheirBodies)
{
    const std::string login = "POST /VeltraneServer/notes/MobileLogin HTTP/1.1\r\nHost: localhost\r\n";
    const std::string upload = "POST /scfastdfs/fastdfs/upload/file/sample HTTP/1.1\r\nHost: localhost\r\n";
    const std::string fileGet = "GET /files/x HTTP/1.1\r\nHost: localhost\r\n";
    std::string headerFlood;
    // Ten thousand short header lines, far more than any client sends.
    for (int i = 0; i < 10000; ++i) headerFlood += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    // A single header line of 10 KiB.
    const std::string longLine = "X-Long: " + std::string(10 * 1024, 'a') + "\r\n";
    // A complete chunked body; a chunked body is refused with 411 like one without a length.
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n";
    const struct {
        const char *what;
        bool servicePort;
        std::string request;
        int status;
    } cases[] = {
        {"a body without a length", true, login + "\r\nmobile=1&password=2", 411},
        {"an upload without a length", true, upload + "Content-Type: multipart/form-data; boundary=b\r\n\r\n--b--\r\n", 411},
        {"a chunked body", true, login + chunked, 411},
        {"a chunked body on the file port", false, "POST /files/x HTTP/1.1\r\nHost: localhost\r\n" + chunked, 411},
        {"a body without a length on the file port", false, "POST / HTTP/1.1\r\nHost: localhost\r\n\r\nxxxx", 411},
        {"a service request over its size", true, login + "Content-Length: 2097152\r\n\r\n", 413},
        {"an upload over its size", true, upload + "Content-Length: 40000000\r\n\r\n", 413},
        {"a body on the file port", false, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000000\r\n\r\n", 413},
        {"a flood of header lines", true, login + headerFlood + "Content-Length: 0\r\n\r\n", 431},
        {"a flood of header lines on the file port", false, fileGet + headerFlood + "\r\n", 431},
        {"one header line too long", false, fileGet + longLine + "\r\n", 431},
        {"a request line too long", false, "GET /files/" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"two lengths", true, login + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"a folded header line", false, fileGet + "X-A: 1\r\n continued\r\n\r\n", 400},
        {"not HTTP/1", false, "GET / HTTP/2.0\r\n\r\n", 505},
    };
    // Each case checks the status and the closing of the connection. A normal request then proves
    // the server still serves.
    for (const auto &c : cases) {
        const std::string reply = server->exchange(c.servicePort, c.request);
        EXPECT_EQ(statusOf(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
        const auto probe = server->postForm("/notes/QueryVersion2", deviceForm({{"edition", "ios"}}));
        ASSERT_EQ(codeOf(probe), 1) << "after " << c.what;
    }
    // The service's refusals are still replies the client can read.
    const std::string reply = server->exchange(true, login + "\r\nmobile=1");
    // The body after the blank line is JSON with code 2, the code for wrongly shaped input.
    EXPECT_EQ(json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false).value("code", -1), 2) << reply;
    // None of the refused sign-ins created a session.
    EXPECT_EQ(server->countRows("sessions"), 0);
}

TEST_F(DemoServerTest, AnswersWhileSlowPeersHoldConnections)
{
    // Sixty-four peers that never finish: TLS handshakes that never start or stop halfway,
    // and request heads that stop after a line, on both ports.
    const std::string partialHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    std::vector<int> slow;
    // Four kinds of stalled peer, sixteen of each: silent TLS, partial TLS, half a file request
    // head, and a file body one byte into a hundred.
    for (int i = 0; i < 16; ++i) {
        slow.push_back(server->openSilent(true));
        slow.push_back(server->openSilent(true, partialHello));
        slow.push_back(server->openSilent(false, "GET / HTTP/1.1\r\n"));
        slow.push_back(server->openSilent(false, "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nx"));
    }
    // openSilent returns -1 when it cannot connect, so every slow peer is confirmed connected.
    EXPECT_EQ(std::count(slow.begin(), slow.end(), -1), 0);
    // The bound only catches a stall: slow peers held every worker for good before.
    httplib::SSLClient cli("localhost", server->port());
    cli.set_ca_cert_path(server->caFile().c_str());
    // Five-second limits turn a stall into a failed request instead of a hung test.
    cli.set_connection_timeout(5, 0);
    cli.set_read_timeout(5, 0);
    const auto reply = cli.Post("/VeltraneServer/notes/QueryVersion2", "edition=ios", "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(json::parse(reply->body, nullptr, false).value("code", -1), 1);
    // The file port is plain HTTP, so an ordinary client is used.
    httplib::Client files("127.0.0.1", server->filePort());
    files.set_connection_timeout(5, 0);
    files.set_read_timeout(5, 0);
    const auto page = files.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The slow peers are closed only after both answers arrived.
    for (const int fd : slow) close(fd);
}

TEST_F(DemoServerTest, LimitsPasswordGuessing)
{
    // Five wrong guesses on one account.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(msgOf(server->postForm("/notes/NotesLogin", deviceForm({{"mobile", "wangfang"}, {"password", "guess"}}))),
                  "用户名或密码错误");
    }
    // After those guesses even the right password is refused with the wait message.
    const auto locked = server->postForm("/notes/NotesLogin", deviceForm({{"mobile", "wangfang"}, {"password", kPassword}}));
    EXPECT_EQ(codeOf(locked), 0);
    EXPECT_EQ(msgOf(locked), "密码错误次数过多，请30秒后再试");
    // The limit applies to the account, not to the client address.
    EXPECT_TRUE(server->signIn("liming", kPassword).is_object()) << "another account from the same address";
}

TEST_F(DemoServerTest, GivesEachAccountOnlyItsOwnDepartmentsData)
{
    const std::string mine = tokenFor("liming");
    const std::string mill = tokenFor("wangfang");
    const auto millChecks = data("/notes/notestodayqzDeptCheck",
                                 location("vw-ByTodayCheckByQzdeptForApp", {{"key", "XK-B01"}, {"qzDept", kMillDept}}), mill);
    ASSERT_FALSE(millChecks["checkitems"].empty());
    // A number of a check belonging to the mill department, read with the mill token.
    const std::string millCheck = millChecks["checkitems"][0]["frmno"];

    // A hazard sent by liming in the mill's name is still liming's, of liming's department.
    const std::string photo = uploadPhoto(jpeg(100));
    // The hazard body names the mill department, but the mine token submits it.
    const auto hazard = data("/notes/notescreateDanger", hazardRecord(photo), mine);
    ASSERT_EQ(codeOf(hazard), 1) << hazard.dump();
    const std::string hazardNumber = hazard["frmno"];
    // The submitting account can read its own hazard back.
    EXPECT_EQ(codeOf(checkByNumber(mine, hazardNumber)), 1);

    const long long checksBefore = server->countRows("checks");
    // The record is built with the mill token for a mill project, then submitted below with the
    // mine token.
    json millRecord = inspectionRecord(mill, "XK-B02", photo, "");
    const struct {
        const char *what;
        std::string path;
        json params;
        // An empty refusal means the reply must be code 1 with an empty checkitems list.
        std::string refusal; // empty: an empty list
    } cases[] = {
        {"another department's list", "/notes/notestodayqzDeptKs", location("vw-ProjectByQzdept", {{"qzDept", kMillDept}}), ""},
        {"another department's check records", "/notes/notestodayqzDeptCheck",
         location("vw-ByTodayCheckByQzdeptForApp", {{"key", "XK-B01"}, {"qzDept", kMillDept}}), ""},
        {"its records under one's own department", "/notes/notestodayqzDeptCheck",
         location("vw-ByTodayCheckByQzdeptForApp", {{"key", "XK-B01"}, {"qzDept", kMineDept}}), ""},
        {"another department's check number", "/notes/notestodayCheckNo",
         location("vw-ByTodayCheckByNo", {{"frmno", millCheck}}), "未找到该检查单"},
        {"another department's inspection", "/notes/notesreceiveKs", location("vw-ProjectByKey", {{"key", "XK-B01"}}),
         "未找到该检查项目"},
        {"a check of another department's inspection", "/notes/notescreate", millRecord, "未找到该检查项目"},
    };
    for (const auto &c : cases) {
        const auto reply = data(c.path, c.params, mine);
        if (c.refusal.empty()) {
            EXPECT_EQ(codeOf(reply), 1) << c.what;
            EXPECT_EQ(reply["checkitems"], json::array()) << c.what;
        } else {
            EXPECT_EQ(codeOf(reply), 0) << c.what;
            EXPECT_EQ(msgOf(reply), c.refusal) << c.what;
        }
    }
    // The cross-department submission stored nothing.
    EXPECT_EQ(server->countRows("checks"), checksBefore);
    // The mill account cannot see the hazard, so it was filed under the submitter's department.
    EXPECT_EQ(msgOf(checkByNumber(mill, hazardNumber)), "未找到该检查单");
    // The mill account still reads its own check.
    EXPECT_EQ(codeOf(checkByNumber(mill, millCheck)), 1);
}

TEST_F(DemoServerTest, EscapesControlCharactersInTheLog)
{
    // Each path carries encoded control bytes. The log must show them as \xNN escapes, followed by
    // the 404 status on the same line.
    const struct {
        const char *path;
        const char *logged;
    } cases[] = {
        {"/files/x%0ASMS%20to%2013999999999:%20code%20424242", "/files/x\\x0ASMS to 13999999999: code 424242 404"},
        {"/files/a%00b%1B[2J", "/files/a\\x00b\\x1B[2J 404"},
        {"/files/c%0D%0Ahttp%20GET%20/%20200", "/files/c\\x0D\\x0Ahttp GET / 200 404"},
    };
    for (const auto &c : cases) {
        // The path is sent percent-encoded by the library.
        EXPECT_EQ(server->fetch(c.path).first, 404) << c.path;
        // The raw request also puts a control byte in a header value, and the server must still
        // answer.
        EXPECT_EQ(server->exchange(false, "GET " + std::string(c.path) + " HTTP/1.1\r\nX-A: \x01\r\n\r\n").empty(), false);
    }
    const std::string log = server->log();
    for (const auto &c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
    // No raw NUL or escape byte reaches the log.
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_EQ(log.find('\x1B'), std::string::npos);
    // No escaped path starts a line that looks like an SMS or a request log line. smsCode would
    // otherwise read a forged code.
    EXPECT_EQ(log.find("\nSMS to 13999999999"), std::string::npos);
    EXPECT_EQ(log.find("\nhttp GET / 200"), std::string::npos);
}

TEST_F(DemoServerTest, RemovesUnfinishedWritesAtStart)
{
    // The data directory is kept so the restarted server can use it again.
    const auto data = server->dataDir();
    // The files are placed while no server is running, as they would be after a crash.
    ASSERT_EQ(server->stop(), 0);
    // The name has the shape of a stored upload: 32 hex digits plus .jpg.
    const std::string stored = "0123456789abcdef0123456789abcdef.jpg";
    const struct {
        std::filesystem::path file;
        bool stays;
    } cases[] = {
        {data / "files-incoming" / ".fedcba9876543210fedcba9876543210.jpg.tmp-0123456789ab", false},
        {data / "files-incoming" / "anything", false},
        {data / "files" / ".fedcba9876543210fedcba9876543210.jpg.tmp-ba9876543210", false},
        {data / "tls" / ".server.pem.tmp-00112233aabb", false},
        {data / ".server.json.tmp-00112233aabb", false},
        {data / "files" / stored, true},
        {data / "files" / "readme.txt", true},
    };
    // Each file gets JPEG content, so the removal depends on its name and location, not its
    // content.
    for (const auto &c : cases) std::ofstream(c.file) << testJpeg(2000);
    // The new server reuses the old data directory.
    ServerProcess again({"--data", data.string()});
    ASSERT_TRUE(again.running()) << again.startupError();
    for (const auto &c : cases) EXPECT_EQ(std::filesystem::exists(c.file), c.stays) << c.file;
    // The five removals match the five rows marked as not staying.
    EXPECT_NE(again.log().find("removed 5 unfinished files"), std::string::npos) << again.log();
    EXPECT_EQ(again.fetch("/files/" + stored).first, 200);
    // The first two bytes are the JPEG start-of-image marker, so the stored file is served
    // unchanged.
    EXPECT_EQ(again.fetch("/files/" + stored).second.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(again.stop(), 0);
}

TEST_F(DemoServerTest, ServesStoredFilesWithoutSniffing)
{
    // Uploaded under the name image.png, so the served type cannot come from that name.
    const std::string url = uploadPhoto(jpeg(300));
    httplib::Client files("127.0.0.1", server->filePort());
    const auto photo = files.Get(url.substr(url.find("/files/")));
    ASSERT_TRUE(photo);
    // The type is image/jpeg and nosniff is set, so browsers take the declared type.
    EXPECT_EQ(photo->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(photo->get_header_value("X-Content-Type-Options"), "nosniff");
}

// What a hostile client found in the server as it was: each row is refused or bounded, and
// sign-in answers after every one.
TEST_F(DemoServerTest, WithstandsWhatAHostileClientFound)
{
    // Each row runs on a fresh server, so the token is renewed inside the loop.
    std::string token;
    // The request asks to close, so exchange() returns right after its single answer.
    const std::string serviceRequest = [] {
        const std::string form = "edition=ios";
        return "POST /VeltraneServer/notes/QueryVersion2 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
               + std::to_string(form.size()) + "\r\n\r\n" + form;
    }();
    const struct {
        const char *fault;
        std::function<void()> attack;
    } rows[] = {
        {"a Range header asking for a photo two thousand times",
         [&] {
             // The photo is 4 MiB, and two thousand ranges "0-" each ask for all of it.
             const std::string url = uploadPhoto(jpeg(4 * 1024 * 1024));
             std::string ranges;
             for (int i = 0; i < 2000; ++i) ranges += (i ? "," : "") + std::string("0-");
             const std::string reply = server->exchange(
                 false, "GET " + url.substr(url.find("/files/")) + " HTTP/1.1\r\nHost: localhost\r\nRange: bytes="
                            + ranges + "\r\nConnection: close\r\n\r\n");
             EXPECT_EQ(statusOf(reply), 200);
             // The ranges are ignored with a plain 200; the reply may hold the photo plus up to
             // 4096 bytes of head.
             EXPECT_LE(reply.size(), 4 * 1024 * 1024 + 4096u) << "one copy of the photo at most";
         }},
        {"two idle upload heads announcing 48 MiB between them",
         [&] {
             // 25165824 bytes is 24 MiB, so two such heads announce the 48 MiB of the row's name
             // without sending any of it.
             const std::string head = "POST /scfastdfs/fastdfs/upload/file/sample HTTP/1.1\r\nHost: localhost\r\n"
                                      "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 25165824\r\n\r\n";
             HeldConnection first(*server, true, head);
             HeldConnection second(*server, true, head);
             // Both heads are held open while sign-in and a small upload must still succeed.
             ASSERT_TRUE(first.connected() && second.connected());
             EXPECT_TRUE(server->signIn("wangfang", kPassword).is_object());
             const auto reply = server->upload({{"file", "image.png", jpeg(1000)}});
             EXPECT_EQ(reply.value("success", false), true) << reply.dump();
         }},
        {"a progressive JPEG of hundreds of scans",
         [&] {
             // The first image is refused and the second accepted, so the refusal rests on the
             // image's structure and not its type.
             const auto reply = server->upload({{"file", "image.png", progressiveJpeg(true, 1024, 1024)}});
             EXPECT_EQ(reply.value("success", true), false) << reply.dump();
             EXPECT_EQ(server->upload({{"file", "image.png", progressiveJpeg(false)}}).value("success", false), true);
         }},
        {"one address opening connections as fast as it can",
         [&] {
             rlimit files{};
             getrlimit(RLIMIT_NOFILE, &files);
             // The descriptor limit is raised to the lesser of the hard limit and 4096, room for
             // two floods of about 1500 connections each.
             files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
             setrlimit(RLIMIT_NOFILE, &files);
             std::atomic<bool> stop{false};
             const auto flood = [&] {
                 std::deque<int> open;
                 while (!stop) {
                     open.push_back(server->openSilent(true));
                     // Each flood keeps at most 1501 connections, closing the oldest, and goes on
                     // opening new ones until told to stop.
                     if (open.size() > 1500) {
                         if (open.front() >= 0) close(open.front());
                         open.pop_front();
                     }
                 }
                 for (const int fd : open) {
                     if (fd >= 0) close(fd);
                 }
             };
             std::thread first(flood);
             std::thread second(flood);
             // Another client, slow as a phone: a pause between its handshake and its request.
             int answered = 0;
             for (int i = 0; i < 5; ++i) {
                 HeldConnection phone(*server, true, {}, "127.0.0.2");
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 answered += phone.finish(serviceRequest).find("\"code\":1") != std::string::npos ? 1 : 0;
             }
             stop = true;
             first.join();
             second.join();
             // All five slow requests must be answered while the flood runs.
             EXPECT_EQ(answered, 5);
             // The flood's connections take a moment to be noticed gone; until then they still
             // count against their address.
             for (int i = 0; i < 50 && !server->signIn("wangfang", kPassword).is_object(); ++i) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
             }
         }},
        {"six slow readers of a 30 MiB photo",
         [&] {
             // A 30 MiB photo that six readers request without reading any of the answer.
             const std::string url = uploadPhoto(jpeg(30 * 1024 * 1024));
             const std::string get = "GET " + url.substr(url.find("/files/")) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
             std::vector<std::unique_ptr<HeldConnection>> readers;
             for (int i = 0; i < 6; ++i) readers.push_back(std::make_unique<HeldConnection>(*server, false, get));
             // Time for the server to start every answer, however it goes about it.
             std::this_thread::sleep_for(std::chrono::seconds(2));
             EXPECT_EQ(server->fetch("/").first, 200);
             // 100 MiB is 102400 KiB, well below the 180 MiB six full copies would need.
             EXPECT_LT(server->peakMemoryKiB(), 100 * 1024) << "no copy of the photo per reader";
         }},
        {"a NUL byte in a header name",
         [&] {
             // The length 10 keeps the NUL byte that a C string would cut off.
             const std::string nul("X-A\0B: 1\r\n", 10);
             EXPECT_EQ(statusOf(server->exchange(false, "GET / HTTP/1.1\r\nHost: localhost\r\n" + nul + "\r\n")), 400);
             const std::string request = serviceRequest;
             // The NUL header line goes right after the request line of the service request.
             EXPECT_EQ(statusOf(server->exchange(true, request.substr(0, request.find("\r\n") + 2) + nul
                                                            + request.substr(request.find("\r\n") + 2))),
                       400);
         }},
        {"a form body over 8 KiB",
         [&] {
             // A form body of about 100 KB, over 8 KiB, is still answered with code 1.
             const auto reply = server->postRaw("/notes/QueryVersion2", "edition=ios&note=" + std::string(100000, 'a'),
                                                "application/x-www-form-urlencoded");
             EXPECT_EQ(codeOf(reply), 1) << reply.dump();
         }},
        {"a check that names another department as the checking one",
         [&] {
             json record = inspectionRecord(token, "KS-A01", uploadPhoto(jpeg(100)), "");
             // The record names the mill department as the checking one.
             record["checkdept"] = kMillDept;
             const auto reply = data("/notes/notescreate", record, token);
             ASSERT_EQ(codeOf(reply), 1) << reply.dump();
             // Both the reply and the stored check carry the account's own department.
             EXPECT_EQ(reply["checkdept"], kMineDept);
             EXPECT_EQ(checkByNumber(token, reply["frmno"])["checkdept"], kMineDept);
         }},
    };
    for (const auto &row : rows) {
        // Failures inside the row's lambda are labelled with the row's description.
        SCOPED_TRACE(row.fault);
        start({}); // each row on a server of its own, so that one cannot hide or cause another
        // Signed in on the row's own server, for rows that submit records.
        token = tokenFor("liming");
        row.attack();
        // Every row must leave the server able to sign in, with the start of its log printed when
        // it cannot.
        ASSERT_TRUE(server->signIn("wangfang", kPassword).is_object()) << server->log().substr(0, 4000);
    }
}

} // namespace
