#include "capture/photolist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

QImage photo(Qt::GlobalColor color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestPhotoList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendsAndRemovesTheSameImage()
    {
        PhotoList list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&list, &PhotoList::countChanged);

        const QImage red = photo(Qt::red);
        const QImage blue = photo(Qt::blue);
        list.append(red);
        list.append(blue);
        list.append(red);
        QCOMPARE(list.count(), 3);
        QCOMPARE(counts.size(), 3);
        QCOMPARE(list.data(list.index(1), PhotoList::ImageRole).value<QImage>(), blue);

        // Equal pixels are not the same image.
        QVERIFY(!list.removeFirst(photo(Qt::blue)));
        QVERIFY(!list.removeFirst(red.copy()));
        QCOMPARE(list.count(), 3);

        // A copy handed out by the list (as a QML delegate holds it) is the same image; the
        // first of its two entries goes.
        const QImage fromList = list.data(list.index(2), PhotoList::ImageRole).value<QImage>();
        QVERIFY(list.removeFirst(fromList));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(0).cacheKey(), blue.cacheKey());
        QCOMPARE(list.at(1).cacheKey(), red.cacheKey());
        QCOMPARE(counts.size(), 4);

        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(counts.size(), 5);
        QVERIFY(!list.removeFirst(QImage()));
    }
};

QTEST_GUILESS_MAIN(TestPhotoList)
#include "tst_photolist.moc"
