/*
 * Calls AccountOperations and ServiceClient directly against a demo server, without view models:
 * sign-in outcomes, expired, unknown and missing tokens, password change and reset with SMS codes,
 * and phone binding. Client turns each asynchronous call into a blocking one: a shared Result is
 * captured by both the success and failure callbacks, then wait spins the event loop until done is
 * set and returns a copy. askForCode chains a code request with reading the code the server
 * recorded. Each test starts its own server and client, while outcomes are read from
 * User::shared().
 */
#include "demostack.h"

#include <QJsonArray>
#include <QTest>

using namespace veltrane;

namespace {

// done is set by either callback; code and message only by the failure path, response only by
// requestJSON.
struct Result
{
    bool done = false;
    bool success = false;
    qint64 code = 0;
    QString message;
    AppResponse response;
};

// One client stack against one server, with a fresh session, and the outcome of each call.
struct Client : DemoStack
{
    using DemoStack::DemoStack;

    Result login(const QString& name, const QString& password)
    {
        // Held by shared_ptr so a callback arriving after a timed-out wait still writes to a live
        // object.
        auto result = std::make_shared<Result>();
        account.login(
            name, password, [result](User&) { result->done = result->success = true; },
            failInto(result));
        return wait(result);
    }

    Result requestJSON(const QString& path, const QJsonObject& parameters)
    {
        auto result = std::make_shared<Result>();
        client.requestJSON(
            path, HttpMethod::Post, parameters,
            [result](const AppResponse& response) {
                result->done = result->success = true;
                result->response = response;
            },
            failInto(result));
        return wait(result);
    }

    // For AccountOperations calls that report through Done and FailureCallback; the caller binds
    // the other arguments in operation.
    Result run(const std::function<void(AccountOperations::Done, FailureCallback)>& operation)
    {
        auto result = std::make_shared<Result>();
        operation([result] { result->done = result->success = true; }, failInto(result));
        return wait(result);
    }

    // A failure always sets done, so wait ends on failures too, with success left false.
    static FailureCallback failInto(const std::shared_ptr<Result>& result)
    {
        return [result](qint64 code, const QString& message) {
            result->done = true;
            result->code = code;
            result->message = message;
        };
    }

    static Result wait(const std::shared_ptr<Result>& result)
    {
        // QTRY_VERIFY_WITH_TIMEOUT returns from its enclosing function, which must return void, so
        // it sits in a lambda called at once; on timeout the test is marked failed and the copy
        // returned has done false.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result->done, 30000); }();
        return *result;
    }

    // The department joins the shared session's ou1 and ou2 with a slash, using empty text for a
    // missing part: ou1 "A" with no ou2 gives "A/". Call it only after login has filled the
    // session.
    QJsonObject todayList()
    {
        const QString dept = User::shared().ou1().value_or(QString()) + QLatin1Char('/')
                             + User::shared().ou2().value_or(QString());
        return {{QStringLiteral("db"), Configuration::database},
                {QStringLiteral("db_vw"), QStringLiteral("vw-ProjectByQzdept")},
                {QStringLiteral("server"), QStringLiteral("DemoNotes/Dalmere")},
                {QStringLiteral("qzDept"), dept}};
    }
};

// Runs a code request and returns the code the server "sent" to the number (empty on failure).
QString askForCode(Client& client, DemoServer& server, const QString& mobile,
                   void (AccountOperations::*operation)(const QString&, AccountOperations::Done,
                                                        FailureCallback))
{
    // The generic lambda passes done and fail through to the chosen member function, so
    // verifyRegistCode and verifyRegistReCode share this path.
    const Result asked =
        client.run([&](auto done, auto fail) { (client.account.*operation)(mobile, done, fail); });
    // Returning empty lets the caller's isEmpty check fail the test after the reason has been
    // logged.
    if (!asked.success) {
        qWarning("code request failed: %s", qPrintable(asked.message));
        return QString();
    }
    return server.lastSmsCode(mobile);
}

const QStringList fastHashing = DemoServer::fastHashing;

} // namespace

class TestServiceEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty message means any non-empty message is accepted; the last two rows check the
    // server's exact wording.
    void signIn_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("by mobile number") << "13800000001"
                                          << "demo1234" << true << "";
        QTest::newRow("by account name") << "wangfang"
                                         << "demo1234" << true << "";
        QTest::newRow("wrong password") << "wangfang"
                                        << "nope" << false << "";
        QTest::newRow("no bound phone")
            << "zhaolei"
            << "demo1234" << false << "此账号未绑定手机号，请绑定手机号";
        QTest::newRow("passwords differ")
            << "chenjing"
            << "demo1234" << false << "Notes与APP密码不一致，请前往修改密码";
    }
    void signIn()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, success);
        QFETCH(QString, message);

        DemoServer server;
        QVERIFY(server.start(fastHashing));
        Client client(server.configuration());
        const Result result = client.login(account, password);
        QCOMPARE(result.success, success);
        if (success) {
            User& user = User::shared();
            QVERIFY(user.token().has_value());
            QVERIFY(!user.token()->isEmpty());
            QVERIFY(user.username().has_value());
            QCOMPARE(user.islogin(), QStringLiteral("true"));
            // The session's token opens the data paths.
            const Result list =
                client.requestJSON(QStringLiteral("/notes/notestodayqzDeptKs"), client.todayList());
            QVERIFY2(list.success, qPrintable(list.message));
            QVERIFY(list.response.json.value(QStringLiteral("checkitems")).isArray());
        } else {
            // A failure carries a code other than 1 and leaves no token in the session.
            QVERIFY(result.code != 1);
            if (!message.isEmpty())
                QCOMPARE(result.message, message);
            else
                QVERIFY(!result.message.isEmpty());
            QCOMPARE(User::shared().token(), std::nullopt);
        }
    }

    // expired keeps the real token and outwaits the one-second token lifetime; unknown swaps in a
    // token the server never issued and asks at once. Both must come back as code 9.
    void invalidTokensSignOut_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("expired") << QString() << 2500;
        QTest::newRow("unknown") << "not-a-token" << 0;
    }
    void invalidTokensSignOut()
    {
        QFETCH(QString, token);
        QFETCH(int, waitMs);
        DemoServer server;
        QVERIFY(server.start(fastHashing
                             + QStringList{QStringLiteral("--token-ttl"), QStringLiteral("1")}));
        Client client(server.configuration());
        QVERIFY(client.login(QStringLiteral("13800000001"), QStringLiteral("demo1234")).success);
        if (!token.isEmpty())
            User::shared().setToken(token);
        QTest::qWait(waitMs);

        const Result list =
            client.requestJSON(QStringLiteral("/notes/notestodayqzDeptKs"), client.todayList());
        QCOMPARE(list.code, qint64(9));
        QCOMPARE(User::shared().islogin(), QStringLiteral("false"));
        // Checks the stored session as well, so a restart would also find the user signed out.
        QCOMPARE(client.session.store()->value(QStringLiteral("islogin")), QStringLiteral("false"));
    }

    // No login has run, so the request goes without a token and is refused with the same code 9.
    void missingTokenIsRefused()
    {
        DemoServer server;
        QVERIFY(server.start(fastHashing));
        Client client(server.configuration());
        const Result list =
            client.requestJSON(QStringLiteral("/notes/notesStandardPlace"),
                               {{QStringLiteral("db_vw"), QStringLiteral("vw-StandardPlace")}});
        QCOMPARE(list.code, qint64(9));
    }

    void passwordChangeWithVerificationCode()
    {
        DemoServer server;
        QVERIFY(server.start(fastHashing));
        Client client(server.configuration());
        const QString mobile = QStringLiteral("13800000001");
        QVERIFY(client.login(mobile, QStringLiteral("demo1234")).success);

        // Change mode asks for the code with an empty map: the session's mobile and token go out.
        auto sent = std::make_shared<Result>();
        client.client.request(
            QStringLiteral("/notes/verifyRegistReCode"), HttpMethod::Post, {},
            [sent](const AppResponse&) { sent->done = sent->success = true; },
            Client::failInto(sent));
        QVERIFY2(Client::wait(sent).success, qPrintable(sent->message));
        const QString code = server.lastSmsCode(mobile);
        QVERIFY(!code.isEmpty());

        // Whichever of the two codes differs from the real one, so this attempt is sure to be
        // wrong.
        const Result wrongCode = client.run([&](auto done, auto fail) {
            client.account.notesChangePassword(
                code == QStringLiteral("000000") ? QStringLiteral("111111")
                                                 : QStringLiteral("000000"),
                mobile, QStringLiteral("liming"), QStringLiteral("newpass99"), done, fail);
        });
        QVERIFY(!wrongCode.success);

        const Result changed = client.run([&](auto done, auto fail) {
            client.account.notesChangePassword(code, mobile, QStringLiteral("liming"),
                                               QStringLiteral("newpass99"), done, fail);
        });
        QVERIFY2(changed.success, qPrintable(changed.message));
        // The old password now fails and only the new one signs in.
        QVERIFY(!client.login(mobile, QStringLiteral("demo1234")).success);
        QVERIFY(client.login(mobile, QStringLiteral("newpass99")).success);
    }

    // 13800000004 is chenjing's number; resetting by it and then signing in by account name shows
    // the reset reached that account.
    void passwordResetClearsTheMismatch()
    {
        DemoServer server;
        QVERIFY(server.start(fastHashing));
        Client client(server.configuration());
        const QString mobile = QStringLiteral("13800000004");
        const QString code =
            askForCode(client, server, mobile, &AccountOperations::verifyRegistReCode);
        QVERIFY(!code.isEmpty());
        const Result reset = client.run([&](auto done, auto fail) {
            client.account.notesForgetPassword(code, mobile, QStringLiteral("fresh-pass-1"), done,
                                               fail);
        });
        QVERIFY2(reset.success, qPrintable(reset.message));
        QVERIFY(client.login(QStringLiteral("chenjing"), QStringLiteral("fresh-pass-1")).success);
    }

    void bindingAPhoneLetsTheAccountSignIn()
    {
        DemoServer server;
        QVERIFY(server.start(fastHashing));
        Client client(server.configuration());
        const QString mobile = QStringLiteral("13800000003");
        // Binding uses verifyRegistCode, whereas resets use verifyRegistReCode.
        const QString code =
            askForCode(client, server, mobile, &AccountOperations::verifyRegistCode);
        QVERIFY(!code.isEmpty());

        auto bound = std::make_shared<Result>();
        // The success callback carries a message, so Client::run cannot be used here.
        client.account.notesTellNo(
            code, QStringLiteral("zhaolei"), QStringLiteral("demo1234"), mobile,
            [bound](const QString& message) {
                bound->done = bound->success = true;
                bound->message = message;
            },
            Client::failInto(bound));
        QVERIFY2(Client::wait(bound).success, qPrintable(bound->message));
        QVERIFY(client.login(QStringLiteral("zhaolei"), QStringLiteral("demo1234")).success);
        // After the bound account signs in, the session holds the number bound above.
        QCOMPARE(User::shared().mobile(), mobile);
    }
};

// Runs without a GUI application; every check here is on network results and session state.
QTEST_GUILESS_MAIN(TestServiceEndToEnd)
#include "tst_service_e2e.moc"
