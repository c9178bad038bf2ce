/*
 * Tests the outbox that holds submitted sheets until the service has them. Outbox keeps entries
 * and their photo files per account in a folder. OutboxSender uploads an entry's photos in order
 * through FileStorePhotoSender, then sends the record with the returned addresses written into the
 * members named by photoMembers, and removes the entry once the service accepts it. Failures leave
 * the entry Waiting, Unconfirmed or Refused, arm a backoff retry timer or pause the sender until
 * sign-in, and survive tearing down and rebuilding the outbox and sender over the same folder. The
 * pure helpers backoffDelay and neverSent are checked against their own tables.
 */
#include "drafts/draftstore.h"
#include "fakes.h"
#include "offline/outbox.h"
#include "offline/outboxsender.h"
#include "offline/photosender.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace veltrane;
using State = OutboxEntry::State;
using namespace std::chrono_literals;

namespace {

// Entries are enqueued under this account unless a test names another, and Rig's signed-in account
// starts as this one too.
const QString account = QStringLiteral("u:li");
// Paths as the responder receives them. Entries are given shorter paths such as
// /notes/notescreate, and the prefix is added on the way out, as the path comparisons below show.
const QByteArray uploadPath = "/scfastdfs/fastdfs/upload/file/sample";
const QByteArray recordPath = "/VeltraneServer/notes/notescreate";

// A solid colour, so near() can tell a stored file by one pixel.
QImage picture(Qt::GlobalColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// An on-site sheet as it was submitted: `photos` location photos, then one item photo.
OutboxEntry onsiteEntry(int photos, const QString& who = account)
{
    Draft draft;
    draft.key = DraftKey{who, DraftKey::onsite, QStringLiteral("K1")};
    draft.fields = QJsonObject{{QStringLiteral("allapprove"), QStringLiteral("0")}};
    for (int i = 0; i < photos; ++i) {
        // With more than one photo, the last is an item photo in red and the rest are location
        // photos in blue; a lone photo is a location photo.
        const bool item = i == photos - 1 && photos > 1;
        draft.photos.append(DraftPhoto{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       item ? QStringLiteral("items") : QStringLiteral("location"),
                                       {},
                                       picture(item ? Qt::red : Qt::blue)});
    }
    const QJsonObject record{
        {QStringLiteral("key"), QStringLiteral("K1")},
        {QStringLiteral("allapprove"), QStringLiteral("0")},
        {QStringLiteral("rowcount"), 2},
        {QStringLiteral("checkitems"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                {QStringLiteral("isapprove"), QStringLiteral("1")}}}}};
    // photoMembers names the record member that receives each group's addresses: location photos
    // go to openimageurl and item photos to image.
    return OutboxEntry::fromDraft(
        draft, QStringLiteral("一号配电室"), QStringLiteral("/notes/notescreate"), record,
        QJsonObject{{QStringLiteral("location"), QStringLiteral("openimageurl")},
                    {QStringLiteral("items"), QStringLiteral("image")}});
}

TestResponder::Response stored(int n)
{
    return {200, R"({"success":true,"httpUrl":"files.test/)" + QByteArray::number(n) + R"(.jpg"})"};
}

TestResponder::Response answered(int code, const QByteArray& msg)
{
    // A service reply with the given code and message. In these tests code 1 is taken as success,
    // 0 as a refusal and 9 as an expired session.
    return {200, R"({"code":)" + QByteArray::number(code) + R"(,"msg":")" + msg + R"("})"};
}

// JPEG keeps colours only nearly.
bool near(const QString& file, Qt::GlobalColor expected)
{
    // (5, 5) lies well inside the 64 by 48 picture, away from any edge effects of the compression.
    const QColor actual = QImage(file).pixelColor(5, 5);
    const QColor wanted(expected);
    return qAbs(actual.red() - wanted.red()) < 8 && qAbs(actual.green() - wanted.green()) < 8
           && qAbs(actual.blue() - wanted.blue()) < 8;
}

// The rows below treat this reply as the connection dropping, so the sender sees a failure on the
// wire rather than an answer.
const TestResponder::Response dropped{200, {}, "application/json", true};
// Never answered within a test: the request is left on the wire.
const TestResponder::Response hung{200, R"({"code":1})", "application/json", false, 600000};

// The app's pieces around one outbox; the outbox and its sender can be torn down and made
// again over the same files, as a killed process would find them.
struct Rig
{
    TestSession session;
    TestResponder responder;
    QTemporaryDir dir;
    std::unique_ptr<NetworkAccess> network;
    FakeDeviceInfo device;
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<FileStorePhotoSender> photos;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<OutboxSender> sender;
    // Handed to the sender through its callback; only this account's entries are sent.
    QString signedIn = account;
    // Counts successful uploads, so each one is answered with the next address, starting at 1.
    int uploads = 0;

    // A nonzero port points the client at a port with nothing listening, for the unreachable case.
    // The responder's CA file is used either way.
    explicit Rig(quint16 port = 0)
    {
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = port ? port : responder.port();
        config.caFile = responder.caFile();
        network = std::make_unique<NetworkAccess>(config);
        client = std::make_unique<ServiceClient>(*network, device);
        photos = std::make_unique<FileStorePhotoSender>(*network);
        // Sets the token the records are expected to carry as their token member.
        User::shared().setToken(QStringLiteral("T1"));
        reopen();
    }

    // Answers uploads in turn with new addresses and records with `record`.
    void serve(const TestResponder::Response& record)
    {
        responder.setHandler([this, record](const TestResponder::Request& request) {
            return request.path == uploadPath ? stored(++uploads) : record;
        });
    }

    void reopen()
    {
        // The sender, built over the outbox, goes first so it never outlives it. Rebuilding both
        // stands for a killed process: the new pair sees only what was committed to the folder.
        sender.reset();
        outbox.reset();
        outbox = std::make_unique<Outbox>(dir.path());
        sender =
            std::make_unique<OutboxSender>(*outbox, *client, *photos, [this] { return signedIn; });
        // The outbox becomes ready only after loading, so entries must not be read before this.
        QTRY_VERIFY(outbox->isReady());
    }

    qint64 enqueue(const OutboxEntry& entry)
    {
        std::optional<qint64> id;
        bool done = false;
        // enqueue reports the new id, or nullopt on failure, which comes back from here as 0.
        outbox->enqueue(entry, [&](std::optional<qint64> result) {
            id = result;
            done = true;
        });
        // QTRY sits in a lambda because its failure path returns nothing, which this function's
        // qint64 return type would not accept.
        [&] { QTRY_VERIFY(done); }();
        return id.value_or(0);
    }

    [[nodiscard]] QList<QByteArray> paths() const
    {
        QList<QByteArray> paths;
        for (const TestResponder::Request& request : responder.requests())
            paths << request.path;
        return paths;
    }

    // Waits until the sender has settled: idle, after at least `requests` requests.
    [[nodiscard]] bool settled(qsizetype requests)
    {
        [&] {
            // Waits for at least `requests` requests at the responder and an idle sender. Both
            // conditions are needed, since the sender is idle before it starts as well.
            QTRY_VERIFY_WITH_TIMEOUT(responder.requests().size() >= requests && !sender->isBusy(),
                                     20000);
        }();
        QTest::qWait(20); // anything more would follow at once
        return !sender->isBusy();
    }
};

} // namespace

class TestOutbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backoffDelay_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        // Each failure doubles the wait from 30 s: 30, 60, 120 and 240. The fifth would be 480, so
        // the 300 s cap takes over from then on.
        QTest::newRow("first failure") << 1 << 30;
        QTest::newRow("second") << 2 << 60;
        QTest::newRow("third") << 3 << 120;
        QTest::newRow("fourth") << 4 << 240;
        QTest::newRow("fifth, capped") << 5 << 300;
        QTest::newRow("many") << 40 << 300;
    }
    void backoffDelay()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        QCOMPARE(OutboxSender::backoffDelay(failures).count(), seconds);
    }

    void neverSent_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<qint64>("bytesSent");
        QTest::addColumn<bool>("neverSent");
        // Only a failure before any byte of the body went out counts as never sent. Refused
        // connections, unknown hosts and TLS handshakes qualify with zero bytes, while a closed
        // connection, a timeout or a non-JSON answer does not.
        QTest::newRow("refused connection")
            << int(QNetworkReply::ConnectionRefusedError) << qint64(0) << true;
        QTest::newRow("unknown host") << int(QNetworkReply::HostNotFoundError) << qint64(0) << true;
        QTest::newRow("TLS handshake")
            << int(QNetworkReply::SslHandshakeFailedError) << qint64(0) << true;
        QTest::newRow("closed by the server")
            << int(QNetworkReply::RemoteHostClosedError) << qint64(0) << false;
        QTest::newRow("timeout") << int(QNetworkReply::OperationCanceledError) << qint64(0)
                                 << false;
        // Bytes already written rule out "never sent", even for an error that is otherwise
        // never-sent.
        QTest::newRow("body written, then refused?")
            << int(QNetworkReply::ConnectionRefusedError) << qint64(10) << false;
        QTest::newRow("an answer without JSON")
            << int(QNetworkReply::NoError) << qint64(0) << false;
    }
    void neverSent()
    {
        QFETCH(int, error);
        QFETCH(qint64, bytesSent);
        QFETCH(bool, neverSent);
        QCOMPARE(OutboxSender::neverSent(QNetworkReply::NetworkError(error), bytesSent), neverSent);
    }

    // The draft's row goes in the same step as the entry comes; the photos come along.
    void enqueueMovesTheDraftIn()
    {
        QTemporaryDir dir;
        DraftStore drafts(dir.path());
        Draft draft;
        draft.key = DraftKey{account, DraftKey::hazard, QString()};
        draft.fields = QJsonObject{{QStringLiteral("descriptionText"), QStringLiteral("漏油")}};
        draft.photos = {DraftPhoto{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   QStringLiteral("photos"),
                                   {},
                                   picture(Qt::green)}};
        // The draft store writes the photo to a file; the loaded copy shows the file, which
        // fromDraft carries into the entry.
        drafts.save(draft);
        std::optional<Draft> saved;
        bool loaded = false;
        drafts.load(draft.key, this, [&](std::optional<Draft> d) {
            saved = d;
            loaded = true;
        });
        QTRY_VERIFY(loaded);
        QVERIFY(saved && !saved->photos.first().file.isEmpty());

        OutboxEntry entry = OutboxEntry::fromDraft(
            *saved, QStringLiteral("二号井"), QStringLiteral("/notes/notescreateDanger"),
            QJsonObject{{QStringLiteral("checkname"), QStringLiteral("隐患登记")}},
            QJsonObject{{QStringLiteral("photos"), QStringLiteral("image")}});
        // One more photo the draft has not written yet.
        entry.photos.append(OutboxPhoto{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        QStringLiteral("photos"),
                                        {},
                                        {},
                                        picture(Qt::red)});
        {
            // Scoped, so this outbox is gone before the second one reads the folder, and the entry
            // must have reached disk.
            Outbox outbox(dir.path());
            bool done = false;
            outbox.enqueue(entry, [&](std::optional<qint64> id) {
                QVERIFY(id);
                done = true;
            });
            QTRY_VERIFY(done);
        }
        loaded = false;
        drafts.load(draft.key, this, [&](std::optional<Draft> d) {
            saved = d;
            loaded = true;
        });
        QTRY_VERIFY(loaded);
        // The draft is gone once the entry has come in.
        QVERIFY(!saved);

        Outbox outbox(dir.path());
        QTRY_VERIFY(outbox.isReady());
        // Entries are listed per account, so another account sees none.
        QVERIFY(outbox.entries(QStringLiteral("u:wang")).isEmpty());
        const QList<OutboxEntry> entries = outbox.entries(account);
        QCOMPARE(entries.size(), 1);
        const OutboxEntry& kept = entries.first();
        QCOMPARE(kept.name, QStringLiteral("二号井"));
        QCOMPARE(kept.draftFields, draft.fields);
        // A new entry shows as waiting for the network until it is sent.
        QCOMPARE(kept.stateText(), QStringLiteral("等待网络"));
        QCOMPARE(kept.photos.size(), 2);
        QVERIFY(near(kept.photos[0].file, Qt::green));
        QVERIFY(near(kept.photos[1].file, Qt::red));
        // Photo files are readable and writable by their owner only, masked as in the offline
        // cache test.
        QCOMPARE(QFileInfo(kept.photos[0].file).permissions() & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(kept.path, entry.path);
        QCOMPARE(kept.parameters, entry.parameters);
        QCOMPARE(kept.photoMembers, entry.photoMembers);
    }

    void sendsThePhotosInOrderThenTheRecordOnce()
    {
        Rig rig;
        rig.serve(answered(1, "提交成功"));
        // Three photos: two location and one item. The record therefore gets two joined location
        // addresses and one item address.
        const qint64 id = rig.enqueue(onsiteEntry(3));
        QSignalSpy sent(rig.sender.get(), &OutboxSender::entrySent);
        rig.sender->start();
        QVERIFY(sent.wait(20000));
        QCOMPARE(sent.first().value(0).toLongLong(), id);
        QCOMPARE(sent.first().value(1).toString(), QStringLiteral("提交成功"));
        // Four requests: three uploads, then the record. settled also confirms that nothing
        // further follows.
        QVERIFY(rig.settled(4));
        QCOMPARE(rig.paths(), (QList<QByteArray>{uploadPath, uploadPath, uploadPath, recordPath}));
        const QJsonObject record =
            QJsonDocument::fromJson(rig.responder.requests().last().body).object();
        QCOMPARE(record.value(QStringLiteral("openimageurl")).toString(),
                 QStringLiteral("http://files.test/1.jpg----http://files.test/2.jpg"));
        QCOMPARE(record.value(QStringLiteral("image")).toString(),
                 QStringLiteral("http://files.test/3.jpg"));
        QCOMPARE(record.value(QStringLiteral("rowcount")).toInt(), 2);
        QCOMPARE(record.value(QStringLiteral("checkitems")).toArray().size(), 1);
        // The token comes from the signed-in user set up in Rig, not from the entry.
        QCOMPARE(record.value(QStringLiteral("token")).toString(), QStringLiteral("T1"));
        QVERIFY(rig.outbox->entries(account).isEmpty());
        // A sent entry takes its photo files in the outbox folder with it.
        QVERIFY(QDir(rig.dir.filePath(QStringLiteral("outbox"))).isEmpty());
    }

    // The process is killed while step `killedAt` is under way (photo k+1 of m, or the record),
    // with everything before it committed; the next start picks up from there.
    void resumesAfterAKill_data()
    {
        QTest::addColumn<int>("killedAt");
        QTest::newRow("during the first photo") << 0;
        QTest::newRow("after photo 1 of 3") << 1;
        QTest::newRow("after photo 2 of 3") << 2;
        QTest::newRow("after photo 3 of 3, the record sent") << 3;
    }
    void resumesAfterAKill()
    {
        QFETCH(int, killedAt);
        const int photos = 3;
        Rig rig;
        rig.responder.setHandler([&](const TestResponder::Request&) {
            // The first killedAt requests succeed as uploads, and from then on every request
            // hangs. The step at killedAt is therefore still on the wire when reopen stands in for
            // the kill.
            return rig.responder.requests().size() > killedAt ? hung : stored(++rig.uploads);
        });
        rig.enqueue(onsiteEntry(photos));
        rig.sender->start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.responder.requests().size(), qsizetype(killedAt + 1), 20000);
        // Tears the sender down with a request still open and rebuilds it over the same folder.
        rig.reopen();

        const OutboxEntry afterKill = rig.outbox->entries(account).value(0);
        // Only uploads answered before the teardown are counted as stored.
        QCOMPARE(afterKill.storedPhotos(), killedAt);
        rig.serve(answered(1, "提交成功"));
        rig.sender->start();
        if (killedAt == photos) {
            // The record may be with the service: only the inspector sends it again.
            QCOMPARE(afterKill.state, State::Unconfirmed);
            QCOMPARE(afterKill.stateText(), QStringLiteral("待确认"));
            // Neither a service answer nor a retry sends an unconfirmed entry again; the request
            // count stays at photos + 1.
            rig.sender->serviceAnswered();
            rig.sender->retry();
            QVERIFY(rig.settled(photos + 1));
            QCOMPARE(rig.responder.requests().size(), qsizetype(photos + 1));

            // resend is the inspector's explicit choice. The record then goes a second time, and
            // the entry is removed once it is accepted.
            rig.outbox->resend(afterKill.id);
            QTRY_VERIFY(!rig.outbox->entry(afterKill.id));
            QCOMPARE(rig.paths().count(recordPath), 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.outbox->entries(account).isEmpty(), 20000);
            // Photos stored before the kill are not sent again; the one cut off is.
            QCOMPARE(rig.paths().count(uploadPath), photos + 1);
            QCOMPARE(rig.paths().count(recordPath), 1);
        }
        const QJsonObject record =
            QJsonDocument::fromJson(rig.responder.requests().last().body).object();
        // Whichever step was cut off, the record still holds two joined location addresses and an
        // item address, so addresses stored before the kill were kept.
        QCOMPARE(
            record.value(QStringLiteral("openimageurl")).toString().count(QStringLiteral("----")),
            1);
        QVERIFY(!record.value(QStringLiteral("image")).toString().isEmpty());
    }

    // Whatever goes wrong, the entry stays until the inspector says otherwise.
    void failureOutcome_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("retrying");
        QTest::newRow("photo upload dropped")
            << "upload" << int(State::Waiting) << "等待网络" << true;
        QTest::newRow("service unreachable")
            << "nobody" << int(State::Waiting) << "等待网络" << true;
        QTest::newRow("record sent, connection dropped")
            << "record" << int(State::Unconfirmed) << "待确认" << true;
        QTest::newRow("refused by the service")
            << "refused" << int(State::Refused) << "被拒绝：检查已关闭" << false;
        QTest::newRow("session expired")
            << "session" << int(State::Waiting) << "登录已失效" << false;
    }
    void failureOutcome()
    {
        QFETCH(QString, failing);
        QFETCH(int, state);
        QFETCH(QString, shown);
        QFETCH(bool, retrying);
        // For the unreachable case, a port is taken from a listening probe and freed when the
        // probe leaves scope, so nothing is listening on it.
        quint16 deadPort = 0;
        if (failing == QStringLiteral("nobody")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            deadPort = probe.serverPort();
        }
        Rig rig(deadPort);
        // Uploads either drop or succeed. Records are refused, get an expired session, or drop,
        // depending on the row.
        rig.responder.setHandler([&](const TestResponder::Request& request) {
            if (request.path == uploadPath)
                return failing == QStringLiteral("upload") ? dropped : stored(++rig.uploads);
            if (failing == QStringLiteral("refused"))
                return answered(0, "检查已关闭");
            if (failing == QStringLiteral("session"))
                return answered(9, "登录过期");
            return dropped;
        });
        // With nothing listening, the record itself is what cannot go.
        const qint64 id = rig.enqueue(onsiteEntry(failing == QStringLiteral("nobody") ? 0 : 1));
        rig.sender->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.outbox->entry(id)->state == State(state) && !rig.sender->isBusy(), 20000);
        const OutboxEntry entry = *rig.outbox->entry(id);
        // stateText takes whether the sender is paused. That is what makes a Waiting entry read as
        // an expired sign-in in the session row.
        QCOMPARE(entry.stateText(rig.sender->isPaused()), shown);
        for (const OutboxPhoto& photo : entry.photos)
            QVERIFY(QFileInfo::exists(photo.file));
        // Only failures on the wire arm the retry timer, at 30 s. A refusal or an expired session
        // leaves it stopped.
        QCOMPARE(rig.sender->retryTimer().isActive(), retrying);
        if (retrying)
            QCOMPARE(rig.sender->retryTimer().intervalAsDuration(), 30s);
        // Only the expired session pauses the sender.
        QCOMPARE(rig.sender->isPaused(), failing == QStringLiteral("session"));

        // A second failed attempt waits longer; what is not waiting is not sent by itself.
        const qsizetype before = rig.responder.requests().size();
        rig.sender->retry();
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.sender->isBusy(), 20000);
        // A Waiting entry that is retried fails again, and the second failure doubles the timer to
        // 60 s. In every other row the retry sends nothing: unconfirmed, refused and paused
        // entries are left alone.
        if (state == int(State::Waiting) && retrying) {
            QTRY_COMPARE(rig.sender->retryTimer().intervalAsDuration(), 60s);
        } else {
            QCOMPARE(rig.responder.requests().size(), before);
        }
        // The state never changes on a retry, whichever branch was taken.
        QCOMPARE(rig.outbox->entry(id)->state, State(state));
    }

    void resumesAfterSignInOnce()
    {
        Rig rig;
        // Code 9 pauses the sender after the first record.
        rig.serve(answered(9, ""));
        const qint64 id = rig.enqueue(onsiteEntry(0));
        rig.sender->start();
        QTRY_VERIFY(rig.sender->isPaused());
        rig.sender->serviceAnswered(); // still paused: nothing goes
        QTest::qWait(50);
        QCOMPARE(rig.paths().count(recordPath), 1);
        rig.serve(answered(1, "提交成功"));
        // Only resume lifts the pause; the entry then goes once more and is removed.
        rig.sender->resume();
        QTRY_VERIFY(!rig.outbox->entry(id));
        QCOMPARE(rig.paths().count(recordPath), 2);
    }

    void sendsOnlyTheSignedInAccountsEntries()
    {
        Rig rig;
        rig.serve(answered(1, "提交成功"));
        // Another account's entry is enqueued first; the sender passes over it and sends only the
        // signed-in account's.
        const qint64 theirs = rig.enqueue(onsiteEntry(0, QStringLiteral("u:wang")));
        const qint64 mine = rig.enqueue(onsiteEntry(0));
        rig.sender->start();
        QTRY_VERIFY(!rig.outbox->entry(mine));
        QVERIFY(rig.settled(1));
        QCOMPARE(rig.responder.requests().size(), 1);
        QVERIFY(rig.outbox->entry(theirs));
        QVERIFY(rig.outbox->entries(account).isEmpty());
    }

    // "被拒绝" → the inspector changes it: an editable draft again, photos and addresses kept.
    void aRefusedEntryBecomesADraftAgain()
    {
        Rig rig;
        rig.serve(answered(0, "检查已关闭"));
        const qint64 id = rig.enqueue(onsiteEntry(2));
        rig.sender->start();
        // Code 0 leaves the entry Refused, with its photos already uploaded.
        QTRY_VERIFY_WITH_TIMEOUT(rig.outbox->entry(id)->state == State::Refused, 20000);

        // Not over a draft begun since.
        DraftStore drafts(rig.dir.path());
        Draft newer;
        newer.key = DraftKey{account, DraftKey::onsite, QStringLiteral("K1")};
        // A draft under the same key already exists, so reopening must refuse and keep the entry.
        drafts.save(newer);
        // Flushed so the draft is written before the outbox checks the store.
        drafts.flush();
        std::optional<bool> reopened;
        rig.outbox->reopenAsDraft(id, [&](bool ok) { reopened = ok; });
        QTRY_VERIFY(reopened);
        QVERIFY(!*reopened);
        QVERIFY(rig.outbox->entry(id));

        drafts.remove(newer.key);
        drafts.flush();
        reopened.reset();
        rig.outbox->reopenAsDraft(id, [&](bool ok) { reopened = ok; });
        QTRY_VERIFY(reopened);
        // With the key free, the entry turns back into a draft and leaves the outbox.
        QVERIFY(*reopened);
        QVERIFY(!rig.outbox->entry(id));

        std::optional<Draft> draft;
        bool loaded = false;
        drafts.load(newer.key, this, [&](std::optional<Draft> d) {
            draft = d;
            loaded = true;
        });
        QTRY_VERIFY(loaded);
        QVERIFY(draft);
        // The draft's fields come back as the entry held them.
        QCOMPARE(draft->fields.value(QStringLiteral("allapprove")).toString(), QStringLiteral("0"));
        QCOMPARE(draft->photos.size(), 2);
        // Each photo keeps what it had: the first its stored address, the second its file holding
        // the red picture.
        QCOMPARE(draft->photos[0].url, QStringLiteral("http://files.test/1.jpg"));
        QVERIFY(near(draft->photos[1].file, Qt::red));
    }
};

QTEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
