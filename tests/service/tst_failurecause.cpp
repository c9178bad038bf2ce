#include "service/failurecause.h"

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
        QTest::addColumn<QString>("expected");

        const QList<QSslError> none;
        const QList<QSslError> selfSigned{QSslError(QSslError::SelfSignedCertificate)};
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << none << 0 << false
                                 << "无法连接服务器";
        QTest::newRow("no such host") << QNetworkReply::HostNotFoundError << none << 0 << false
                                      << "无法连接服务器";
        QTest::newRow("closed before answering") << QNetworkReply::RemoteHostClosedError << none
                                                 << 0 << false << "无法连接服务器";
        QTest::newRow("closed before a one-shot body was answered")
            << QNetworkReply::ContentReSendError << none << 0 << false << "无法连接服务器";
        QTest::newRow("timeout") << QNetworkReply::TimeoutError << none << 0 << false << "连接超时";
        QTest::newRow("transfer time ran out") << QNetworkReply::OperationCanceledError << none
                                               << 0 << false << "连接超时";
        QTest::newRow("self-signed") << QNetworkReply::SslHandshakeFailedError << selfSigned << 0
                                     << false << "服务器证书不受信任";
        QTest::newRow("other host's certificate")
            << QNetworkReply::SslHandshakeFailedError
            << QList<QSslError>{QSslError(QSslError::HostNameMismatch)} << 0 << false
            << "服务器证书不受信任";
        QTest::newRow("handshake failed, certificate fine")
            << QNetworkReply::SslHandshakeFailedError << none << 0 << false << "无法连接服务器";
        QTest::newRow("HTTP 502") << QNetworkReply::UnknownServerError << none << 502 << false
                                  << "服务器返回 HTTP 502";
        QTest::newRow("HTTP 404") << QNetworkReply::ContentNotFoundError << none << 404 << false
                                  << "服务器返回 HTTP 404";
        QTest::newRow("HTTP 200, body of no use") << QNetworkReply::NoError << none << 200
                                                  << false << "";
        QTest::newRow("device offline") << QNetworkReply::HostNotFoundError << none << 0 << true
                                        << "无网络连接";
        QTest::newRow("offline, yet answered") << QNetworkReply::UnknownServerError << none << 503
                                               << true << "服务器返回 HTTP 503";
        QTest::newRow("no network session") << QNetworkReply::NetworkSessionFailedError << none
                                            << 0 << false << "无网络连接";
        QTest::newRow("cause unknown") << QNetworkReply::ProtocolFailure << none << 0 << false
                                       << "";
        QTest::newRow("no error") << QNetworkReply::NoError << none << 0 << false << "";
    }
    void causeFromWhatTheStackReported()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QList<QSslError>, sslErrors);
        QFETCH(int, status);
        QFETCH(bool, offline);
        QFETCH(QString, expected);
        const FailureCause cause = failureCause(
            error, sslErrors, status ? std::optional<int>(status) : std::nullopt, offline);
        QCOMPARE(cause.text(), expected);
        QCOMPARE(cause.isKnown(), !expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFailureCause)
#include "tst_failurecause.moc"
