/*
 * Tests how PhotoList keeps a stable id and an upload address for each photo across append, remove
 * and clear. It also tests how draftPhotos and restoreDraftPhotos carry those entries out to a
 * saved draft and back, tagged with a list name. photo() makes tiny grey images that differ only
 * by shade.
 */
#include "capture/photolist.h"
#include "photos/photodrafts.h"

#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

QImage photo(int shade)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
}

} // namespace

class TestPhotoDrafts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adding or removing a photo touches only that photo's entry: the others keep their ids
    // and the addresses their uploads earned.
    void eachPhotoKeepsItsOwnEntry()
    {
        PhotoList list;
        list.append(photo(10));
        // The spy starts after the first append, so it only counts what follows. Two appends, two
        // setUrl calls, one remove and one append make the six changes checked below.
        QSignalSpy changed(&list, &PhotoList::changed);
        list.append(photo(20));
        list.append(photo(30));
        const QStringList ids = list.ids();
        QCOMPARE(ids.size(), 3);
        // A set built from the ids proves that all three are distinct, not merely that there are
        // three.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 3);
        list.setUrl(ids[0], QStringLiteral("http://f/a"));
        list.setUrl(ids[2], QStringLiteral("http://f/c"));
        QCOMPARE(list.urls(), (QStringList{"http://f/a", "", "http://f/c"}));

        // The middle photo is removed by its id. Its neighbours must keep both their ids and their
        // addresses.
        QVERIFY(list.remove(list.idAt(1)));
        QCOMPARE(list.ids(), (QStringList{ids[0], ids[2]}));
        QCOMPARE(list.urls(), (QStringList{"http://f/a", "http://f/c"}));
        list.append(photo(40));
        // Only the first two ids are compared, since the new photo's id cannot be known in
        // advance.
        QCOMPARE(list.ids().mid(0, 2), (QStringList{ids[0], ids[2]}));
        QCOMPARE(list.urls(), (QStringList{"http://f/a", "http://f/c", ""}));
        QCOMPARE(changed.size(), 6);

        const QList<DraftPhoto> photos = draftPhotos(list, QStringLiteral("items"));
        QCOMPARE(photos.size(), 3);
        QCOMPARE(photos[1].id, ids[2]);
        QCOMPARE(photos[1].list, QStringLiteral("items"));
        QCOMPARE(photos[1].url, QStringLiteral("http://f/c"));
        // An equal cacheKey shows that the draft holds the same image data as the list's entry at
        // that position.
        QCOMPARE(photos[1].image.cacheKey(), list.at(1).cacheKey());

        list.clear();
        QVERIFY(list.ids().isEmpty());
        QVERIFY(draftPhotos(list, QStringLiteral("items")).isEmpty());
    }

    void restoreTakesItsOwnListsPhotosWithTheirEntries()
    {
        PhotoList list;
        const QList<DraftPhoto> saved{
            {QStringLiteral("id-1"), QStringLiteral("location"), QStringLiteral("http://f/l"),
             photo(1)},
            {QStringLiteral("id-2"), QStringLiteral("items"), QStringLiteral("http://f/i"),
             photo(2)},
            {QStringLiteral("id-3"), QStringLiteral("items"), QString(), photo(3)},
        };
        // Only the entries saved under "items" are taken, in their saved order, with their ids and
        // addresses. The "location" entry is left out.
        restoreDraftPhotos(list, QStringLiteral("items"), saved);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.ids(), (QStringList{"id-2", "id-3"}));
        QCOMPARE(list.urls(), (QStringList{"http://f/i", ""}));
        // A photo added afterwards gets an id of its own.
        list.append(photo(4));
        QCOMPARE(list.ids().size(), 3);
        // The new id must not be empty and must not equal any restored or skipped id.
        QVERIFY(!QStringList({"", "id-1", "id-2", "id-3"}).contains(list.ids().last()));
    }
};

QTEST_MAIN(TestPhotoDrafts)
#include "tst_photodrafts.moc"
