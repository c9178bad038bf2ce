/*
 * Unit tests of CameraPickerController against the doubles. Preparing the controller writes the
 * first preferred language, and a taken photo is appended to the selected PhotoList with a copy
 * kept in the album. Without a camera, a photo is loaded from an image file, and an unreadable
 * file leaves the picker open. Each of these tests checks that finished is emitted once, whether a
 * photo arrives, a capture fails or the user cancels. The last test writes two photos through
 * PicturesFolderAlbum and reads the folder back.
 */
#include "capture/camerapickercontroller.h"
#include "capturedoubles.h"

#include <QDir>
#include <QImageReader>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltrane;

namespace {

// A solid image of one colour; its size defaults to 64×48.
QImage photo(Qt::GlobalColor color, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestCameraPicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Every test writes its ini and image files into m_dir, so nothing can run without it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesTheFirstPreferredLanguageBeforeShowing_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("several") << QStringList{QStringLiteral("zh-Hans-CN"),
                                                QStringLiteral("en-US")}
                                 << QVariant(QStringList{QStringLiteral("zh-Hans-CN")});
        QTest::newRow("one") << QStringList{QStringLiteral("en-GB")}
                             << QVariant(QStringList{QStringLiteral("en-GB")});
        // With no preferred language, nothing is stored: the key must be absent, so reading it
        // gives an invalid QVariant.
        QTest::newRow("none") << QStringList() << QVariant();
    }

    void writesTheFirstPreferredLanguageBeforeShowing()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QVariant, stored);
        // One ini file per data row, named after the row's tag, so rows never read each other's
        // writes.
        const QString ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
        CaptureDoubles doubles;
        doubles.preferredLanguages = preferred;
        CaptureServices services = doubles.services();
        // The recording double is replaced by the settings-backed preference, so the write lands
        // in a real ini file.
        services.languages = std::make_shared<SettingsLanguagePreference>(ini);
        CameraPickerController camera(services);

        camera.prepare();

        // Read back by a separate settings object: the value reached the file.
        QSettings settings(ini, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("AppleLanguages"));
        // Comparing validity first covers the "none" row, where the key must be missing rather
        // than hold an empty list.
        QCOMPARE(value.isValid(), stored.isValid());
        if (stored.isValid())
            QCOMPARE(value.toStringList(), stored.toStringList());
    }

    void appendsThePhotoAndKeepsACopy_data()
    {
        QTest::addColumn<int>("existing");
        QTest::newRow("empty list") << 0;
        QTest::newRow("8 photos") << 8;
        // The ninth photo is still appended, since the camera applies no count limit.
        QTest::newRow("9 photos: the camera has no limit") << 9;
    }

    void appendsThePhotoAndKeepsACopy()
    {
        QFETCH(int, existing);
        CaptureDoubles doubles;
        PhotoList list;
        for (int i = 0; i < existing; ++i)
            list.append(photo(Qt::gray));
        CameraPickerController camera(doubles.services());
        camera.setSelectedImages(&list);
        QSignalSpy finished(&camera, &CameraPickerController::finished);

        camera.prepare();
        // A 4000×3000 photo: the cacheKey checks below show that it is stored unscaled.
        const QImage taken = photo(Qt::red, {4000, 3000});
        camera.takePhoto(taken);

        QCOMPARE(list.count(), existing + 1);
        QCOMPARE(list.at(existing).cacheKey(), taken.cacheKey()); // as taken, not re-encoded
        QCOMPARE(doubles.album->kept.size(), 1);
        QCOMPARE(doubles.album->kept.first().cacheKey(), taken.cacheKey());
        QCOMPARE(finished.size(), 1);
    }

    void takesThePhotoFromAnImageFileWithoutACamera()
    {
        CaptureDoubles doubles;
        PhotoList list;
        CameraPickerController camera(doubles.services());
        camera.setSelectedImages(&list);
        // The doubles default to cameraPresent false, so the controller reports no camera.
        QVERIFY(!camera.cameraAvailable());
        QSignalSpy finished(&camera, &CameraPickerController::finished);
        const QString file = m_dir.filePath(QStringLiteral("site.png"));
        QVERIFY(photo(Qt::blue, {300, 200}).save(file));

        camera.prepare();
        camera.takePhotoFromFile(QUrl::fromLocalFile(file));
        // Loading from a file is asynchronous: busy is true straight after the call, and finished
        // only comes later, hence QTRY_COMPARE.
        QVERIFY(camera.busy());
        QTRY_COMPARE(finished.size(), 1);

        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(0).size(), QSize(300, 200));
        QCOMPARE(list.at(0).pixelColor(10, 10), QColor(Qt::blue));
        // The file is on the device already; only camera photos go to the album.
        QVERIFY(doubles.album->kept.isEmpty());
        QVERIFY(!camera.busy());
    }

    void anUnreadableFileKeepsTheCameraOpen()
    {
        CaptureDoubles doubles;
        PhotoList list;
        CameraPickerController camera(doubles.services());
        camera.setSelectedImages(&list);
        QSignalSpy finished(&camera, &CameraPickerController::finished);

        camera.prepare();
        camera.takePhotoFromFile(
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png"))));
        // The failure shows only through fileUnreadable: finished is not emitted and the picker
        // stays open for another try.
        QTRY_VERIFY(camera.fileUnreadable());

        QVERIFY(!camera.busy());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(list.count(), 0);
        QVERIFY(doubles.album->kept.isEmpty());
    }

    void cancelLeavesTheListUnchanged_data()
    {
        QTest::addColumn<bool>("whileLoadingAFile");
        QTest::newRow("nothing taken") << false;
        QTest::newRow("while a file loads") << true;
    }

    // In the loading row, cancel comes while the file load is still running. cancel must emit
    // finished at once, and the late load must neither append nor emit a second time.
    void cancelLeavesTheListUnchanged()
    {
        QFETCH(bool, whileLoadingAFile);
        CaptureDoubles doubles;
        PhotoList list;
        list.append(photo(Qt::gray));
        CameraPickerController camera(doubles.services());
        camera.setSelectedImages(&list);
        QSignalSpy finished(&camera, &CameraPickerController::finished);
        const QString file = m_dir.filePath(QStringLiteral("late.png"));
        QVERIFY(photo(Qt::green, {2000, 1500}).save(file));

        camera.prepare();
        if (whileLoadingAFile)
            camera.takePhotoFromFile(QUrl::fromLocalFile(file));
        camera.cancel();
        QCOMPARE(finished.size(), 1);
        QTest::qWait(300); // time for a late load to (wrongly) arrive

        QCOMPARE(list.count(), 1);
        QVERIFY(doubles.album->kept.isEmpty());
        QCOMPARE(finished.size(), 1);
    }

    void aFailedCaptureClosesWithoutAppending()
    {
        CaptureDoubles doubles;
        PhotoList list;
        CameraPickerController camera(doubles.services());
        camera.setSelectedImages(&list);
        QSignalSpy finished(&camera, &CameraPickerController::finished);

        // A null QImage stands for a failed capture; it is handled even without a prior prepare().
        camera.takePhoto(QImage());

        QCOMPARE(finished.size(), 1);
        QCOMPARE(list.count(), 0);
        QVERIFY(doubles.album->kept.isEmpty());
    }

    void albumKeepsAJpegInItsFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("Pictures/new"));
        // The nested folder does not exist yet, so the album must create it before the first
        // write.
        PicturesFolderAlbum album(folder);
        album.keepCopy(photo(Qt::red, {120, 90}));
        // Writes run asynchronously. Waiting on lastWrite() after each keep makes both files exist
        // before the folder is listed.
        album.lastWrite().waitForFinished();
        album.keepCopy(photo(Qt::blue, {120, 90}));
        album.lastWrite().waitForFinished();

        const QStringList files = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files);
        // Two keeps must produce two distinct .jpg files, so their names must not collide.
        QCOMPARE(files.size(), 2);
        for (const QString& name : files) {
            QImageReader reader(QDir(folder).filePath(name));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(120, 90));
        }
    }
};

// Runs under a QCoreApplication: these tests open no window.
QTEST_GUILESS_MAIN(TestCameraPicker)
#include "tst_camerapicker.moc"
