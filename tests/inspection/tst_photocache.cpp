#include "inspection/photocache.h"
#include "inspection/photoimageprovider.h"
#include "inspectionrig.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <optional>

using namespace veltrane;

// The photographs of a check are fetched once and then served from memory; a failure is
// reported and not kept, so the next look tries again. Neither an endless body nor a huge
// picture is taken in.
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
        const QUrl url(
            QStringLiteral("https://localhost:%1/files/a.png").arg(rig.responder.port()));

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
        for (const char* address :
             {"file:///etc/hostname", "file://localhost/etc/hostname",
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

    // A body longer than the largest photo is refused as soon as its length is announced or
    // read: held open by the peer, it would otherwise never end.
    void bodyIsCapped_data()
    {
        QTest::addColumn<qint64>("announced"); // Content-Length; -1: the body's own
        QTest::addColumn<bool>("omitLength");
        QTest::addColumn<bool>("holdOpen");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("announced beyond the cap")
            << (qint64(1) << 30) << false << true << 100 << false;
        QTest::newRow("read beyond the cap") << qint64(-1) << true << true << 4096 << false;
        QTest::newRow("at the cap") << qint64(-1) << false << false << 1024 << true;
        QTest::newRow("unannounced within the cap") << qint64(-1) << true << false << 1000 << true;
    }
    void bodyIsCapped()
    {
        QFETCH(qint64, announced);
        QFETCH(bool, omitLength);
        QFETCH(bool, holdOpen);
        QFETCH(int, bodySize);
        QFETCH(bool, fetched);
        InspectionRig rig;
        TestResponder::Response response{200, QByteArray(bodySize, 'x'), "image/jpeg"};
        response.announcedLength = announced;
        response.omitLength = omitLength;
        response.holdOpen = holdOpen;
        rig.responder.respondWith(response);
        PhotoCache cache(rig.network, PhotoCache::defaultCapacityBytes, 1024);

        std::optional<QByteArray> bytes;
        QString error;
        const QUrl url(
            QStringLiteral("https://localhost:%1/files/a.jpg").arg(rig.responder.port()));
        cache.fetch(url, [&](const QByteArray& b, const QString& e) {
            bytes = b;
            error = e;
        });
        QTRY_VERIFY_WITH_TIMEOUT(bytes.has_value(), 10000);
        QCOMPARE(error.isEmpty(), fetched);
        QCOMPARE(*bytes, fetched ? QByteArray(bodySize, 'x') : QByteArray());
    }

    // Pictures beyond the pixel budget are refused before decoding; others are decoded to
    // cover the size asked for.
    void decodingKeepsToItsBudget_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("decoded"); // empty: refused
        QTest::newRow("within the budget") << QSize(40, 30) << "PNG" << QSize() << QSize(40, 30);
        QTest::newRow("beyond the budget") << QSize(41, 30) << "PNG" << QSize() << QSize();
        QTest::newRow("beyond the budget, as a JPEG")
            << QSize(30, 41) << "JPEG" << QSize() << QSize();
        QTest::newRow("scaled to cover the cell")
            << QSize(40, 20) << "JPEG" << QSize(10, 10) << QSize(20, 10);
    }
    void decodingKeepsToItsBudget()
    {
        QFETCH(QSize, original);
        QFETCH(QString, format);
        QFETCH(QSize, requested);
        QFETCH(QSize, decoded);
        QImage image(original, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&encoded, format.toLatin1().constData()));

        QString error;
        const QImage out = PhotoImageProvider::decode(encoded.data(), requested, error, 40 * 30);
        QCOMPARE(out.isNull(), decoded.isEmpty());
        QCOMPARE(error.isEmpty(), !decoded.isEmpty());
        if (!out.isNull())
            QCOMPARE(out.size(), decoded);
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
