/*
 * Tests ImagePickerController, which loads chosen pictures through the photo library and appends
 * them to a PhotoList while the list holds fewer than eight photos. selectionLimit() gives the
 * room left, 8 minus the list's count, and is checked after setSelectedImages. Two tests load real
 * PNG files through FilePhotoLibrary and wait for pendingLoads() to reach zero; the third drives
 * the library double by hand, fixing the order in which loads complete and adding photos in
 * between.
 */
#include "capture/imagepickercontroller.h"
#include "capturedoubles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace veltrane;

namespace {

// Uniform grey, so a loaded photo's first pixel tells which shade, and so which file, it came
// from.
QImage photo(int shade)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
}

// Puts count photos in the list before a pick, shades 0, 1, 2 and so on.
void fill(PhotoList& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.append(photo(i));
}

} // namespace

class TestImagePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<QUrl> m_images; // ten readable picture files
    // Three URLs that give no picture: a text file named .jpg, a PNG cut to its first 40 bytes,
    // and a file never created.
    QList<QUrl> m_unreadable;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 10; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("photo%1.png").arg(i));
            // File i holds shade 20*i, 0 to 180, so a loaded shade divided by 20 gives the file's
            // index.
            QVERIFY(photo(20 * i).save(path));
            m_images << QUrl::fromLocalFile(path);
        }
        QFile text(m_dir.filePath(QStringLiteral("notes.jpg")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QFile truncated(m_dir.filePath(QStringLiteral("truncated.png")));
        QFile whole(m_images.first().toLocalFile());
        QVERIFY(truncated.open(QIODevice::WriteOnly) && whole.open(QIODevice::ReadOnly));
        truncated.write(whole.readAll().left(40));
        truncated.close();
        m_unreadable << QUrl::fromLocalFile(text.fileName())
                     << QUrl::fromLocalFile(truncated.fileName())
                     << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")));
    }

    void neverGrowsPastEight_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        // The limit is 8 minus existing and is not clamped, so 9 existing gives -1; expected is
        // existing plus as many chosen as fit, up to 8, e.g. 6 + 5 takes only 2.
        QTest::newRow("6 + 2") << 6 << 2 << 2 << 8;
        QTest::newRow("6 + 5") << 6 << 5 << 2 << 8;
        QTest::newRow("8 + 3") << 8 << 3 << 0 << 8;
        QTest::newRow("9 + 2") << 9 << 2 << -1 << 9;
        QTest::newRow("0 + 10") << 0 << 10 << 8 << 8;
    }

    void neverGrowsPastEight()
    {
        QFETCH(int, existing);
        QFETCH(int, chosen);
        QFETCH(int, limit);
        QFETCH(int, expected);

        CaptureServices services = CaptureDoubles().services();
        services.library = std::make_shared<FilePhotoLibrary>(PictureFolders{m_dir.path(), {}, {}});
        PhotoList list;
        fill(list, existing);
        ImagePickerController picker(services);
        picker.setSelectedImages(&list);
        QCOMPARE(picker.selectionLimit(), limit);

        bool appendedOnMainThread = true;
        // Records whether every row insertion happened on the application's main thread.
        connect(&list, &QAbstractItemModel::rowsInserted, this, [&] {
            appendedOnMainThread &=
                QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        picker.pick(m_images.mid(0, chosen));
        QTRY_COMPARE(picker.pendingLoads(), 0);

        QCOMPARE(list.count(), expected);
        QVERIFY(appendedOnMainThread);
        QCOMPARE(picker.selectionLimit(), 8 - expected);
        // The library's photos are the ones chosen, as loaded from their files.
        for (int i = existing; i < list.count(); ++i) {
            // Which chosen files got in depends on the order the loads complete, so each new photo
            // is only checked, by its shade, to be one of the first `chosen` files.
            const int shade = qGray(list.at(i).pixel(0, 0));
            QVERIFY2(shade % 20 == 0 && shade / 20 < chosen, qPrintable(QString::number(shade)));
        }
    }

    void skipsItemsThatAreNoImages()
    {
        CaptureServices services = CaptureDoubles().services();
        services.library = std::make_shared<FilePhotoLibrary>(PictureFolders{m_dir.path(), {}, {}});
        PhotoList list;
        ImagePickerController picker(services);
        picker.setSelectedImages(&list);

        picker.pick({m_unreadable.at(0), m_images.at(3), m_unreadable.at(1), m_unreadable.at(2),
                     m_images.at(5)});
        QTRY_COMPARE(picker.pendingLoads(), 0);

        // Unreadable items add nothing: only files 3 and 5, shades 60 and 100, reach the list; the
        // shades are sorted because either may finish first.
        QCOMPARE(list.count(), 2);
        QList<int> shades{qGray(list.at(0).pixel(0, 0)), qGray(list.at(1).pixel(0, 0))};
        std::sort(shades.begin(), shades.end());
        QCOMPARE(shades, (QList<int>{60, 100}));
    }

    void appendsInCompletionOrderWhileRoomRemains()
    {
        CaptureDoubles doubles;
        PhotoList list;
        fill(list, 5);
        ImagePickerController picker(doubles.services());
        picker.setSelectedImages(&list);
        const QList<QUrl> chosen{QUrl(QStringLiteral("item:a")), QUrl(QStringLiteral("item:b")),
                                 QUrl(QStringLiteral("item:c"))};

        picker.pick(chosen);
        // The double records each requested URL, and the test completes requests by index in an
        // order of its own choosing.
        QCOMPARE(doubles.library->requested, chosen);
        QCOMPARE(picker.pendingLoads(), 3);

        const QImage a = photo(201), c = photo(203);
        // Five photos leave room for 3: c finishes first and goes in at row 5, b fails and adds
        // nothing, two camera photos then fill the list to 8, and a, finishing last, is dropped.
        doubles.library->finish(2, c);
        QTRY_COMPARE(list.count(), 6);
        doubles.library->finish(1, QImage()); // b cannot be loaded
        QTRY_COMPARE(picker.pendingLoads(), 1);
        // The camera adds a photo while a load is still running; it counts against the eight.
        list.append(photo(9));
        list.append(photo(10));
        doubles.library->finish(0, a);
        QTRY_COMPARE(picker.pendingLoads(), 0);

        QCOMPARE(list.count(), 8);
        QCOMPARE(list.at(5), c);
        QCOMPARE(list.at(6), photo(9));
        QCOMPARE(list.at(7), photo(10));
    }
};

QTEST_GUILESS_MAIN(TestImagePicker)
#include "tst_imagepicker.moc"
