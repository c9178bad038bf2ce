/*
 * Uploads three photos of different sizes to a DemoServer's file store through uploadPhotos. It
 * then downloads each returned address with the same network manager and checks the bytes against
 * jpegAtHalfQuality of the matching original. All three sizes differ, so each download is matched
 * to its source by its dimensions alone. The addresses come in arrival order, so the served sizes
 * are sorted before the final comparison.
 */
#include "demoserver.h"
#include "expectedjpeg.h"
#include "photos/photoupload.h"
#include "service/networkaccess.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkReply>
#include <QPainter>
#include <QTest>

#include <memory>

using namespace veltrane;

namespace {

QImage photo(QSize size, const QColor& tint)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The radial gradient and thick white ring give each photo enough detail for the encoder to
    // work on.
    QRadialGradient gradient(QPointF(size.width() / 3.0, size.height() / 2.0), size.width());
    gradient.setColorAt(0, tint);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(image.rect().adjusted(40, 40, -40, -40));
    return image;
}

} // namespace

// Photos sent to the demo server's file store come back from the returned addresses unchanged.
class TestPhotoUploadDemoServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedPhotosAreServedBack()
    {
        DemoServer server;
        // If the upload later fails, the server's log becomes the failure message.
        QVERIFY(server.start(DemoServer::fastHashing));
        NetworkAccess network(server.configuration());
        const QList<QImage> photos{photo({1600, 1200}, Qt::darkYellow), photo({640, 480}, Qt::cyan),
                                   photo({480, 800}, Qt::magenta)};

        int calls = 0;
        bool allSucceeded = false;
        QStringList urls;
        uploadPhotos(network, photos, [&](bool ok, const QStringList& stored) {
            ++calls;
            allSucceeded = ok;
            urls = stored;
        });
        // The wait is 30 seconds because the largest photo is 1600 by 1200.
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QVERIFY2(allSucceeded, qPrintable(server.log()));
        QCOMPARE(urls.size(), photos.size());

        QList<QSize> served;
        for (const QString& url : std::as_const(urls)) {
            QVERIFY2(url.startsWith(QStringLiteral("http://")), qPrintable(url));
            // The unique_ptr deletes each reply at the end of its loop iteration.
            std::unique_ptr<QNetworkReply> reply(network.manager().get(QNetworkRequest(QUrl(url))));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            const QByteArray stored = reply->readAll();

            QBuffer buffer;
            buffer.setData(stored);
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QSize size = reader.size();
            // The three photo sizes are distinct, so the size the reader reports picks out exactly
            // one original.
            const auto original = std::find_if(photos.cbegin(), photos.cend(),
                                               [&](const QImage& p) { return p.size() == size; });
            QVERIFY2(original != photos.cend(), qPrintable(url));
            const QByteArray sent = jpegAtHalfQuality(*original);
            QCOMPARE(stored.size(), sent.size());
            QVERIFY(stored == sent);
            served << size;
        }
        // The widths 480, 640 and 1600 are distinct, so sorting by width alone gives a fixed
        // order.
        std::sort(served.begin(), served.end(),
                  [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(served, (QList<QSize>{{480, 800}, {640, 480}, {1600, 1200}}));
    }
};

QTEST_MAIN(TestPhotoUploadDemoServer)
#include "tst_photoupload_demoserver.moc"
