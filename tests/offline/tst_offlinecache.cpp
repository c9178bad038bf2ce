/*
 * Tests the offline layer. OfflineCache keeps JSON replies per account, kind and key in a folder
 * that a new instance reads back, drops them at sign-out or once they are too old, and hands them
 * back through a callback. offlineBanner formats the fetch time for display, and
 * isTransportFailure separates network failures from answers the service gave. Prefetcher fills
 * the cache ahead of use through a ServiceClient against a local TestResponder, keeping a bounded
 * number of requests in flight and stopping once the service is out of reach.
 */
#include "fakes.h"
#include "offline/offlinecache.h"
#include "offline/offlinestatus.h"
#include "offline/prefetcher.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace veltrane;

namespace {

// Turns the callback-based load into a direct call by spinning the event loop until the callback
// has run; `context` guards the callback for the length of the call. QTRY is wrapped in a lambda
// because its failure path returns nothing, which this function's optional return type would not
// accept.
std::optional<CachedReply> loadNow(OfflineCache& cache, const QString& account, const QString& kind,
                                   const QString& key = {})
{
    bool delivered = false;
    std::optional<CachedReply> copy;
    QObject context;
    cache.load(account, kind, key, &context, [&](std::optional<CachedReply> reply) {
        delivered = true;
        copy = std::move(reply);
    });
    [&] { QTRY_VERIFY(delivered); }();
    return copy;
}

// A minimal successful reply (code 1) tagged with a name, so each load can be matched to the store
// that wrote it.
QByteArray reply(const QString& name)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("name"), name}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestOfflineCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsCopiesPerAccountAndRemovesThemAtSignOut()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("offline"));
        {
            OfflineCache cache(folder);
            cache.store(QStringLiteral("u:li"), OfflineCache::todayList, {}, reply("li"));
            cache.store(QStringLiteral("u:wang"), OfflineCache::todayList, {}, reply("wang"));
            cache.store(QStringLiteral("u:li"), OfflineCache::inspectionItems, QStringLiteral("K1"),
                        reply("li-K1"));
            // An empty account is stored like any other, yet the load for it further down comes
            // back empty.
            cache.store(QString(), OfflineCache::todayList, {}, reply("nobody"));
        }
        // From disk, as after a restart.
        OfflineCache cache(folder);
        QCOMPARE(loadNow(cache, QStringLiteral("u:li"), OfflineCache::todayList)->json["name"],
                 QStringLiteral("li"));
        QCOMPARE(loadNow(cache, QStringLiteral("u:wang"), OfflineCache::todayList)->json["name"],
                 QStringLiteral("wang"));
        QCOMPARE(loadNow(cache, QStringLiteral("u:li"), OfflineCache::inspectionItems,
                         QStringLiteral("K1"))
                     ->json["name"],
                 QStringLiteral("li-K1"));
        // Copies are kept per account: the same kind and key under another account is a miss.
        QVERIFY(!loadNow(cache, QStringLiteral("u:wang"), OfflineCache::inspectionItems,
                         QStringLiteral("K1")));
        // The copy stored for an empty account is never returned.
        QVERIFY(!loadNow(cache, QString(), OfflineCache::todayList));

        // Removing one account drops all of its kinds and keys and leaves other accounts
        // untouched.
        cache.removeAccount(QStringLiteral("u:li"));
        QVERIFY(!loadNow(cache, QStringLiteral("u:li"), OfflineCache::todayList));
        QVERIFY(!loadNow(cache, QStringLiteral("u:li"), OfflineCache::inspectionItems,
                         QStringLiteral("K1")));
        QVERIFY(loadNow(cache, QStringLiteral("u:wang"), OfflineCache::todayList));

        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
        // 0x7077 keeps the owner, group and other bits and drops Qt's separate user bits. The
        // folder must be read, write and execute for its owner only, and the database file read
        // and write for its owner only.
        QCOMPARE(QFileInfo(folder).permissions() & 0x7077, owner | QFile::ExeOwner);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/offline.sqlite")).permissions() & 0x7077,
                 owner);
    }

    void expiresAfterSevenDays_data()
    {
        QTest::addColumn<int>("ageInHours");
        QTest::addColumn<bool>("kept");
        QTest::newRow("fetched today") << 1 << true;
        QTest::newRow("six days ago") << 6 * 24 << true;
        // 167 hours is still kept, and 192 hours is not; the exact seven-day boundary is not among
        // the rows.
        QTest::newRow("just under seven days") << 7 * 24 - 1 << true;
        QTest::newRow("eight days ago") << 8 * 24 << false;
    }
    void expiresAfterSevenDays()
    {
        QFETCH(int, ageInHours);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        // A fixed fetch time and an injected clock make each row's age exact.
        const QDateTime fetched(QDate(2024, 12, 1), QTime(9, 30));
        QDateTime now = fetched;
        OfflineCache cache(dir.path());
        // The clock is read both when the copy is stamped on store and when its age is judged on
        // load, which is why `now` is moved only after store.
        cache.setClock([&now] { return now; });
        cache.store(QStringLiteral("u:li"), OfflineCache::todayList, {}, reply("li"));
        now = fetched.addSecs(qint64(ageInHours) * 3600);
        const std::optional<CachedReply> copy =
            loadNow(cache, QStringLiteral("u:li"), OfflineCache::todayList);
        QCOMPARE(copy.has_value(), kept);
        if (copy)
            QCOMPARE(copy->fetched, fetched);
    }

    void bannerShowsTheDateWhenNotToday_data()
    {
        QTest::addColumn<QDateTime>("fetched");
        QTest::addColumn<QString>("banner");
        QTest::newRow("today") << QDateTime(QDate(2024, 12, 14), QTime(7, 5))
                               << QStringLiteral("离线数据 · 更新于 07:05");
        QTest::newRow("an earlier day") << QDateTime(QDate(2024, 12, 12), QTime(18, 40))
                                        << QStringLiteral("离线数据 · 更新于 12月12日 18:40");
        QTest::newRow("late yesterday") << QDateTime(QDate(2024, 12, 13), QTime(23, 59))
                                        << QStringLiteral("离线数据 · 更新于 12月13日 23:59");
        QTest::newRow("a single-digit month") << QDateTime(QDate(2025, 3, 5), QTime(8, 0))
                                              << QStringLiteral("离线数据 · 更新于 3月5日 08:00");
    }
    void bannerShowsTheDateWhenNotToday()
    {
        QFETCH(QDateTime, fetched);
        QFETCH(QString, banner);
        // Every row is formatted against the same morning. Only a fetch on that day shows the time
        // alone; a fetch late on the day before already gets month and day. The month and day are
        // not zero-padded, while hours and minutes are.
        QCOMPARE(offlineBanner(fetched, QDateTime(QDate(2024, 12, 14), QTime(10, 0))), banner);
    }

    void transportFailuresAreToldFromRefusals_data()
    {
        using Kind = FailureCause::Kind;
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("cause");
        QTest::addColumn<bool>("transport");
        // Code -2 counts as a transport failure whatever its cause. The codes -1 (an unreadable
        // reply), 0 and 9 are answers from the service and never count as one.
        QTest::newRow("no JSON reply") << qint64(-2) << int(Kind::Unknown) << true;
        QTest::newRow("no network") << qint64(-2) << int(Kind::NoNetwork) << true;
        QTest::newRow("cannot connect") << qint64(-2) << int(Kind::Unreachable) << true;
        QTest::newRow("timeout") << qint64(-2) << int(Kind::Timeout) << true;
        QTest::newRow("unreadable reply") << qint64(-1) << int(Kind::Unknown) << false;
        QTest::newRow("refused with a code") << qint64(0) << int(Kind::Unknown) << false;
        QTest::newRow("session expired") << qint64(9) << int(Kind::Unknown) << false;
    }
    void transportFailuresAreToldFromRefusals()
    {
        QFETCH(qint64, code);
        QFETCH(int, cause);
        QFETCH(bool, transport);
        QCOMPARE(isTransportFailure(code, FailureCause{FailureCause::Kind(cause)}), transport);
    }

    // The items of every listed inspection and the places, two at a time, each kept.
    void prefetcherFetchesAheadTwoAtATime()
    {
        TestSession session;
        TestResponder responder;
        int inFlight = 0;
        int mostInFlight = 0;
        // The handler runs on the test thread, so the counters need no locking.
        responder.setHandler([&](const TestResponder::Request& request) {
            // inFlight counts requests the responder holds open; mostInFlight keeps its peak for
            // the maxInFlight check.
            mostInFlight = std::max(mostInFlight, ++inFlight);
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            TestResponder::Response response;
            const QString key = body.value(QStringLiteral("key")).toString();
            // K3 is refused with code 0, so nothing is kept for it. Every other key is echoed
            // back, so a cached copy can be traced to its own request.
            response.body = key == QStringLiteral("K3")
                                ? QByteArray(R"({"code":0,"msg":"无此检查"})")
                                : R"({"code":1,"checkitems":[],"key":")" + key.toUtf8() + R"("})";
            response.delayMs = 30;
            // Due just before the answer itself, so a request it lets in is counted after it.
            QTimer::singleShot(response.delayMs, this, [&inFlight] { --inFlight; });
            return response;
        });
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = responder.port();
        config.caFile = responder.caFile();
        NetworkAccess network(config);
        FakeDeviceInfo device;
        ServiceClient client(network, device);
        QTemporaryDir dir;
        OfflineCache cache(dir.path());
        Prefetcher prefetcher(client, cache);
        QSignalSpy finished(&prefetcher, &Prefetcher::finished);

        const QString account = QStringLiteral("u:li");
        // The list holds a duplicate K2 and an empty key. The total of five requests shows both
        // are skipped, leaving K1 to K4 plus one places request.
        prefetcher.start(account, {QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K2"),
                                   QStringLiteral("K3"), QString(), QStringLiteral("K4")});
        QVERIFY(responder.requests().isEmpty()); // not before the list's own reply is handled
        QVERIFY(finished.wait(10000));
        QCOMPARE(responder.requests().size(), 5); // K1, K2, K3, K4, the places
        QVERIFY(mostInFlight <= Prefetcher::maxInFlight);
        QStringList paths;
        for (const TestResponder::Request& request : responder.requests())
            paths << QString::fromUtf8(request.path);
        // Four item requests, one per distinct non-empty key, K3 included even though it is
        // refused.
        QCOMPARE(paths.count(QStringLiteral("/VeltraneServer/notes/notesreceiveKs")), 4);
        // The places are requested last, after every item request.
        QCOMPARE(paths.last(), QStringLiteral("/VeltraneServer/notes/notesStandardPlace"));
        const QJsonObject items =
            QJsonDocument::fromJson(responder.requests().first().body).object();
        // The item request carries fixed view and database members alongside the key.
        QCOMPARE(items.value(QStringLiteral("db_vw")).toString(),
                 QStringLiteral("vw-ProjectByKey"));
        QCOMPARE(items.value(QStringLiteral("db")).toString(),
                 QStringLiteral("APDB13/vezira/SafetyCheck.nsf"));

        QCOMPARE(loadNow(cache, account, OfflineCache::inspectionItems, QStringLiteral("K4"))
                     ->json.value(QStringLiteral("key")),
                 QStringLiteral("K4"));
        QVERIFY(loadNow(cache, account, OfflineCache::standardPlaces));
        // A refused key leaves no cached copy.
        QVERIFY(!loadNow(cache, account, OfflineCache::inspectionItems, QStringLiteral("K3")));

        // A reload soon after fetches nothing already fresh.
        finished.clear();
        // Only K5 is new. K1 was stored moments ago and is still fresh, so exactly one more
        // request goes out.
        prefetcher.start(account, {QStringLiteral("K1"), QStringLiteral("K5")});
        QVERIFY(finished.wait(10000));
        QCOMPARE(responder.requests().size(), 6);
        QCOMPARE(QJsonDocument::fromJson(responder.requests().last().body)["key"].toString(),
                 QStringLiteral("K5"));
    }

    void prefetcherStopsWhenTheServiceIsOutOfReach()
    {
        TestSession session;
        TestResponder responder;
        // Every request gets the same bodiless reply, with the flag the outbox tests use for a
        // dropped connection, so each attempt fails on the wire.
        responder.respondWith({200, {}, "application/json", true});
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = responder.port();
        config.caFile = responder.caFile();
        NetworkAccess network(config);
        FakeDeviceInfo device;
        ServiceClient client(network, device);
        QTemporaryDir dir;
        OfflineCache cache(dir.path());
        Prefetcher prefetcher(client, cache);
        QSignalSpy finished(&prefetcher, &Prefetcher::finished);
        // Four keys are given, so two are still waiting when the first two fail; the count of two
        // shows they are never sent.
        prefetcher.start(QStringLiteral("u:li"), {QStringLiteral("K1"), QStringLiteral("K2"),
                                                  QStringLiteral("K3"), QStringLiteral("K4")});
        QVERIFY(finished.wait(10000));
        // The two in flight when the first failed; nothing after.
        QCOMPARE(responder.requests().size(), 2);
    }
};

QTEST_MAIN(TestOfflineCache)
#include "tst_offlinecache.moc"
