/*
 * Tests the gallery picker against real folders made in a temporary directory: how
 * listGalleryFolder filters and orders a folder, how PictureFolders chooses its places and start
 * folder, and how GalleryPickerController browses, builds breadcrumbs, numbers a multiple
 * selection and reports once per showing. initTestCase builds every folder once, and the tests
 * after it only read them. Most controller tests go through shown(), which sets the selection mode
 * and limit before reset() and waits for the first listing to end. Listings end after openFolder
 * or goUp returns, so the tests wait on loading() before reading the models.
 */
#include "capture/galleryfolder.h"
#include "capture/gallerypickercontroller.h"
#include "capturedoubles.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace veltrane;

namespace {

// Makes the files and (names ending in '/') folders, all empty, below `root`.
bool populate(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = QDir(root).filePath(name);
        // A name ending in '/' becomes a folder along with all its missing parents, e.g.
        // "home/samples/inner/deeper/" makes inner too; the first failure returns false and keeps
        // what was already made.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
        } else {
            // Any other name first gets its parent folders; opening it for writing creates the
            // empty file, which is closed when `file` goes out of scope.
            QFile file(path);
            if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

// Reads the name role of every row in the model's order, so a listing can be compared as a whole.
QStringList names(const GalleryEntryModel& model)
{
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row)
        found << model.data(model.index(row), GalleryEntryModel::NameRole).toString();
    return found;
}

// The selection as the thumbnails show it: name → number, for the chosen ones.
QMap<QString, int> numbers(const GalleryEntryModel& model)
{
    QMap<QString, int> found;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int number =
            model.data(model.index(row), GalleryEntryModel::SelectionNumberRole).toInt();
        // Rows numbered zero or below count as unchosen, so only the chosen pictures land in the
        // map.
        if (number > 0)
            found.insert(model.data(model.index(row), GalleryEntryModel::NameRole).toString(),
                         number);
    }
    return found;
}

// Each crumb is a map; only its "title" is read here, while the breadcrumb test reads its "folder"
// directly.
QStringList titles(const QVariantList& crumbs)
{
    QStringList found;
    for (const QVariant& crumb : crumbs)
        found << crumb.toMap().value(QStringLiteral("title")).toString();
    return found;
}

// Resolves symbolic links, so the test's paths match the ones the gallery reports; it gives an
// empty string for a path that does not exist, so it is only called once the folders are made.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// The temporary directory lives as long as the test object, so the folders made in initTestCase
// stay for every test.
class TestGallery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_home; // the home place: holds the sample place, and more
    QString m_samples; // the sample place
    // An empty folder, offered as the pictures place.
    QString m_pictures;

    // A gallery over the test folders: places 示例图片 (samples), 图片 (pictures), 主目录 (home).
    CaptureServices services() const
    {
        // The doubles supply every other service; only the photo library is swapped for one that
        // reads the real folders, given in the order sample, pictures, home.
        CaptureServices services = CaptureDoubles().services();
        services.library =
            std::make_shared<FilePhotoLibrary>(PictureFolders{m_samples, m_pictures, m_home});
        return services;
    }

    // A fresh gallery, shown and listed.
    std::unique_ptr<GalleryPickerController> shown(bool multiple, int limit)
    {
        auto gallery = std::make_unique<GalleryPickerController>(services());
        gallery->setMultipleSelection(multiple);
        gallery->setSelectionLimit(limit);
        // Mode and limit are set before reset(), so the new showing starts with them.
        gallery->reset();
        // qWaitFor runs the event loop until the first listing ends or its default timeout passes;
        // on timeout a null pointer goes back, so the caller's QVERIFY fails rather than testing a
        // half-listed gallery.
        if (!QTest::qWaitFor([&] { return !gallery->loading(); }))
            return {};
        return gallery;
    }

    // Also used for folders, as in sample("inner"); the path need not exist.
    QUrl sample(const QString& name) const
    {
        return QUrl::fromLocalFile(QDir(m_samples).filePath(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The sample place gets four pictures and a subfolder inner holding x.png and an empty
        // deeper; pictures/ stays empty and mixed/ is filled below.
        QVERIFY(
            populate(m_dir.path(),
                     {QStringLiteral("home/samples/a.png"), QStringLiteral("home/samples/b.png"),
                      QStringLiteral("home/samples/c.jpg"), QStringLiteral("home/samples/d.gif"),
                      QStringLiteral("home/samples/inner/x.png"),
                      QStringLiteral("home/samples/inner/deeper/"), QStringLiteral("pictures/"),
                      QStringLiteral("mixed/")}));
        // These canonical forms are what places, URLs and breadcrumbs are compared against in the
        // later tests.
        m_home = canonical(m_dir.filePath(QStringLiteral("home")));
        m_samples = canonical(m_dir.filePath(QStringLiteral("home/samples")));
        m_pictures = canonical(m_dir.filePath(QStringLiteral("pictures")));
        // mixed/ holds the naming cases: hidden entries, a folder named like a picture, extensions
        // in either case, a name that is only an extension, a double extension, a tiff and two
        // Chinese names.
        QVERIFY(populate(
            m_dir.filePath(QStringLiteral("mixed")),
            {QStringLiteral("b-folder/"), QStringLiteral("A-folder/"), QStringLiteral(".hidden/"),
             QStringLiteral("album.jpg/"), QStringLiteral("img10.png"), QStringLiteral("img2.PNG"),
             QStringLiteral("Alpha.JPG"), QStringLiteral("beta.jpeg"), QStringLiteral("c.bmp"),
             QStringLiteral("d.Gif"), QStringLiteral("e.webp"), QStringLiteral("notes.txt"),
             QStringLiteral("png"), QStringLiteral("archive.png.zip"),
             QStringLiteral(".secret.png"), QStringLiteral("scan.tiff"), QStringLiteral("张工.png"),
             QStringLiteral("李工.png")}));
    }

    void listsFoldersThenImagesByName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("images");
        // Hidden entries, notes.txt, "png", archive.png.zip and scan.tiff are left out; album.jpg/
        // is listed among the folders; letters sort without regard to case; img2 comes before
        // img10, so digits compare by value.
        QTest::newRow("mixed") << QStringLiteral("mixed") << true
                               << QStringList{QStringLiteral("A-folder"),
                                              QStringLiteral("album.jpg"),
                                              QStringLiteral("b-folder")}
                               // Chinese names by pinyin, ahead of Latin ones as in Chinese lists.
                               << QStringList{
                                      QStringLiteral("李工.png"),  QStringLiteral("张工.png"),
                                      QStringLiteral("Alpha.JPG"), QStringLiteral("beta.jpeg"),
                                      QStringLiteral("c.bmp"),     QStringLiteral("d.Gif"),
                                      QStringLiteral("e.webp"),    QStringLiteral("img2.PNG"),
                                      QStringLiteral("img10.png")};
        // An existing empty folder is readable with nothing in it, while a missing path or a
        // regular file is unreadable, also with empty lists.
        QTest::newRow("empty") << QStringLiteral("pictures") << true << QStringList()
                               << QStringList();
        QTest::newRow("missing") << QStringLiteral("nowhere") << false << QStringList()
                                 << QStringList();
        QTest::newRow("a file") << QStringLiteral("mixed/c.bmp") << false << QStringList()
                                << QStringList();
    }

    void listsFoldersThenImagesByName()
    {
        QFETCH(QString, folder);
        QFETCH(bool, readable);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, images);

        const GalleryFolderListing listing = listGalleryFolder(m_dir.filePath(folder));
        QCOMPARE(listing.readable, readable);
        QCOMPARE(listing.folders, folders);
        QCOMPARE(listing.images, images);
    }

    void picturePlaces_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("pictures");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("places");
        // A path below the temporary directory that is never created.
        const QString none = m_dir.filePath(QStringLiteral("none"));
        QTest::newRow("all three") << m_samples << m_pictures << m_samples
                                   << QStringList{QStringLiteral("示例图片"),
                                                  QStringLiteral("图片"), QStringLiteral("主目录")};
        // An empty or missing sample folder drops the sample place, and the start falls back to
        // the pictures folder.
        QTest::newRow("no sample folder")
            << QString() << m_pictures << m_pictures
            << QStringList{QStringLiteral("图片"), QStringLiteral("主目录")};
        QTest::newRow("sample folder missing")
            << none << m_pictures << m_pictures
            << QStringList{QStringLiteral("图片"), QStringLiteral("主目录")};
        // With neither folder available, only home is offered and the listing starts there.
        QTest::newRow("no pictures folder yet")
            << QString() << none << m_home << QStringList{QStringLiteral("主目录")};
        // When the pictures folder is the home folder it is offered once, under the home title,
        // after the sample place.
        QTest::newRow("pictures kept in home")
            << m_samples << m_home << m_samples
            << QStringList{QStringLiteral("示例图片"), QStringLiteral("主目录")};
    }

    void picturePlaces()
    {
        QFETCH(QString, sample);
        QFETCH(QString, pictures);
        QFETCH(QString, start);
        QFETCH(QStringList, places);

        const PictureFolders folders{sample, pictures, m_home};
        QCOMPARE(folders.start(), start);
        QStringList found;
        for (const LibraryPlace& place : folders.places()) {
            found << place.title;
            // Every offered place must be an existing folder, so a missing one may not appear.
            QVERIFY(QFileInfo(place.folder.toLocalFile()).isDir());
        }
        QCOMPARE(found, places);
        // The library starts where PictureFolders says.
        QCOMPARE(FilePhotoLibrary(folders).location(), QUrl::fromLocalFile(start));
    }

    void sampleFolderComesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("startsThere");
        QTest::newRow("set") << m_samples.toLocal8Bit() << true;
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("missing folder")
            << m_dir.filePath(QStringLiteral("none")).toLocal8Bit() << false;
    }

    void sampleFolderComesFromTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, startsThere);
        // The old value is kept so the variable can be put back after this row.
        const QByteArray before = qgetenv("VELTRANE_PICTURES_DIR");
        if (variable.isEmpty())
            qunsetenv("VELTRANE_PICTURES_DIR");
        else
            qputenv("VELTRANE_PICTURES_DIR", variable);

        // Both are built while the variable holds this row's value.
        const PictureFolders folders = PictureFolders::system();
        const QString start = FilePhotoLibrary().location().toLocalFile();
        const bool offered = !folders.places().isEmpty()
                             && folders.places().first().title == QStringLiteral("示例图片");

        // Put back before the comparisons: a failing QCOMPARE returns from the function and would
        // otherwise leave the variable changed for later tests.
        if (before.isNull())
            qunsetenv("VELTRANE_PICTURES_DIR");
        else
            qputenv("VELTRANE_PICTURES_DIR", before);
        // Only a set variable naming an existing folder makes the sample place both the start and
        // the first place offered.
        QCOMPARE(start == m_samples, startsThere);
        QCOMPARE(offered, startsThere);
    }

    void breadcrumbsStartAtTheInnermostPlace_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("crumbs");
        QTest::addColumn<int>("place");
        // The place column is an index into places(): 0 for the sample place, 2 for home, -1 for
        // none.
        QTest::newRow("sample place") << m_samples << QStringList{QStringLiteral("示例图片")} << 0;
        // Below a place, the crumbs go on with one crumb per folder name.
        QTest::newRow("below it") << m_samples + QStringLiteral("/inner/deeper")
                                  << QStringList{QStringLiteral("示例图片"),
                                                 QStringLiteral("inner"), QStringLiteral("deeper")}
                                  << 0;
        // Home holds the sample place, but home itself gives the home place; the sample place wins
        // only for folders at or below it, being the innermost.
        QTest::newRow("home, around it") << m_home << QStringList{QStringLiteral("主目录")} << 2;
        // pictures-not shares its first characters with the pictures folder but is not below it,
        // so no place matches; its crumbs are checked in the test body rather than listed here.
        QTest::newRow("a name that only begins like a place")
            << m_dir.filePath(QStringLiteral("pictures-not")) << QStringList() << -1;
        // The root alone gives a single root crumb.
        QTest::newRow("outside every place")
            << QDir::rootPath() << QStringList{QStringLiteral("根目录")} << -1;
    }

    void breadcrumbsStartAtTheInnermostPlace()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, crumbs);
        QFETCH(int, place);
        GalleryPickerController gallery(services());

        gallery.openFolder(QUrl::fromLocalFile(folder));
        QCOMPARE(gallery.currentPlace(), place);
        const QVariantList found = gallery.breadcrumbs();
        if (place < 0 && folder != QDir::rootPath()) {
            // Outside the places the path is spelled out from the root.
            QCOMPARE(titles(found).first(), QStringLiteral("根目录"));
            // Joining the titles after the root crumb with '/' behind a leading '/' must give back
            // the folder: crumbs root, a, b rebuild /a/b.
            QCOMPARE(QString(QLatin1Char('/') + titles(found).mid(1).join(QLatin1Char('/'))),
                     folder);
        } else {
            QCOMPARE(titles(found), crumbs);
        }
        // Each crumb leads to its own folder, the last to the one shown.
        QCOMPARE(found.last().toMap().value(QStringLiteral("folder")).toUrl(), gallery.folder());
        // Waits for the listing openFolder started to end before the gallery is destroyed.
        QTRY_VERIFY(!gallery.loading());
    }

    void walksThroughFolders()
    {
        auto gallery = shown(false, 1);
        QVERIFY(gallery);
        // The testers check both models' signals and contents through every change made below.
        QAbstractItemModelTester folderTester(gallery->folders());
        QAbstractItemModelTester imageTester(gallery->images());
        // A fresh showing starts at the sample place.
        QCOMPARE(gallery->folder(), QUrl::fromLocalFile(m_samples));
        QCOMPARE(names(*gallery->folders()), QStringList{QStringLiteral("inner")});
        QCOMPARE(names(*gallery->images()),
                 (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png"),
                              QStringLiteral("c.jpg"), QStringLiteral("d.gif")}));
        QVERIFY(!gallery->noImages());

        // url(0) is inner, the only subfolder; loading is already true on return because the
        // listing ends later.
        gallery->openFolder(gallery->folders()->url(0));
        QVERIFY(gallery->loading());
        QTRY_VERIFY(!gallery->loading());
        QCOMPARE(names(*gallery->images()), QStringList{QStringLiteral("x.png")});
        QCOMPARE(gallery->images()->url(0), sample(QStringLiteral("inner/x.png")));

        gallery->openFolder(gallery->folders()->url(0)); // deeper: no pictures at all
        // An empty but readable folder sets noImages and not folderUnreadable.
        QTRY_VERIFY(gallery->noImages());
        QVERIFY(!gallery->folderUnreadable());

        // Two steps up from deeper lead back to the sample place.
        gallery->goUp();
        gallery->goUp();
        QTRY_VERIFY(!gallery->loading());
        QCOMPARE(gallery->folder(), QUrl::fromLocalFile(m_samples));
        QCOMPARE(gallery->images()->count(), 4);

        // A missing folder sets folderUnreadable while noImages stays false, so the two flags
        // never hold together here.
        gallery->openFolder(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nowhere"))));
        QTRY_VERIFY(gallery->folderUnreadable());
        QVERIFY(!gallery->noImages());

        // At the root there is nowhere to go up to, so goUp leaves the folder as it is.
        gallery->openFolder(QUrl::fromLocalFile(QDir::rootPath()));
        QVERIFY(!gallery->canGoUp());
        gallery->goUp();
        QCOMPARE(gallery->folder(), QUrl::fromLocalFile(QDir::rootPath()));
        QTRY_VERIFY(!gallery->loading());
    }

    void aSlowListingNeverReplacesALaterOne()
    {
        auto gallery = shown(false, 1);
        QVERIFY(gallery);
        // Two folders asked for at once: the second one wins, whichever listing ends last.
        gallery->openFolder(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("mixed"))));
        gallery->openFolder(QUrl::fromLocalFile(m_samples + QStringLiteral("/inner")));
        // Waits for every task on Qt's global thread pool and then for loading to end, so both
        // listings have had their chance to arrive.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY(!gallery->loading());
        // Only inner's x.png is shown: the result for mixed, asked for first, is not taken.
        QCOMPARE(names(*gallery->images()), QStringList{QStringLiteral("x.png")});
    }

    void selectionStaysWithinTheLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("summary");
        const QString a = QStringLiteral("a.png"), b = QStringLiteral("b.png"),
                      c = QStringLiteral("c.jpg");
        // Each row: limit, pictures tapped in order, the expected selection in order, how many
        // taps were refused, and the summary text.
        QTest::newRow("two of eight")
            << 8 << QStringList{a, b} << QStringList{a, b} << 0 << QStringLiteral("已选 2/8");
        // Limit 2, taps b, a, c: b is 1 and a is 2, then c finds no room and is refused once.
        QTest::newRow("a third past two")
            << 2 << QStringList{b, a, c} << QStringList{b, a} << 1 << QStringLiteral("已选 2/2");
        // Limit 2, taps a, b, a, c: a is 1 and b is 2, the second tap on a removes it and b
        // becomes 1, so c fits as 2 with nothing refused.
        QTest::newRow("a second tap takes it back")
            << 2 << QStringList{a, b, a, c} << QStringList{b, c} << 0 << QStringLiteral("已选 2/2");
        // A limit of 0 refuses every tap and the summary switches to the list-full text; -1
        // behaves the same, refusing both taps.
        QTest::newRow("list full") << 0 << QStringList{a} << QStringList() << 1
                                   << QStringLiteral("已达到照片数量上限，无法再添加");
        QTest::newRow("list past full") << -1 << QStringList{a, b} << QStringList() << 2
                                        << QStringLiteral("已达到照片数量上限，无法再添加");
    }

    void selectionStaysWithinTheLimit()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, taps);
        QFETCH(QStringList, chosen);
        QFETCH(int, refused);
        QFETCH(QString, summary);
        auto gallery = shown(true, limit);
        QVERIFY(gallery);
        QSignalSpy refusals(gallery.get(), &GalleryPickerController::selectionRefused);
        QSignalSpy picked(gallery.get(), &GalleryPickerController::picked);

        for (const QString& name : taps)
            gallery->activate(sample(name));

        QList<QUrl> expected;
        QMap<QString, int> expectedNumbers;
        for (const QString& name : chosen) {
            expected << sample(name);
            // Numbers run from 1 in the order chosen, so the n-th entry of chosen expects number
            // n.
            expectedNumbers.insert(name, int(expected.size()));
        }
        QCOMPARE(gallery->selectedUrls(), expected);
        QCOMPARE(numbers(*gallery->images()), expectedNumbers);
        QCOMPARE(refusals.size(), refused);
        QCOMPARE(gallery->selectionSummary(), summary);
        // Full once the count reaches the limit, with negative limits counted as 0: limit -1 with
        // nothing chosen is full.
        QCOMPARE(gallery->selectionFull(), chosen.size() >= qMax(0, limit));
        // Choosing in multiple mode reports nothing until finish().
        QCOMPARE(picked.size(), 0);

        gallery->finish();
        // finish() reports once with the whole selection in order, and not at all when nothing was
        // chosen.
        QCOMPARE(picked.size(), chosen.isEmpty() ? 0 : 1);
        if (!chosen.isEmpty())
            QCOMPARE(picked.first().first().value<QList<QUrl>>(), expected);
    }

    void selectionOutlivesAVisitElsewhere()
    {
        auto gallery = shown(true, 8);
        QVERIFY(gallery);
        gallery->activate(sample(QStringLiteral("b.png")));
        gallery->openFolder(sample(QStringLiteral("inner")));
        QTRY_VERIFY(!gallery->loading());
        // The selection spans folders: x.png takes number 2 after b.png, and each folder's model
        // shows numbers only for its own pictures.
        gallery->activate(sample(QStringLiteral("inner/x.png")));
        QCOMPARE(numbers(*gallery->images()), (QMap<QString, int>{{QStringLiteral("x.png"), 2}}));
        gallery->goUp();
        QTRY_VERIFY(!gallery->loading());
        QCOMPARE(numbers(*gallery->images()), (QMap<QString, int>{{QStringLiteral("b.png"), 1}}));

        // Shown again: nothing chosen.
        gallery->reset();
        // reset() clears the selection at once, before the new listing ends.
        QCOMPARE(gallery->selectedCount(), 0);
        QTRY_VERIFY(!gallery->loading());
        QVERIFY(numbers(*gallery->images()).isEmpty());
    }

    void aLowerLimitDropsTheLatestPictures()
    {
        auto gallery = shown(true, 3);
        QVERIFY(gallery);
        for (const QString& name :
             {QStringLiteral("c.jpg"), QStringLiteral("a.png"), QStringLiteral("b.png")})
            gallery->activate(sample(name));

        // Chosen c, a, b in that order; lowering the limit to 1 keeps the earliest, c, drops a and
        // b, and leaves the selection full.
        gallery->setSelectionLimit(1);
        QCOMPARE(gallery->selectedUrls(), QList<QUrl>{sample(QStringLiteral("c.jpg"))});
        QCOMPARE(numbers(*gallery->images()), (QMap<QString, int>{{QStringLiteral("c.jpg"), 1}}));
        QVERIFY(gallery->selectionFull());
        QCOMPARE(gallery->selectionSummary(), QStringLiteral("已选 1/1"));
    }

    void reportsOneChoicePerShowing_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<bool>("cancelFirst");
        // In single selection a tap reports at once; in multiple selection finish() reports the
        // selection.
        QTest::newRow("tap in single selection") << false << false;
        QTest::newRow("done in multiple selection") << true << false;
        QTest::newRow("cancelled") << false << true;
    }

    void reportsOneChoicePerShowing()
    {
        QFETCH(bool, multiple);
        QFETCH(bool, cancelFirst);
        auto gallery = shown(multiple, 8);
        QVERIFY(gallery);
        QSignalSpy picked(gallery.get(), &GalleryPickerController::picked);
        QSignalSpy cancelled(gallery.get(), &GalleryPickerController::cancelled);
        const QUrl a = sample(QStringLiteral("a.png"));

        // The choice, then everything else a hasty user might still tap.
        if (cancelFirst)
            gallery->cancel();
        gallery->activate(a);
        gallery->finish();
        gallery->activate(a);
        gallery->activate(sample(QStringLiteral("b.png")));
        gallery->finish();
        gallery->cancel();

        // After the showing has reported or been cancelled, later taps, finish() and cancel() do
        // nothing; even the last cancel() adds no cancelled signal.
        QCOMPARE(cancelled.size(), cancelFirst ? 1 : 0);
        QCOMPARE(picked.size(), cancelFirst ? 0 : 1);
        if (!cancelFirst)
            QCOMPARE(picked.first().first().value<QList<QUrl>>(), QList<QUrl>{a});

        // Shown again, it takes a new choice.
        gallery->reset();
        // After reset() one more pick is reported in either mode, by the tap in single selection
        // or by finish() in multiple.
        gallery->activate(a);
        gallery->finish();
        QCOMPARE(picked.size(), cancelFirst ? 1 : 2);
    }
};

// Builds a QCoreApplication main, so the tests run without windows.
QTEST_GUILESS_MAIN(TestGallery)
#include "tst_gallery.moc"
