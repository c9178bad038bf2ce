#include "inspection/photocache.h"
#include "inspectionrig.h"

#include <QTest>

using namespace veltrane;

// The photographs of a check are fetched once and then served from memory; a failure is
// reported and not kept, so the next look tries again.
class TestPhotoCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fetchesOncePerPicture()
    {
        InspectionRig rig;
        int status = 500;
        rig.responder.setHandler([&status](const TestResponder::Request&) {
            TestResponder::Response response{status, "picture-bytes", "image/png"};
            response.delayMs = 50;
            return response;
        });
        PhotoCache cache(rig.network);
        const QUrl url(QStringLiteral("https://localhost:%1/files/a.png").arg(rig.responder.port()));

        QStringList outcomes;
        const auto record = [&outcomes](const QByteArray& bytes, const QString& error) {
            outcomes.append(error.isEmpty() ? QString::fromLatin1(bytes) : QStringLiteral("error"));
        };
        cache.fetch(url, record);
        QTRY_COMPARE(outcomes, QStringList{QStringLiteral("error")});

        // Two cells asking at once share one transfer; both hear of it.
        status = 200;
        cache.fetch(url, record);
        cache.fetch(url, record);
        QTRY_COMPARE(outcomes.size(), 3);
        QCOMPARE(outcomes.mid(1), QStringList(2, QStringLiteral("picture-bytes")));
        QCOMPARE(rig.requestCount(), 2);

        // A kept picture still answers on a later turn, never inside the call.
        cache.fetch(url, record);
        QCOMPARE(outcomes.size(), 3);
        QTRY_COMPARE(outcomes.size(), 4);
        QCOMPARE(rig.requestCount(), 2);
    }

    // An address from the service never reaches the device's own files or other schemes.
    void fetchesOnlyWebAddresses()
    {
        InspectionRig rig;
        PhotoCache cache(rig.network);
        QStringList errors;
        for (const char* address : {"file:///etc/hostname", "file://localhost/etc/hostname",
                                    "qrc:/Veltrane/assets/logo.svg", "data:image/png;base64,AAAA"}) {
            cache.fetch(QUrl(QString::fromLatin1(address)),
                        [&errors](const QByteArray& bytes, const QString& error) {
                            errors.append(bytes.isEmpty() ? error : QStringLiteral("fetched"));
                        });
        }
        QTRY_COMPARE(errors.size(), 4);
        QVERIFY(!errors.contains(QStringLiteral("fetched")));
        QVERIFY(!errors.contains(QString()));
        QCOMPARE(cache.networkFetches(), 0);
    }

    // The least recently used pictures make room once the cap is reached.
    void keepsWithinItsCap()
    {
        InspectionRig rig;
        rig.responder.setHandler([](const TestResponder::Request&) {
            return TestResponder::Response{200, QByteArray(600 * 1024, 'x'), "image/png"};
        });
        PhotoCache cache(rig.network, 1024 * 1024);
        const auto url = [&rig](const char* name) {
            return QUrl(QStringLiteral("https://localhost:%1/files/%2")
                            .arg(rig.responder.port())
                            .arg(QLatin1String(name)));
        };
        int done = 0;
        const auto count = [&done](const QByteArray&, const QString&) { ++done; };
        cache.fetch(url("a"), count);
        QTRY_COMPARE(done, 1);
        cache.fetch(url("b"), count);
        QTRY_COMPARE(done, 2);
        cache.fetch(url("b"), count);
        QTRY_COMPARE(done, 3);
        QCOMPARE(rig.requestCount(), 2);
        cache.fetch(url("a"), count);
        QTRY_COMPARE(done, 4);
        QCOMPARE(rig.requestCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestPhotoCache)
#include "tst_photocache.moc"
