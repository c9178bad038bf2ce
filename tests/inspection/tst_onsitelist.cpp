/*
 * Drives OnsiteCameraStep through the on-site list's photo flow without any window. open() shows
 * the camera picker for an optional key, and photos are appended to selectedImages().
 * cameraClosed() hides the picker and decides navigateToDetail(), and appeared() empties the
 * images. A scanned code goes through didFindCode(): it either takes a string key from a JSON
 * object, dismisses the scanner and shows the camera on a later event-loop turn, or leaves every
 * flag as it was.
 */
#include "inspection/onsitecamerastep.h"

#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// A small solid image. Its content never matters to these tests; each append of one adds exactly
// one entry to the selected images.
QImage photo()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

class TestOnsiteList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the camera leaves behind decides whether the sheet opens.
    void cameraCloseRule_data()
    {
        QTest::addColumn<QVariant>("key"); // invalid: the entry has no key
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("opens");
        QTest::newRow("photo taken") << QVariant(QStringLiteral("KS-A01")) << 1 << true;
        QTest::newRow("cancelled") << QVariant(QStringLiteral("KS-A01")) << 0 << false;
        QTest::newRow("entry without key") << QVariant() << 1 << false;
        // A valid QVariant holding a null QString still counts as a key, so the sheet opens,
        // unlike the invalid QVariant in the row above.
        QTest::newRow("empty key is a key") << QVariant(QString()) << 1 << true;
    }
    void cameraCloseRule()
    {
        QFETCH(QVariant, key);
        QFETCH(int, photos);
        QFETCH(bool, opens);
        OnsiteCameraStep step;
        // Only an invalid QVariant becomes nullopt; every other row, the null string included,
        // opens with a key.
        step.open(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
        QVERIFY(step.showCameraPicker());
        for (int i = 0; i < photos; ++i)
            step.selectedImages()->append(photo());
        step.cameraClosed();
        QVERIFY(!step.showCameraPicker());
        QCOMPARE(step.navigateToDetail(), opens);
        // Photos stay in selectedImages whether or not the sheet opens, so the count matches what
        // was appended in every row, cancelled ones included.
        QCOMPARE(step.selectedImages()->count(), photos);
    }

    // A photo taken for an entry without key goes with the next inspection opened, until the
    // list shows again.
    void aPhotoWithoutKeyWaitsForTheNextEntry()
    {
        OnsiteCameraStep step;
        step.open(std::nullopt);
        step.selectedImages()->append(photo());
        step.cameraClosed();
        // Without a key nothing opens, but the photo is not discarded either.
        QVERIFY(!step.navigateToDetail());

        step.open(QStringLiteral("KS-A02"));
        step.selectedImages()->append(photo());
        step.cameraClosed();
        QVERIFY(step.navigateToDetail());
        QCOMPARE(step.selectedKeyText(), QStringLiteral("KS-A02"));
        // Two images: the keyless photo carried over, plus the one taken for this key.
        QCOMPARE(step.selectedImages()->count(), 2);

        // appeared() stands for the list showing again, and it is what drops the carried photos.
        step.appeared();
        QCOMPARE(step.selectedImages()->count(), 0);
    }

    void scannedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("key"); // invalid: the code is ignored
        QTest::newRow("key and more") << R"({"key":"KS-A01","place":"一号采场"})" << QVariant("KS-A01");
        QTest::newRow("empty key") << R"({"key":""})" << QVariant(QString());
        // Only a JSON object whose key member is a string is taken. A number there, a missing key,
        // a bare string, an array, a plain number or a web address all leave the step as it was.
        QTest::newRow("numeric key") << R"({"key":5})" << QVariant();
        QTest::newRow("no key") << R"({"id":"KS-A01"})" << QVariant();
        QTest::newRow("bare string") << R"("KS-A01")" << QVariant();
        QTest::newRow("array") << R"(["KS-A01"])" << QVariant();
        QTest::newRow("number") << "42" << QVariant();
        QTest::newRow("web address") << "http://localhost/notice.html" << QVariant();
    }
    void scannedCodes()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, key);
        OnsiteCameraStep step;
        step.setScannerPresented(true);
        step.didFindCode(code);
        if (!key.isValid()) {
            QVERIFY(step.isScannerPresented());
            QCOMPARE(step.selectedKey(), std::nullopt);
            // Runs the event loop briefly, so a deferred camera opening would have shown by now if
            // one had been queued.
            QTest::qWait(10);
            QVERIFY(!step.showCameraPicker());
            return;
        }
        QCOMPARE(step.selectedKey(), key.toString());
        QVERIFY(!step.isScannerPresented());
        // The camera comes once the scanner has gone, not in the same turn.
        QVERIFY(!step.showCameraPicker());
        // QTRY keeps spinning the event loop until the deferred show arrives.
        QTRY_VERIFY(step.showCameraPicker());
    }
};

QTEST_GUILESS_MAIN(TestOnsiteList)
#include "tst_onsitelist.moc"
