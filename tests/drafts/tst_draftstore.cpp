/*
 * Tests DraftStore against real files in temporary directories. A separate writer process is
 * killed mid-save to check what survives a crash. Damaged databases and hand-edited rows are
 * checked on reload, alongside account separation, call ordering, photo retention by id and file
 * permissions. loadNow turns the store's asynchronous load and decodePhotos callbacks into a
 * blocking call by spinning the event loop, so each test asserts on a restored Draft directly. The
 * free helpers matchDraftItems and draftAccount are tested with data tables.
 */
#include "draftfixture.h"
#include "drafts/draftstore.h"
#include "testsession.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace veltrane;

namespace {

// Loads in two steps: load delivers the draft, then, only when it has photos, decodePhotos
// replaces them with the decoded list. Each step waits up to ten seconds and aborts the whole run
// on timeout rather than returning a half-loaded draft.
std::optional<Draft> loadNow(DraftStore& store, const DraftKey& key)
{
    std::optional<Draft> result;
    bool delivered = false;
    // Both callbacks are tied to this stack object, and the waits keep it alive until they have
    // run.
    QObject context;
    store.load(key, &context, [&](std::optional<Draft> draft) {
        result = std::move(draft);
        delivered = true;
    });
    if (!QTest::qWaitFor([&] { return delivered; }, 10'000))
        qFatal("the draft never came back");
    if (result && !result->photos.isEmpty()) {
        bool decoded = false;
        store.decodePhotos(result->photos, &context, [&](QList<DraftPhoto> photos) {
            result->photos = std::move(photos);
            decoded = true;
        });
        if (!QTest::qWaitFor([&] { return decoded; }, 10'000))
            qFatal("the draft's photos never came back");
    }
    return result;
}

QStringList photoFiles(const QString& directory)
{
    // Hidden files are counted too, so a leftover temporary or dot-file from an interrupted write
    // raises the count.
    return QDir(directory + QStringLiteral("/photos")).entryList(QDir::Files | QDir::Hidden);
}

bool looksLike(const QImage& image, const QColor& colour)
{
    // Only the centre pixel is sampled: at 120,90 in a 240 by 180 photo it lies outside the darker
    // rectangle at 20..80 by 20..60. The tolerance of 8 per channel allows for lossy encoding.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(centre.red() - colour.red()) < 8
           && std::abs(centre.green() - colour.green()) < 8
           && std::abs(centre.blue() - colour.blue()) < 8;
}

Draft simpleDraft(const DraftKey& key, const QString& text, int photos = 0)
{
    // The single descriptionText lets tests tell drafts apart; photos get fixture ids 0, 1, … and
    // no url.
    Draft draft{key, QJsonObject{{QStringLiteral("descriptionText"), text}}, {}};
    for (int i = 0; i < photos; ++i) {
        draft.photos.append(DraftPhoto{draftfixture::photoId(i),
                                       QStringLiteral("photos"),
                                       {},
                                       draftfixture::photo(draftfixture::colourOf(i))});
    }
    return draft;
}

} // namespace

class TestDraftStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A writer killed at an arbitrary moment leaves the last whole version: fields and photos
    // agree, the photos look as saved, and no half-written file survives the next start.
    void killedWriterLeavesLastWholeVersion()
    {
        QTemporaryDir dir;
        QProcess writer;
        // The writer's program path comes from the VELTRANE_DRAFT_WRITER definition; the temporary
        // directory becomes its store folder.
        writer.start(QStringLiteral(VELTRANE_DRAFT_WRITER), {dir.path()});
        QVERIFY(writer.waitForStarted());
        int lastReported = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (writer.canReadLine()) {
                    const QByteArray line = writer.readLine().trimmed();
                    // Each line reads "version N"; the text after the first space is parsed, so
                    // lastReported ends as the newest version the writer confirmed flushed.
                    lastReported = line.mid(line.indexOf(' ') + 1).toInt();
                }
                // Waiting for five versions lets several saves go by, alternating between two and
                // three photos, before the kill.
                return lastReported >= 5;
            },
            30'000));
        writer.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(writer.waitForFinished());

        DraftStore store(dir.path());
        const std::optional<Draft> draft = loadNow(store, draftfixture::key);
        QVERIFY(draft);
        const int version = draft->fields.value(QStringLiteral("version")).toInt();
        // The store may hold a newer version than the last one printed, since the kill can land
        // between flush and print, but never an older one.
        QVERIFY2(version >= lastReported, qPrintable(QString::number(version)));
        // Regenerating the expected draft from its own version number checks that fields and
        // photos came from the same save.
        const Draft expected = draftfixture::version(version);
        QCOMPARE(draft->fields, expected.fields);
        QCOMPARE(draft->photos.size(), expected.photos.size());
        for (qsizetype i = 0; i < expected.photos.size(); ++i) {
            QCOMPARE(draft->photos[i].id, expected.photos[i].id);
            QCOMPARE(draft->photos[i].list, expected.photos[i].list);
            QCOMPARE(draft->photos[i].url, expected.photos[i].url);
            QCOMPARE(draft->photos[i].image.size(), expected.photos[i].image.size());
            QVERIFY(looksLike(draft->photos[i].image, draftfixture::colourOf(int(i))));
        }
        // The files on disk must match the photo count, so no file from an earlier version or a
        // partial write remains.
        QCOMPARE(photoFiles(dir.path()).size(), expected.photos.size());
    }

    // A damaged database is set aside rather than keeping every later draft from being saved.
    void damagedDatabaseIsReplaced()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("drafts.sqlite")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' lack an SQLite header, so the file cannot be used as a database.
        file.write(QByteArray(8192, 'x'));
        file.close();
        const DraftKey key{QStringLiteral("u:张工"), DraftKey::hazard, {}};
        {
            // ignoreMessage makes the store's "Drafts: " warning expected; the test fails if it is
            // not logged.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Drafts: .*"));
            DraftStore store(dir.path());
            store.save(simpleDraft(key, QStringLiteral("after"), 1));
        }
        DraftStore store(dir.path());
        const std::optional<Draft> draft = loadNow(store, key);
        QVERIFY(draft);
        QCOMPARE(draft->photos.size(), 1);
        // Exactly one set-aside copy of the damaged file is expected beside the new database.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("drafts.sqlite.broken-*")}).size(), 1);
    }

    void accountsSeeOnlyTheirOwn()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        const DraftKey mine{QStringLiteral("u:张工"), DraftKey::hazard, {}};
        const DraftKey theirs{QStringLiteral("u:李工"), DraftKey::hazard, {}};
        store.save(simpleDraft(mine, QStringLiteral("mine"), 1));
        store.save(simpleDraft(theirs, QStringLiteral("theirs"), 1));

        QCOMPARE(loadNow(store, mine)->fields.value(QStringLiteral("descriptionText")),
                 QStringLiteral("mine"));
        QCOMPARE(loadNow(store, theirs)->fields.value(QStringLiteral("descriptionText")),
                 QStringLiteral("theirs"));
        // An unknown account and another kind for the same account both find nothing: each part of
        // the key separates drafts.
        QVERIFY(!loadNow(store, {QStringLiteral("u:王工"), DraftKey::hazard, {}}));
        QVERIFY(!loadNow(store, {QStringLiteral("u:张工"), DraftKey::onsite, {}}));
        // Nobody signed in: nothing kept, nothing shown.
        store.save(simpleDraft({QString(), DraftKey::hazard, {}}, QStringLiteral("anon")));
        QVERIFY(!loadNow(store, {QString(), DraftKey::hazard, {}}));

        // One account's removal leaves the other's draft and photo.
        store.remove(theirs);
        QVERIFY(loadNow(store, mine));
        QVERIFY(!loadNow(store, theirs));
        // Only the remaining account's single photo file is left.
        QCOMPARE(photoFiles(dir.path()).size(), 1);
    }

    // Saves and removals of one draft apply in the order they were asked for, however they
    // were batched.
    void laterCallWins_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("expected"); // empty: no draft

        QTest::newRow("save") << QStringList{"a"} << "a";
        QTest::newRow("save, save") << QStringList{"a", "b"} << "b";
        QTest::newRow("save, remove") << QStringList{"a", "-"} << "";
        QTest::newRow("save, remove, save") << QStringList{"a", "-", "c"} << "c";
    }
    // All calls go to one store that is then destroyed, so they may be combined before reaching
    // disk; a fresh store then checks that only the last call's effect survived.
    void laterCallWins()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, expected);
        const DraftKey key{QStringLiteral("u:张工"), DraftKey::onsite, QStringLiteral("KS-1")};
        QTemporaryDir dir;
        {
            DraftStore store(dir.path());
            for (const QString& call : calls) {
                if (call == QStringLiteral("-"))
                    store.remove(key);
                else
                    store.save(simpleDraft(key, call, 2));
            }
        }
        // A new store, as after a restart.
        DraftStore store(dir.path());
        const std::optional<Draft> draft = loadNow(store, key);
        QCOMPARE(draft.has_value(), !expected.isEmpty());
        // After a final removal no photo files may remain; after a final save, exactly that save's
        // two, none left over from earlier saves.
        QCOMPARE(photoFiles(dir.path()).size(), expected.isEmpty() ? 0 : 2);
        if (draft)
            QCOMPARE(draft->fields.value(QStringLiteral("descriptionText")).toString(), expected);
    }

    // A photo is encoded once: later saves may carry only its id. A photo left out of a save
    // loses its file; the others keep theirs and their order.
    void photosAreKeptByIdAndDroppedWhenRemoved()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        const DraftKey key{QStringLiteral("u:张工"), DraftKey::hazard, {}};
        Draft draft = simpleDraft(key, QStringLiteral("x"), 3);
        store.save(draft);
        // Flushing puts the first save, with its three encoded images, on disk before the second
        // save drops the images.
        store.flush();

        draft.photos.removeAt(1);
        for (DraftPhoto& photo : draft.photos)
            photo.image = QImage();
        // After removeAt(1), index 1 holds the photo with id 2; its url changes to check that
        // details update without a new image.
        draft.photos[1].url = QStringLiteral("http://files/c.jpg");
        store.save(draft);

        const std::optional<Draft> restored = loadNow(store, key);
        QVERIFY(restored);
        QCOMPARE(restored->photos.size(), 2);
        QCOMPARE(restored->photos[0].id, draftfixture::photoId(0));
        QCOMPARE(restored->photos[1].id, draftfixture::photoId(2));
        QCOMPARE(restored->photos[1].url, QStringLiteral("http://files/c.jpg"));
        // Photo 2's image comes back from the first save's file although the second save carried
        // none.
        QVERIFY(looksLike(restored->photos[1].image, draftfixture::colourOf(2)));
        QCOMPARE(photoFiles(dir.path()).size(), 2);
    }

    void photosWithoutUsableIdsAreNotKept()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        const DraftKey key{QStringLiteral("u:张工"), DraftKey::hazard, {}};
        Draft draft = simpleDraft(key, QStringLiteral("x"), 2);
        // An id containing path separators must not become a file name.
        draft.photos[0].id = QStringLiteral("../../escape");
        // The appended copy repeats photo 1's id; only one of the two may be kept.
        draft.photos.append(draft.photos[1]); // the same id twice
        // Two identical warnings are expected: one for the bad id and one for the duplicate.
        QTest::ignoreMessage(QtWarningMsg, "Drafts: a photo without a usable id is not kept");
        QTest::ignoreMessage(QtWarningMsg, "Drafts: a photo without a usable id is not kept");
        store.save(draft);
        const std::optional<Draft> restored = loadNow(store, key);
        QVERIFY(restored);
        QCOMPARE(restored->photos.size(), 1);
        QCOMPARE(restored->photos[0].id, draftfixture::photoId(1));
        QCOMPARE(photoFiles(dir.path()).size(), 1);
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/escape.jpg")));
    }

    // A draft's photos come back only as this store wrote them: an edited row could name any
    // file (":" a Qt resource) or an address that would be sent as the photo's.
    void savedPhotosOfAnotherFormAreDropped_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");

        // Only the untouched url row must survive; each other row writes a value the store would
        // not have written into one member of the saved photo.
        QTest::newRow("as written") << "url"
                                    << "http://files/a.jpg" << true;
        QTest::newRow("a Qt resource") << "file"
                                       << ":photo.jpg" << false;
        QTest::newRow("another draft's file")
            << "file"
            << "0123456789abcdef0123-00000000-0000-4000-8000-000000000000.jpg" << false;
        QTest::newRow("an id not made here") << "id"
                                             << "0000" << false;
        QTest::newRow("an address elsewhere") << "url"
                                              << "file:///etc/passwd" << false;
    }
    void savedPhotosOfAnotherFormAreDropped()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const DraftKey key{QStringLiteral("u:张工"), DraftKey::hazard, {}};
        {
            DraftStore store(dir.path());
            store.save(simpleDraft(key, QStringLiteral("x"), 1));
        }
        {
            // A second, separately named connection edits the saved row directly, as a hand edit
            // of the file would.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
            db.setDatabaseName(dir.filePath(QStringLiteral("drafts.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT photos FROM drafts")) && query.next());
            QJsonArray photos = QJsonDocument::fromJson(query.value(0).toByteArray()).array();
            QJsonObject photo = photos.at(0).toObject();
            photo.insert(member, value);
            photos.replace(0, photo);
            query.prepare(QStringLiteral("UPDATE drafts SET photos = ?"));
            // Every row of drafts is updated; the table holds only the one draft saved above.
            query.addBindValue(QJsonDocument(photos).toJson(QJsonDocument::Compact));
            QVERIFY(query.exec());
        }
        // The connection is removed only after db and query have left the inner scope, since Qt
        // warns when a connection still in use is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
        DraftStore store(dir.path());
        if (!kept) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Drafts: a saved photo the screen could not "
                                                    "have kept is dropped: .*"));
        }
        const std::optional<Draft> draft = loadNow(store, key);
        QVERIFY(draft);
        // A rejected photo is dropped alone; the draft itself still loads.
        QCOMPARE(draft->photos.size(), kept ? 1 : 0);
    }

    void draftsAreTheUsersAlone()
    {
        QTemporaryDir dir;
        // The subfolder does not exist yet, so the store must create it and the check covers a
        // folder it made.
        const QString folder = dir.filePath(QStringLiteral("drafts"));
        {
            DraftStore store(folder);
            store.save(simpleDraft(DraftKey{QStringLiteral("u:张工"), DraftKey::hazard, {}},
                                   QStringLiteral("x"), 1));
        }
        const QStringList files = photoFiles(folder);
        QCOMPARE(files.size(), 1);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                            | QFileDevice::ExeOther;
        for (const QString& path :
             {folder, folder + QStringLiteral("/photos"), folder + QStringLiteral("/drafts.sqlite"),
              folder + QStringLiteral("/photos/") + files.first()}) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            // No group or other permission bit may be set on the folder, the photos folder, the
            // database or the photo file.
            QVERIFY2(!(QFileInfo(path).permissions() & others), qPrintable(path));
        }
    }

    // Rows the sheet could not have written are dropped rather than sent: a judgement is "",
    // "0" or "1", texts are texts and flags are flags.
    void savedRowsAreCheckedBeforeTheyAreUsed_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("kept");

        QTest::newRow("not judged") << "isapprove" << QJsonValue("") << true;
        QTest::newRow("unqualified") << "isapprove" << QJsonValue("0") << true;
        QTest::newRow("qualified") << "isapprove" << QJsonValue("1") << true;
        QTest::newRow("judgement 7") << "isapprove" << QJsonValue("7") << false;
        // A judgement must be a string: the number 1 is refused though the text "1" is accepted.
        QTest::newRow("judgement as a number") << "isapprove" << QJsonValue(1) << false;
        QTest::newRow("description as a number") << "distription" << QJsonValue(3) << false;
        QTest::newRow("flag as a text") << "isQualified" << QJsonValue("true") << false;
    }
    void savedRowsAreCheckedBeforeTheyAreUsed()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(bool, kept);
        // Row b is always valid, so each case checks that only row a is dropped and its neighbour
        // survives.
        const QJsonArray rows{
            QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}, {member, value}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("b")},
                        {QStringLiteral("isapprove"), QStringLiteral("1")}}};
        if (!kept) {
            QTest::ignoreMessage(QtWarningMsg,
                                 "Drafts: a saved row the sheet could not have written is "
                                 "dropped: \"a\"");
        }
        const QList<std::optional<QJsonObject>> matched =
            matchDraftItems({QStringLiteral("a"), QStringLiteral("b")}, rows);
        QCOMPARE(matched.at(0).has_value(), kept);
        QVERIFY(matched.at(1).has_value());
    }

    void matchesSavedRowsToLoadedItems_data()
    {
        QTest::addColumn<QStringList>("loaded"); // "~" stands for an item without an id
        QTest::addColumn<QStringList>("saved");
        // The matched row: its id and which of the rows with that id it was; "-" for none.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("same items")
            << QStringList{"a", "b"} << QStringList{"a", "b"} << QStringList{"a#0", "b#0"};
        QTest::newRow("an item gone")
            << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << QStringList{"a#0", "c#0"};
        QTest::newRow("a new item") << QStringList{"a", "n", "b"} << QStringList{"a", "b"}
                                    << QStringList{"a#0", "-", "b#0"};
        QTest::newRow("reordered")
            << QStringList{"b", "a"} << QStringList{"a", "b"} << QStringList{"b#0", "a#0"};
        // Rows sharing an id are handed out in saved order, each used at most once, so the third
        // loaded a finds none.
        QTest::newRow("repeated id") << QStringList{"a", "a", "a"} << QStringList{"a", "a"}
                                     << QStringList{"a#0", "a#1", "-"};
        // An item without an id never matches, even with unmatched rows left over.
        QTest::newRow("no id") << QStringList{"~", "a"} << QStringList{"a"}
                               << QStringList{"-", "a#0"};
        QTest::newRow("nothing saved") << QStringList{"a"} << QStringList{} << QStringList{"-"};
    }
    void matchesSavedRowsToLoadedItems()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, expected);
        QList<std::optional<QString>> ids;
        // "~" becomes std::nullopt, the form matchDraftItems takes for an item without an id.
        for (const QString& id : loaded)
            ids.append(id == QStringLiteral("~") ? std::nullopt : std::optional<QString>(id));
        QJsonArray rows;
        QHash<QString, int> seen;
        for (const QString& id : saved) {
            rows.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("tag"), id + QStringLiteral("#") + QString::number(seen[id]++)}});
        }
        const QList<std::optional<QJsonObject>> matched = matchDraftItems(ids, rows);
        QStringList got;
        for (const std::optional<QJsonObject>& row : matched) {
            if (!row)
                got << QStringLiteral("-");
            else
                got << row->value(QStringLiteral("tag")).toString();
        }
        QCOMPARE(got, expected);
    }

    void accountOfTheSession_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("expected");

        // The key prefers the username with u:, falls back to the mobile with m:, and is empty
        // when neither is set, a key under which accountsSeeOnlyTheirOwn shows nothing is kept.
        QTest::newRow("account name") << "zhanggong"
                                      << "13800000000"
                                      << "u:zhanggong";
        QTest::newRow("mobile only") << ""
                                     << "13800000000"
                                     << "m:13800000000";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void accountOfTheSession()
    {
        QFETCH(QString, username);
        QFETCH(QString, mobile);
        QFETCH(QString, expected);
        TestSession session;
        // TestSession supplies the store and secrets a User needs; only username and mobile are
        // set.
        User user(*session.store(), *session.secrets());
        user.setUsername(username.isEmpty() ? std::nullopt : std::optional<QString>(username));
        user.setMobile(mobile.isEmpty() ? std::nullopt : std::optional<QString>(mobile));
        QCOMPARE(draftAccount(user), expected);
    }
};

QTEST_MAIN(TestDraftStore)
#include "tst_draftstore.moc"
