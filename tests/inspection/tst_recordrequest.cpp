/*
 * Checks that requestRecord, run through a ServiceClient pointed at a local TestResponder, calls
 * exactly one of its two callbacks, and does so on the application's main thread, whatever the
 * reply body is. The rows cover long and short item lists, a JSON member of the wrong type, a
 * refusal carrying the service's own code and message, and a body that is not JSON. Each failing
 * row fixes the code and text the failure callback must receive, and each list row fixes how many
 * items are decoded.
 */
#include "fakes.h"
#include "inspection/inspectionrequests.h"
#include "service/networkaccess.h"
#include "testresponder.h"
#include "testsession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

using namespace veltrane;

namespace {

// A list reply long enough to be parsed and decoded off the main thread.
QByteArray longList(int items)
{
    // Builds a compact reply with code 1 and `items` entries whose id is their index. The last id
    // is therefore items - 1, for example 4999 for the 5000-item row.
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("project"), QStringLiteral("消防通道检查")}});
    return QJsonDocument(
               QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("checkitems"), list}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestRecordRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversOneOutcomeOnTheMainThread_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items"); // -1: the request fails
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("long list") << longList(5000) << 5000 << qint64(0) << QString();
        QTest::newRow("short list") << longList(2) << 2 << qint64(0) << QString();
        // The 100000-byte pad makes this body as heavy to parse as a long list, while db holds a
        // number; the expected failure code is -1.
        QTest::newRow("member of the wrong type")
            << QByteArray("{\"code\":1,\"db\":5,\"pad\":\"" + QByteArray(100000, 'x') + "\"}") << -1
            << qint64(-1) << QStringLiteral("数据错误!!!");
        QTest::newRow("service refusal") << QByteArray(R"({"code":7,"msg":"无权限"})") << -1
                                         << qint64(7) << QStringLiteral("无权限");
        // A body that is not JSON at all maps to code -2, distinct from the -1 given to JSON that
        // does not fit the record.
        QTest::newRow("not json") << QByteArray("<html>" + QByteArray(100000, ' ') + "</html>")
                                  << -1 << qint64(-2) << QStringLiteral("网络错误!");
    }
    void deliversOneOutcomeOnTheMainThread()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        TestSession session;
        TestResponder responder;
        responder.respondWith({200, body});
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = responder.port();
        config.caFile = responder.caFile();
        NetworkAccess network(config);
        FakeDeviceInfo device;
        ServiceClient client(network, device);

        int callbacks = 0;
        // Starts true and is ANDed with each callback's check, so a single call from another
        // thread leaves it false.
        bool onMainThread = true;
        std::optional<TodayInspectionData> record;
        qint64 failedCode = 0;
        QString failedMessage;
        const auto onThisThread = [] { return QThread::currentThread() == qApp->thread(); };
        // Passed to requestRecord as the callbacks' context. It lives until the end of the test,
        // past every wait below.
        QObject receiver;
        requestRecord<TodayInspectionData>(
            client, QStringLiteral("/notes/notestodayqzDeptKs"), {}, &receiver,
            [&](const TodayInspectionData& data) {
                ++callbacks;
                onMainThread = onMainThread && onThisThread();
                record = data;
            },
            [&](qint64 failed, const QString& text) {
                ++callbacks;
                onMainThread = onMainThread && onThisThread();
                failedCode = failed;
                failedMessage = text;
            });
        // Allows up to 20 s for the long list. The further 50 ms wait then catches a second
        // callback that arrives late.
        QTRY_COMPARE_WITH_TIMEOUT(callbacks, 1, 20000);
        QTest::qWait(50);
        QCOMPARE(callbacks, 1);
        QVERIFY(onMainThread);
        // Negative items marks a failing row: no record may be delivered, and the failure
        // callback's code and text must match the row.
        if (items < 0) {
            QVERIFY(!record);
            QCOMPARE(failedCode, code);
            QCOMPARE(failedMessage, message);
            return;
        }
        // checkitems is optional in the record, so its presence is checked before its size.
        QVERIFY(record && record->checkitems);
        QCOMPARE(record->checkitems->size(), items);
        // The last decoded item must carry the id and text written for it, which shows the order
        // and the non-Latin text survive decoding.
        QCOMPARE(record->checkitems->last().id, QString::number(items - 1));
        QCOMPARE(record->checkitems->last().project, QStringLiteral("消防通道检查"));
    }
};

QTEST_GUILESS_MAIN(TestRecordRequest)
#include "tst_recordrequest.moc"
