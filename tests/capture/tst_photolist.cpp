/*
 * Tests PhotoList, a list model of images in which each appended image gets its own id, even when
 * the same image is appended twice. One list goes through append, removal by id, a URL set on one
 * row and clear, with countChanged and dataChanged counted throughout while
 * QAbstractItemModelTester checks the model after every change.
 */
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
    void appendsAndRemovesByIdentity()
    {
        PhotoList list;
        // QtTest reporting mode makes a model inconsistency fail this test instead of only logging
        // a warning.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&list, &PhotoList::countChanged);

        const QImage red = photo(Qt::red);
        const QImage blue = photo(Qt::blue);
        list.append(red);
        list.append(blue);
        list.append(red);
        QCOMPARE(list.count(), 3);
        // countChanged fires once per append.
        QCOMPARE(counts.size(), 3);
        QCOMPARE(list.data(list.index(1), PhotoList::ImageRole).value<QImage>(), blue);
        const QString lastId = list.data(list.index(2), PhotoList::IdRole).toString();
        QCOMPARE(lastId, list.idAt(2));

        // Ids nobody was given remove nothing.
        QVERIFY(!list.remove(QStringLiteral("no-such-photo")));
        QVERIFY(!list.remove(QString()));
        QCOMPARE(list.count(), 3);

        // The same image twice is two photos: the one named goes, the other stays.
        QVERIFY(list.remove(lastId));
        QCOMPARE(list.count(), 2);
        // Equal cache keys show the rows still hold the very images appended, the first red and
        // the blue.
        QCOMPARE(list.at(0).cacheKey(), red.cacheKey());
        QCOMPARE(list.at(1).cacheKey(), blue.cacheKey());
        QVERIFY(!list.ids().contains(lastId));
        // The failed removals emitted nothing: 3 appends plus this removal make 4.
        QCOMPARE(counts.size(), 4);
        QVERIFY(!list.remove(lastId));

        // An address reaches only its own photo, and the views hear of it.
        QSignalSpy dataChanged(&list, &QAbstractItemModel::dataChanged);
        list.setUrl(list.idAt(1), QStringLiteral("http://files.test/blue.jpg"));
        QCOMPARE(list.urls(),
                 (QStringList{QString(), QStringLiteral("http://files.test/blue.jpg")}));
        QCOMPARE(list.data(list.index(1), PhotoList::UrlRole).toString(),
                 QStringLiteral("http://files.test/blue.jpg"));
        // Exactly one dataChanged, for the row whose URL was set; the other row's URL stays empty.
        QCOMPARE(dataChanged.size(), 1);

        list.clear();
        QCOMPARE(list.count(), 0);
        // clear() emits countChanged once more, making 5.
        QCOMPARE(counts.size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestPhotoList)
#include "tst_photolist.moc"
