/*
 * Drives ServiceClient end to end against a local TLS responder. It checks how each reply becomes
 * exactly one success or failure callback on the main thread and what goes on the wire for form
 * and JSON requests. It also checks how redirects, dropped connections, unreachable ports and
 * untrusted certificates end. Each test builds a TestSession, a responder, a NetworkAccess
 * configured for it and a client, then uses send to fire one request and wait for its callback.
 * Failures seen here use code -2 for transport errors and unparseable replies, -1 for well-formed
 * JSON of the wrong shape, and the service's own code otherwise.
 */
#include "fakes.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <QThread>

using namespace veltrane;

namespace {

// Holds a snapshot of what the callbacks saw. The callbacks field counts both kinds of call, so a
// double call shows up.
struct Outcome
{
    int callbacks = 0;
    bool success = false;
    bool onMainThread = true;
    qint64 code = 0;
    QString message;
    AppResponse response;
    // Holds the login state read inside the failure callback, to show whether sign-out happened
    // before it ran.
    std::optional<QString> isloginAtFailure;
};

// A reply long enough to be parsed off the main thread: `head` with a long member added.
QByteArray longObject(const QByteArray& head)
{
    // Drops the closing brace of head, which must be a JSON object, and appends a pad member twice
    // the worker threshold long. For example, {"code":1} becomes {"code":1,"pad":"xx…"}.
    return head.left(head.size() - 1) + R"(,"pad":")"
           + QByteArray(2 * ReplyDelivery::workerThreshold, 'x') + R"("})";
}

Configuration configFor(quint16 port, const QString& caFile)
{
    Configuration config;
    config.serviceHost = QStringLiteral("localhost");
    config.servicePort = port;
    config.caFile = caFile;
    return config;
}

} // namespace

class TestServiceClient : public QObject
{
    Q_OBJECT

    Outcome send(ServiceClient& client, const QString& path, const QJsonObject& parameters,
                 bool json = false)
    {
        // The outcome is shared with the callbacks, so a call that arrives after send has returned
        // still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        auto success = [outcome](const AppResponse& response) {
            ++outcome->callbacks;
            outcome->success = true;
            outcome->onMainThread = QThread::currentThread() == qApp->thread();
            outcome->response = response;
        };
        auto failure = [outcome](qint64 code, const QString& message) {
            ++outcome->callbacks;
            outcome->code = code;
            outcome->message = message;
            outcome->onMainThread = QThread::currentThread() == qApp->thread();
            outcome->isloginAtFailure = User::shared().islogin();
        };
        if (json)
            client.requestJSON(path, HttpMethod::Post, parameters, success, failure);
        else
            client.request(path, HttpMethod::Post, parameters, success, failure);
        // The QTRY macro returns from the enclosing function on failure. That cannot compile in a
        // function returning Outcome, so it runs inside a lambda returning void.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(outcome->callbacks, 1, 20000); }();
        // A second callback, were there one, would come soon after the first.
        QTest::qWait(50);
        return *outcome;
    }

private Q_SLOTS:
    void replyHandling_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        // Bodies that are not JSON at all, empty or truncated give -2 with the network message.
        // Valid JSON that is not an object with a decimal code gives -1. The HTTP status does not
        // decide success, as the 500 row with code 1 shows.
        QTest::newRow("html error page") << 502 << QByteArray("<html><h1>Bad Gateway</h1></html>")
                                         << false << qint64(-2) << "网络错误!";
        QTest::newRow("empty body") << 200 << QByteArray() << false << qint64(-2) << "网络错误!";
        QTest::newRow("json array")
            << 200 << QByteArray(R"([{"code":1}])") << false << qint64(-1) << "返回数据错误";
        QTest::newRow("bare json string")
            << 200 << QByteArray(R"("code")") << false << qint64(-1) << "返回数据错误";
        QTest::newRow("code not decimal") << 200 << QByteArray(R"({"code":"ok","msg":"x"})")
                                          << false << qint64(-1) << "返回数据错误";
        QTest::newRow("no code") << 200 << QByteArray(R"({"msg":"x"})") << false << qint64(-1)
                                 << "返回数据错误";
        QTest::newRow("status 500 code 1")
            << 500 << QByteArray(R"({"code":1})") << true << qint64(1) << "";
        // The code may be a string of digits, and "1" counts as success.
        QTest::newRow("text code 1")
            << 200 << QByteArray(R"({"code":"1","msg":"好"})") << true << qint64(1) << "";
        // Code 0 is a failure, and with no msg the message is empty.
        QTest::newRow("code 0 without msg")
            << 200 << QByteArray(R"({"code":0})") << false << qint64(0) << "";
        QTest::newRow("service refusal") << 403 << QByteArray(R"({"code":"7","msg":"密码错误"})")
                                         << false << qint64(7) << "密码错误";
        // Long replies are judged on a worker thread, with the same outcomes.
        const QByteArray filler(2 * ReplyDelivery::workerThreshold, ' ');
        QTest::newRow("long html error page")
            << 502 << QByteArray("<html><h1>Bad Gateway</h1>" + filler + "</html>") << false
            << qint64(-2) << "网络错误!";
        QTest::newRow("long json array")
            << 200 << QByteArray("[" + longObject(R"({"code":1})") + "]") << false << qint64(-1)
            << "返回数据错误";
        QTest::newRow("long object, no code")
            << 200 << longObject(R"({"msg":"x"})") << false << qint64(-1) << "返回数据错误";
        // chopped(2) removes the closing quote and brace, so the body no longer parses. It ends
        // like the short non-JSON rows, -2 rather than -1.
        QTest::newRow("long truncated object")
            << 200 << longObject(R"({"code":1})").chopped(2) << false << qint64(-2) << "网络错误!";
        QTest::newRow("long success")
            << 200 << longObject(R"({"code":"1","msg":"好"})") << true << qint64(1) << "";
        QTest::newRow("long refusal") << 200 << longObject(R"({"code":7,"msg":"密码错误"})")
                                      << false << qint64(7) << "密码错误";
    }
    void replyHandling()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(qint64, code);
        QFETCH(QString, message);

        TestSession session;
        TestResponder responder;
        responder.respondWith({status, body});
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const Outcome outcome = send(client, QStringLiteral("/notes/QueryVersion2"), {});
        QCOMPARE(outcome.callbacks, 1);
        QVERIFY(outcome.onMainThread);
        QCOMPARE(outcome.success, success);
        if (success) {
            // On success, the whole parsed object is passed through unchanged as response.json.
            QCOMPARE(outcome.response.json, QJsonDocument::fromJson(body).object());
        } else {
            QCOMPARE(outcome.code, code);
            QCOMPARE(outcome.message, message);
        }
        // The client prefixes the path with /VeltraneServer and sends a single request.
        QCOMPARE(responder.requests().size(), 1);
        QCOMPARE(responder.requests().first().path,
                 QByteArray("/VeltraneServer/notes/QueryVersion2"));
    }

    void code9SignsTheSharedSessionOutFirst_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("short reply") << QByteArray(R"({"code":9,"msg":"登录已失效"})");
        QTest::newRow("long reply") << longObject(R"({"code":9,"msg":"登录已失效"})");
    }
    void code9SignsTheSharedSessionOutFirst()
    {
        QFETCH(QByteArray, body);
        TestSession session;
        // The session is signed in first, so the sign-out shows as a change.
        User::shared().setIslogin(QStringLiteral("true"));
        TestResponder responder;
        responder.respondWith({200, body});
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const Outcome outcome = send(client, QStringLiteral("/notes/notestodayqzDeptKs"), {}, true);
        QCOMPARE(outcome.code, qint64(9));
        QCOMPARE(outcome.message, QStringLiteral("登录已失效"));
        // This is checked at failure time: the session is already signed out when the failure
        // callback runs, and the stored islogin agrees.
        QCOMPARE(outcome.isloginAtFailure, QStringLiteral("false"));
        QCOMPARE(session.store()->value(QStringLiteral("islogin")), QStringLiteral("false"));
    }

    // Both a success body and a sign-out body are tried, to show neither is acted on when the
    // transfer breaks.
    void brokenTransferIsANetworkErrorWhateverArrived_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("success") << QByteArray(R"({"code":1,"msg":"ok"})");
        QTest::newRow("sign-out") << QByteArray(R"({"code":9,"msg":"登录已失效"})");
    }
    void brokenTransferIsANetworkErrorWhateverArrived()
    {
        QFETCH(QByteArray, body);
        TestSession session;
        User::shared().setIslogin(QStringLiteral("true"));
        TestResponder responder;
        TestResponder::Response truncated{200, body};
        // The announced length promises 64 bytes more than are sent, so the transfer ends early
        // even though what arrived is complete JSON.
        truncated.announcedLength = body.size() + 64;
        responder.respondWith(truncated);
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const Outcome outcome = send(client, QStringLiteral("/notes/notestodayqzDeptKs"), {}, true);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.code, qint64(-2));
        QCOMPARE(outcome.message, QStringLiteral("网络错误!"));
        // A code that never fully arrived signs nobody out.
        QCOMPARE(User::shared().islogin(), QStringLiteral("true"));
    }

    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        // %1 is the responder's port, %2 the other peer's.
        QTest::newRow("same origin") << "https://localhost:%1/VeltraneServer/notes/moved" << true;
        QTest::newRow("same origin, relative") << "/VeltraneServer/notes/moved" << true;
        QTest::newRow("other host") << "https://127.0.0.1:%1/VeltraneServer/notes/moved" << false;
        QTest::newRow("other port") << "https://localhost:%2/VeltraneServer/notes/moved" << false;
        QTest::newRow("other scheme") << "http://localhost:%1/VeltraneServer/notes/moved" << false;
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        TestSession session;
        TestResponder responder;
        TestResponder elsewhere;
        const QByteArray location =
            QString(target)
                .replace(QLatin1String("%1"), QString::number(responder.port()))
                .replace(QLatin1String("%2"), QString::number(elsewhere.port()))
                .toUtf8();
        // Any path other than /moved answers with a 302 to the row's target. Its body holds code
        // 1, so a refused redirect ending as -2 shows that the redirect body was not taken as the
        // answer.
        responder.setHandler([location](const TestResponder::Request& request) {
            if (request.path.endsWith("/moved"))
                return TestResponder::Response{200, R"({"code":1,"msg":"moved"})"};
            TestResponder::Response redirect{302, R"({"code":1,"msg":"redirect"})"};
            redirect.location = location;
            return redirect;
        });
        elsewhere.respondWith({200, R"({"code":1,"msg":"elsewhere"})"});
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const Outcome outcome = send(client, QStringLiteral("/notes/notescreate"), {}, true);
        QVERIFY(elsewhere.requests().isEmpty());
        if (followed) {
            QVERIFY(outcome.success);
            QCOMPARE(outcome.response.msg, QStringLiteral("moved"));
        } else {
            QCOMPARE(outcome.code, qint64(-2));
            QCOMPARE(outcome.message, QStringLiteral("网络错误!"));
            QCOMPARE(responder.requests().size(), 1);
        }
    }

    void droppedConnectionIsOneAttempt()
    {
        TestSession session;
        TestResponder responder;
        TestResponder::Response drop;
        drop.dropConnection = true;
        responder.respondWith(drop);
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const Outcome outcome = send(client, QStringLiteral("/notes/notescreate"),
                                     {{QStringLiteral("key"), QStringLiteral("K1")}}, true);
        QCOMPARE(outcome.code, qint64(-2));
        QCOMPARE(outcome.message, QStringLiteral("网络错误!"));
        // Waits past the failure to see that no second attempt reaches the responder.
        QTest::qWait(500);
        QCOMPARE(responder.requests().size(), 1);
    }

    void unreachableServiceIsANetworkError()
    {
        TestSession session;
        // Listening and then closing gives a local port with nothing behind it, so the connection
        // is refused.
        QTcpServer placeholder;
        QVERIFY(placeholder.listen(QHostAddress::LocalHost));
        const quint16 port = placeholder.serverPort();
        placeholder.close();
        NetworkAccess network(configFor(port, QString()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);
        const Outcome outcome = send(client, QStringLiteral("/notes/NotesLogin"), {});
        QCOMPARE(outcome.code, qint64(-2));
    }

    void untrustedCertificateIsRefused()
    {
        TestSession session;
        TestResponder responder;
        // No extra CA configured: the self-signed peer must not be accepted.
        NetworkAccess network(configFor(responder.port(), QString()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);
        const Outcome outcome = send(client, QStringLiteral("/notes/NotesLogin"), {});
        QCOMPARE(outcome.code, qint64(-2));
        // No request is recorded, because the connection ends at the TLS handshake before any HTTP
        // is sent.
        QCOMPARE(responder.requests().size(), 0);
    }

    void formWireBytes()
    {
        TestSession session;
        User::shared().setMobile(QStringLiteral("13900000009"));
        TestResponder responder;
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        device.name = QStringLiteral("王的 iPhone");
        ServiceClient client(network, device);

        // Of the caller's values, mobile and edition pass through, while verson and PhoneAppType
        // are replaced by the client's own, as the expected body shows.
        const QJsonObject parameters{
            {QStringLiteral("mobile"), QStringLiteral("caller")},
            {QStringLiteral("verson"), QStringLiteral("9.9")},
            {QStringLiteral("PhoneAppType"), QStringLiteral("android")},
            {QStringLiteral("edition"), QStringLiteral("张 三?/&=+#~._-")},
        };
        send(client, QStringLiteral("/notes/QueryVersion2"), parameters);
        QCOMPARE(responder.requests().size(), 1);
        const TestResponder::Request& request = responder.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"),
                 QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        // Keys come out in sorted order and the client's fields are added. Spaces become %20, and
        // ?, /, ~, ., _ and - stay literal, while &, =, + and # are escaped so the edition value
        // cannot split into extra fields.
        QCOMPARE(request.body, QByteArray("PhoneAppType=ios&PhoneDeviceBrand=Apple"
                                          "&PhoneSystemDevice=%E7%8E%8B%E7%9A%84%20iPhone"
                                          "&PhoneSystemModel=iPhone%20SE%282nd%20generation%29"
                                          "&PhoneSystemVersion=17.2"
                                          "&edition=%E5%BC%A0%20%E4%B8%89?/%26%3D%2B%23~._-"
                                          "&mobile=caller&verson=ios"));
        // No token was set in this test's session, and none appears in the body.
        QVERIFY(!request.body.contains("token"));

        // Nothing but the HTTP library's own headers goes out.
        const QSet<QByteArray> allowed{"host",       "content-type",    "content-length",
                                       "connection", "accept-encoding", "accept-language",
                                       "user-agent"};
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            QVERIFY2(allowed.contains(it.key()), it.key().constData());
    }

    void jsonWireBytes()
    {
        TestSession session;
        User::shared().setMobile(QStringLiteral("13900000009"));
        User::shared().setToken(QStringLiteral("t0k"));
        TestResponder responder;
        NetworkAccess network(configFor(responder.port(), responder.caFile()));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        const QJsonObject item{{QStringLiteral("id"), QStringLiteral("1")},
                               {QStringLiteral("distription"), QJsonValue::Null}};
        // The caller's PhoneDeviceBrand is overwritten with Apple. Mobile and token are taken from
        // the session, since the caller gave neither.
        const QJsonObject parameters{{QStringLiteral("rowcount"), 2},
                                     {QStringLiteral("checkitems"), QJsonArray{item}},
                                     {QStringLiteral("PhoneDeviceBrand"), QStringLiteral("x")}};
        send(client, QStringLiteral("/notes/notescreate"), parameters, true);
        const TestResponder::Request& request = responder.requests().first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Equality with its own compact re-serialisation means the body is compact JSON with keys
        // in QJsonDocument's order.
        QCOMPARE(request.body,
                 QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(QStringLiteral("rowcount")), QJsonValue(2));
        QCOMPARE(sent.value(QStringLiteral("checkitems")), QJsonValue(QJsonArray{item}));
        QCOMPARE(sent.value(QStringLiteral("PhoneDeviceBrand")),
                 QJsonValue(QStringLiteral("Apple")));
        QCOMPARE(sent.value(QStringLiteral("PhoneSystemModel")),
                 QJsonValue(QStringLiteral("iPhone SE(2nd generation)")));
        QCOMPARE(sent.value(QStringLiteral("verson")), QJsonValue(QStringLiteral("ios")));
        QCOMPARE(sent.value(QStringLiteral("mobile")), QJsonValue(QStringLiteral("13900000009")));
        QCOMPARE(sent.value(QStringLiteral("token")), QJsonValue(QStringLiteral("t0k")));
        // The count is 3 caller keys, plus the 6 fields the client adds (PhoneAppType,
        // PhoneDeviceBrand, PhoneSystemDevice, PhoneSystemModel, PhoneSystemVersion, verson), plus
        // mobile and token. Subtract 1 because PhoneDeviceBrand was already among the caller's
        // keys, giving 10.
        QCOMPARE(sent.size(), 3 + 6 + 2 - 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceClient)
#include "tst_serviceclient.moc"
