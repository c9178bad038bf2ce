/*
 * Tests AccountOperations against a local TestResponder through the real NetworkAccess and
 * ServiceClient. Rig's members are initialised in declaration order, and network's Configuration
 * reads the responder's port and CA file, so responder must stay declared before network. The
 * client and account members likewise depend on the members above them. login wraps the callback
 * API and runs the event loop until one callback has fired. The tests cover the login path chosen
 * from the account text, the posted form fields, how a sign-in reply fills or leaves
 * User::shared(), and the parameters of the other account calls.
 */
#include "fakes.h"
#include "service/accountoperations.h"
#include "service/networkaccess.h"
#include "testresponder.h"
#include "testsession.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace veltrane;

class TestAccountOperations : public QObject
{
    Q_OBJECT

    struct Rig
    {
        TestSession session;
        TestResponder responder;
        FakeDeviceInfo device;
        FakeBundleInfo bundle;
        NetworkAccess network;
        ServiceClient client;
        AccountOperations account;

        Rig()
            : network([this] {
                Configuration config;
                config.servicePort = responder.port();
                config.caFile = responder.caFile();
                return config;
            }())
            , client(network, device)
            , account(client, bundle)
        {
        }

        // Reparses the body of the most recent recorded request as a URL-encoded form. After a
        // further request, it reflects that newer request.
        QUrlQuery lastForm() const
        {
            return QUrlQuery(QString::fromUtf8(responder.requests().last().body));
        }
    };

    struct Result
    {
        bool done = false;
        bool success = false;
        qint64 code = 0;
        QString message;
    };

    // Both callbacks set done. The success path reports code 0 and an empty message.
    static Result login(Rig& rig, const QString& account, const QString& password)
    {
        Result result;
        rig.account.login(
            account, password,
            [&](User&) {
                result = {true, true, 0, QString()};
            },
            [&](qint64 code, const QString& message) {
                result = {true, false, code, message};
            });
        // QTRY_VERIFY_WITH_TIMEOUT returns from the function it is in when it fails. Wrapping it
        // in a lambda that is called at once lets login still return a Result. On timeout the test
        // is marked failed and done stays false.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.done, 20000); }();
        return result;
    }

private Q_SLOTS:
    // Only exactly eleven ASCII digits starting with 1 select MobileLogin. A country prefix, a
    // blank, a trailing newline, full-width digits, another length or another first digit all fall
    // back to NotesLogin, as do names and empty text.
    void loginPath_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::newRow("eleven digits from 1") << "13800000001"
                                              << "/notes/MobileLogin";
        QTest::newRow("ten digits from 1") << "1380000000"
                                           << "/notes/NotesLogin";
        QTest::newRow("twelve digits") << "138000000011"
                                       << "/notes/NotesLogin";
        QTest::newRow("eleven digits from 2") << "23800000001"
                                              << "/notes/NotesLogin";
        QTest::newRow("country code") << "+8613800000001"
                                      << "/notes/NotesLogin";
        QTest::newRow("with blank") << "138 00000001"
                                    << "/notes/NotesLogin";
        QTest::newRow("trailing newline") << "13800000001\n"
                                          << "/notes/NotesLogin";
        QTest::newRow("full-width digits") << "１３８００００００１１"
                                           << "/notes/NotesLogin";
        QTest::newRow("account name") << "zhangsan"
                                      << "/notes/NotesLogin";
        QTest::newRow("empty") << ""
                               << "/notes/NotesLogin";
    }
    void loginPath()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QCOMPARE(AccountOperations::loginPath(account), path);
    }

    // Even on the NotesLogin path, the account is posted under the mobile field. The password
    // holds a blank and an ampersand, and is compared fully decoded to show the form encoding
    // round-trips.
    void loginSendsTheAccountUnderMobile()
    {
        Rig rig;
        rig.responder.respondWith({200, R"({"code":1,"userinfo":{"token":"t"}})"});
        login(rig, QStringLiteral("zhangsan"), QStringLiteral("pw 1&"));
        // The request path is the operation path with the /VeltraneServer context prefix in front.
        QCOMPARE(rig.responder.requests().last().path,
                 QByteArray("/VeltraneServer/notes/NotesLogin"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("mobile"), QUrl::FullyDecoded),
                 QStringLiteral("zhangsan"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded),
                 QStringLiteral("pw 1&"));
    }

    // The fields set beforehand show what sign-in overwrites. asn, which the reply never mentions,
    // keeps its value. dept (absent from the reply) and jobnumber (numeric in it) are cleared.
    void signInStoresTheUserRecord()
    {
        Rig rig;
        User& shared = User::shared();
        shared.setAsn(QStringLiteral("keep-me"));
        shared.setDept(QStringLiteral("old dept"));
        shared.setJobnumber(QStringLiteral("old job"));
        rig.responder.respondWith({200, R"({"code":1,"userinfo":{"token":"tok","username":"张三",
            "mobile":"13800000001","ou1":"矿业","ou2":"一矿","jobnumber":42,"password":"proof",
            "level":null,"position":"组长"}})"});
        const Result result = login(rig, QStringLiteral("13800000001"), QStringLiteral("secret"));
        QVERIFY(result.success);

        QCOMPARE(shared.token(), QStringLiteral("tok"));
        QCOMPARE(shared.username(), QStringLiteral("张三"));
        QCOMPARE(shared.ou1(), QStringLiteral("矿业"));
        QCOMPARE(shared.password(), QStringLiteral("proof"));
        QCOMPARE(shared.position(), QStringLiteral("组长"));
        QCOMPARE(shared.islogin(), QStringLiteral("true"));
        QCOMPARE(shared.isGuest(), QStringLiteral("false"));
        QCOMPARE(shared.loginout(), QStringLiteral("false"));
        // islogin, isGuest and loginout are stored as the texts true and false. verson does not
        // appear in the reply, so its value comes from what AccountOperations was built with.
        QCOMPARE(shared.verson(), QStringLiteral("2.3.4"));
        // Missing or non-text members clear their fields, in memory and in the store.
        QCOMPARE(shared.jobnumber(), std::nullopt);
        QCOMPARE(shared.dept(), std::nullopt);
        QCOMPARE(shared.level(), std::nullopt);
        // The cleared fields are checked in the session store as well, under their plain field
        // names.
        QCOMPARE(rig.session.store()->value(QStringLiteral("dept")), std::nullopt);
        QCOMPARE(rig.session.store()->value(QStringLiteral("jobnumber")), std::nullopt);
        QCOMPARE(shared.asn(), QStringLiteral("keep-me"));
    }

    // A null token still counts as a usable userinfo. Login succeeds, and the previous token is
    // cleared rather than kept.
    void nullTokenIsAccepted()
    {
        Rig rig;
        User::shared().setToken(QStringLiteral("old"));
        rig.responder.respondWith({200, R"({"code":1,"userinfo":{"token":null,"username":"u"}})"});
        QVERIFY(login(rig, QStringLiteral("u"), QStringLiteral("p")).success);
        QCOMPARE(User::shared().token(), std::nullopt);
        QCOMPARE(User::shared().username(), QStringLiteral("u"));
    }

    // A valid envelope whose userinfo is missing, is not an object or lacks a token gives -1 with
    // the sign-in failure message. A code of 0 passes the service's msg through. A reply without
    // code gives -1 with the reply-data error message.
    void unusableSignInReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no userinfo") << QByteArray(R"({"code":1})") << qint64(-1) << "登录失败";
        QTest::newRow("userinfo text")
            << QByteArray(R"({"code":1,"userinfo":"x"})") << qint64(-1) << "登录失败";
        QTest::newRow("no token") << QByteArray(R"({"code":1,"userinfo":{"username":"u"}})")
                                  << qint64(-1) << "登录失败";
        QTest::newRow("service refusal")
            << QByteArray(R"({"code":0,"msg":"此账号未绑定手机号，请绑定手机号"})") << qint64(0)
            << "此账号未绑定手机号，请绑定手机号";
        QTest::newRow("bad envelope")
            << QByteArray(R"({"msg":"x"})") << qint64(-1) << "返回数据错误";
    }
    void unusableSignInReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        Rig rig;
        User::shared().setUsername(QStringLiteral("before"));
        rig.responder.respondWith({200, reply});
        const Result result = login(rig, QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY(!result.success);
        QCOMPARE(result.code, code);
        QCOMPARE(result.message, message);
        // A failed sign-in must not write the user: the earlier username remains and islogin must
        // be absent.
        QCOMPARE(User::shared().username(), QStringLiteral("before"));
        QCOMPARE(User::shared().islogin(), std::nullopt);
    }

    // Runs four operations in turn on one rig. Each waits for done to reach its step before
    // checking, so lastForm and the last path belong to that operation.
    void otherOperationsSendTheirParameters()
    {
        Rig rig;
        User::shared().setMobile(QStringLiteral("13900000000"));
        User::shared().setToken(QStringLiteral("tok"));
        rig.responder.respondWith({200, R"({"code":1,"msg":"绑定成功"})"});
        int done = 0;
        QString tellNoMessage;
        // QFAIL inside the lambda returns only from the lambda. It marks the test failed, and the
        // QTRY wait that follows then times out.
        auto fail = [](qint64, const QString& m) { QFAIL(qPrintable(m)); };
        rig.account.verifyRegistCode(
            QStringLiteral("13800000002"), [&] { ++done; }, fail);
        QTRY_COMPARE(done, 1);
        QCOMPARE(rig.responder.requests().last().path,
                 QByteArray("/VeltraneServer/notes/verifyRegistCode"));
        // mobile is the argument passed in, while token, which verifyRegistCode is not given,
        // comes from User::shared().
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("mobile")),
                 QStringLiteral("13800000002"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("token")), QStringLiteral("tok"));

        rig.account.notesTellNo(
            QStringLiteral("123456"), QStringLiteral("lisi"), QStringLiteral("pw"),
            QStringLiteral("13800000002"),
            [&](const QString& m) {
                tellNoMessage = m;
                ++done;
            },
            fail);
        QTRY_COMPARE(done, 2);
        QCOMPARE(tellNoMessage, QStringLiteral("绑定成功"));
        const QUrlQuery tell = rig.lastForm();
        QCOMPARE(tell.queryItemValue(QStringLiteral("code")), QStringLiteral("123456"));
        QCOMPARE(tell.queryItemValue(QStringLiteral("username")), QStringLiteral("lisi"));
        QCOMPARE(tell.queryItemValue(QStringLiteral("password")), QStringLiteral("pw"));

        // As the checks below show, the second argument is posted as mobile, the third as name and
        // the fourth as repassword.
        rig.account.notesChangePassword(
            QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("n"),
            QStringLiteral("newpass"), [&] { ++done; }, fail);
        QTRY_COMPARE(done, 3);
        QCOMPARE(rig.responder.requests().last().path,
                 QByteArray("/VeltraneServer/notes/NotesChangePassword"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("name")), QStringLiteral("n"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("repassword")),
                 QStringLiteral("newpass"));
        QCOMPARE(rig.lastForm().queryItemValue(QStringLiteral("mobile")), QStringLiteral("m"));

        rig.account.notesForgetPassword(
            QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("np"), [&] { ++done; }, fail);
        QTRY_COMPARE(done, 4);
        QCOMPARE(rig.responder.requests().last().path,
                 QByteArray("/VeltraneServer/notes/NotesForgetPassword"));
    }
};

QTEST_GUILESS_MAIN(TestAccountOperations)
#include "tst_accountoperations.moc"
