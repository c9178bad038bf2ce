/*
 * Checks how a failure is turned into a cause text for the user. First it calls failureCause
 * directly with each mix of network error, TLS errors, HTTP status, offline flag and a flag for
 * whether the connection was made. Then it runs end to end, pointing a ServiceClient at a local
 * responder that is set up to fail in one way per row. Throughout, an empty text stands for an
 * unknown cause, and isKnown must agree with it. The end-to-end rows show that every transport
 * failure reaches the failure callback with the same numeric code and message, and only the cause
 * tells them apart.
 */
#include "fakes.h"
#include "service/failurecause.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QTcpServer>
#include <QTest>

using namespace veltrane;

class TestFailureCause : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void causeFromWhatTheStackReported_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QList<QSslError>>("sslErrors");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("expected");

        const QList<QSslError> none;
        const QList<QSslError> selfSigned{QSslError(QSslError::SelfSignedCertificate)};
        // Connection-level errors with connected false all map to the cannot-connect text. The
        // same two errors with connected true, further down, map to the timeout text instead,
        // because the server was reached.
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << none << 0 << false
                                 << false << "无法连接服务器";
        QTest::newRow("no such host")
            << QNetworkReply::HostNotFoundError << none << 0 << false << false << "无法连接服务器";
        QTest::newRow("closed before answering") << QNetworkReply::RemoteHostClosedError << none
                                                 << 0 << false << false << "无法连接服务器";
        QTest::newRow("closed before a one-shot body was answered")
            << QNetworkReply::ContentReSendError << none << 0 << false << false << "无法连接服务器";
        QTest::newRow("closed after the request went out")
            << QNetworkReply::RemoteHostClosedError << none << 0 << false << true << "连接超时";
        QTest::newRow("a one-shot body's connection closed after it went out")
            << QNetworkReply::ContentReSendError << none << 0 << false << true << "连接超时";
        QTest::newRow("timeout") << QNetworkReply::TimeoutError << none << 0 << false << false
                                 << "连接超时";
        QTest::newRow("transfer time ran out")
            << QNetworkReply::OperationCanceledError << none << 0 << false << false << "连接超时";
        // A handshake failure counts as an untrusted certificate only when TLS errors come with
        // it. With an empty list, the certificate-fine row falls back to the cannot-connect text.
        QTest::newRow("self-signed") << QNetworkReply::SslHandshakeFailedError << selfSigned << 0
                                     << false << false << "服务器证书不受信任";
        QTest::newRow("other host's certificate")
            << QNetworkReply::SslHandshakeFailedError
            << QList<QSslError>{QSslError(QSslError::HostNameMismatch)} << 0 << false << false
            << "服务器证书不受信任";
        QTest::newRow("handshake failed, certificate fine")
            << QNetworkReply::SslHandshakeFailedError << none << 0 << false << false
            << "无法连接服务器";
        // A status that arrived is reported as the HTTP cause whatever the network error is. The
        // 503 row below shows that it wins even over the offline flag.
        QTest::newRow("HTTP 502") << QNetworkReply::UnknownServerError << none << 502 << false
                                  << false << "服务器返回 HTTP 502";
        QTest::newRow("HTTP 404") << QNetworkReply::ContentNotFoundError << none << 404 << false
                                  << false << "服务器返回 HTTP 404";
        // A 200 means the transport worked, so the cause stays unknown and the empty text is
        // expected.
        QTest::newRow("HTTP 200, body of no use")
            << QNetworkReply::NoError << none << 200 << false << false << "";
        // Offline with no answer gives the no-network text, in place of the cannot-connect text
        // that host-not-found gives when online.
        QTest::newRow("device offline")
            << QNetworkReply::HostNotFoundError << none << 0 << true << false << "无网络连接";
        QTest::newRow("offline, yet answered") << QNetworkReply::UnknownServerError << none << 503
                                               << true << false << "服务器返回 HTTP 503";
        QTest::newRow("no network session") << QNetworkReply::NetworkSessionFailedError << none << 0
                                            << false << false << "无网络连接";
        QTest::newRow("cause unknown")
            << QNetworkReply::ProtocolFailure << none << 0 << false << false << "";
        QTest::newRow("no error") << QNetworkReply::NoError << none << 0 << false << false << "";
    }
    void causeFromWhatTheStackReported()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QList<QSslError>, sslErrors);
        QFETCH(int, status);
        QFETCH(bool, offline);
        QFETCH(bool, connected);
        QFETCH(QString, expected);
        // A status of 0 becomes nullopt, so no row can pass a real status of 0. The 200 rows stand
        // for an answer that came but was of no use.
        const FailureCause cause =
            failureCause(error, sslErrors, status ? std::optional<int>(status) : std::nullopt,
                         offline, connected);
        QCOMPARE(cause.text(), expected);
        // An empty expected text doubles as the check that the cause is reported as unknown.
        QCOMPARE(cause.isKnown(), !expected.isEmpty());
    }
    // The cause travels beside the code and message, which stay as they always were.
    void causeOfAFailedRequest_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cause");

        // Every transport failure reaches the failure callback as code -2 with the same message,
        // and only the cause column varies. The refusal row is an answer from the service, so it
        // carries the service's own code and message and no cause.
        QTest::newRow("refused connection") << "closed port" << qint64(-2) << "网络错误!"
                                            << "无法连接服务器";
        QTest::newRow("timeout") << "silent" << qint64(-2) << "网络错误!"
                                 << "连接超时";
        // A slow link the server stopped waiting on: it was reached, so it is no "cannot connect".
        QTest::newRow("closed after the request arrived") << "dropping" << qint64(-2) << "网络错误!"
                                                          << "连接超时";
        QTest::newRow("untrusted certificate") << "unknown CA" << qint64(-2) << "网络错误!"
                                               << "服务器证书不受信任";
        QTest::newRow("HTTP 502 with an HTML body") << "bad gateway" << qint64(-2) << "网络错误!"
                                                    << "服务器返回 HTTP 502";
        QTest::newRow("the service refused") << "refusal" << qint64(7) << "密码错误"
                                             << "";
    }
    void causeOfAFailedRequest()
    {
        QFETCH(QString, peer);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QString, cause);

        TestSession session;
        TestResponder responder;
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = responder.port();
        config.caFile = responder.caFile();
        // The listening server lives only inside this block. By the time the request is sent it
        // has been destroyed, so the chosen port refuses connections.
        if (peer == QStringLiteral("closed port")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            config.servicePort = closed.serverPort();
        } else if (peer == QStringLiteral("silent")) {
            responder.respondWith({200, R"({"code":1})", "application/json", false, 5'000});
        } else if (peer == QStringLiteral("dropping")) {
            TestResponder::Response drop;
            drop.dropConnection = true;
            responder.respondWith(drop);
        } else if (peer == QStringLiteral("unknown CA")) {
            // Without the responder's CA file, the responder's certificate fails verification.
            config.caFile.clear();
            responder.respondWith({200, R"({"code":1})"});
        } else if (peer == QStringLiteral("bad gateway")) {
            responder.respondWith(
                {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"});
        } else {
            responder.respondWith({200, R"({"code":"7","msg":"密码错误"})"});
        }
        NetworkAccess network(config);
        // A short transfer timeout keeps the silent and dropping rows well inside the 20 second
        // wait below.
        network.setTransferTimeout(std::chrono::milliseconds(300));
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        int calls = 0;
        qint64 gotCode = 0;
        QString gotMessage;
        FailureCause gotCause;
        // Both callbacks count into calls. Should the success callback run instead, the count
        // still reaches one, but gotCode stays 0 and the comparisons below fail.
        client.requestJSON(
            QStringLiteral("/notes/notescreate"), HttpMethod::Post, {},
            [&](const AppResponse&) { ++calls; },
            [&](qint64 c, const QString& m, const FailureCause& why) {
                ++calls;
                gotCode = c;
                gotMessage = m;
                gotCause = why;
            });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20'000);
        QCOMPARE(gotCode, code);
        QCOMPARE(gotMessage, message);
        QCOMPARE(gotCause.text(), cause);
    }
};

QTEST_GUILESS_MAIN(TestFailureCause)
#include "tst_failurecause.moc"
