/*
 * Runs a full inspection against a demo server started with 1000 PBKDF2 iterations. An Inspector
 * signs in, notes the check numbers already recorded for one inspection key, fills and submits the
 * inspection sheet with two place photos and one item photo, and then fetches the records again.
 * The single new check number leads to its check-number sheet, whose judgements and served photo
 * sizes are compared with what was submitted. Inspector holds the network stack and wraps each
 * asynchronous call in a bounded wait, so the test reads as sequential steps.
 */
#include "demoserver.h"
#include "fakes.h"
#include "inspection/decoderecord.h"
#include "inspection/detailedonspectionlistviewmodel.h"
#include "service/accountoperations.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testsession.h"

#include <QImageReader>
#include <QNetworkReply>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <memory>

using namespace veltrane;

namespace {

// Draws a tinted gradient with a white ellipse. Only the size matters later, since served photos
// are identified by their dimensions.
QImage photo(QSize size, const QColor& tint)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, tint);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 8));
    painter.drawEllipse(image.rect().adjusted(60, 60, -60, -60));
    return image;
}

// A client signed in to a running demo server.
struct Inspector
{
    // Declaration order is construction order: network comes before client and client before
    // account, each taking the one above it.
    TestSession session;
    FakeDeviceInfo device;
    FakeBundleInfo bundle;
    NetworkAccess network;
    ServiceClient client;
    AccountOperations account;

    explicit Inspector(const Configuration& config)
        : network(config)
        , client(network, device)
        , account(client, bundle)
    {
    }

    bool signIn(const QString& mobile)
    {
        // done ends the wait on either callback, while ok is set only by the success one, so a
        // failure or a 20-second timeout returns false.
        bool done = false;
        bool ok = false;
        account.login(
            mobile, QStringLiteral("demo1234"), [&](User&) { done = ok = true; },
            [&](qint64, const QString& message) {
                qWarning() << "sign-in failed:" << message;
                done = true;
            });
        return QTest::qWaitFor([&] { return done; }, 20000) && ok;
    }

    // One request decoded as its record; nothing when it failed.
    template <typename Record>
    std::optional<Record> fetch(const QString& path, const QJsonObject& parameters)
    {
        // A decode failure sets done without a record, so callers see nullopt alike for a failed
        // request, an undecodable reply and a timeout; only transport failures and timeouts print
        // a warning.
        std::optional<Record> record;
        bool done = false;
        client.requestJSON(
            path, HttpMethod::Post, parameters,
            [&](const AppResponse& response) {
                decodeRecord<Record>(
                    response.json, [&](qint64, const QString&) { done = true; },
                    [&](const Record& decoded) {
                        record = decoded;
                        done = true;
                    });
            },
            [&](qint64, const QString& message) {
                qWarning() << path << "failed:" << message;
                done = true;
            });
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            qWarning() << path << "timed out";
        return record;
    }

    // The check records of an inspection, as the record detail lists them.
    QList<DetailCheckitem> checksOf(const QString& key)
    {
        // qzDept is fixed here rather than taken from the signed-in user.
        const auto record = fetch<DetailTodayInspectionDetailData>(
            QStringLiteral("/notes/notestodayqzDeptCheck"),
            {{QStringLiteral("db"), Configuration::database},
             {QStringLiteral("db_vw"), QStringLiteral("vw-ByTodayCheckByQzdeptForApp")},
             {QStringLiteral("server"), network.configuration().notesServer},
             {QStringLiteral("key"), key},
             {QStringLiteral("qzDept"), QStringLiteral("矿山公司/采矿车间")}});
        // A missing record or a missing checkitems list gives an empty list.
        return record && record->checkitems ? *record->checkitems : QList<DetailCheckitem>();
    }

    QImage download(const QString& url)
    {
        std::unique_ptr<QNetworkReply> reply(network.manager().get(QNetworkRequest(QUrl(url))));
        // A reply still running after 10 seconds, or data that is not an image, gives a null
        // QImage, whose empty size fails the size comparison.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return {};
        return QImage::fromData(reply->readAll());
    }
};

} // namespace

// An inspector carries out an inspection against the demo server and finds the check among
// the records of that inspection, with its judgements and every photo.
class TestOnsiteEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSubmittedInspectionBecomesACheckRecord()
    {
        DemoServer server;
        QVERIFY(server.start({QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000")}));
        Inspector inspector(server.configuration());
        QVERIFY(inspector.signIn(QStringLiteral("13800000001")));
        const QString key = QStringLiteral("KS-A01");
        // Check numbers present before this run, so the new one can be told apart even if the
        // server already holds checks for this key.
        QSet<QString> earlier;
        for (const DetailCheckitem& check : inspector.checksOf(key))
            earlier.insert(check.frmno.value_or(QString()));

        const QList<QImage> placePhotos{photo({1600, 1200}, Qt::darkCyan),
                                        photo({1200, 1600}, Qt::darkYellow)};
        // The two place photos differ in orientation, so each one can be recognised by its size.
        DetailedOnspectionListViewModel sheet(inspector.client, key, placePhotos, false);
        sheet.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isFetching(), 20000);
        QVERIFY2(!sheet.hasError(), qPrintable(sheet.errorMessageText()));
        // The demo inspection for this key has three items.
        QCOMPARE(sheet.items()->count(), 3);

        // judge(i, false) with a text is stored as isapprove "1" with that text, and judge(i,
        // true) as "0", as the checks below expect.
        sheet.judge(0, false);
        sheet.setInputText(0, QStringLiteral("东侧边坡有一道长约两米的裂缝"));
        sheet.judge(1, true);
        sheet.judge(2, true);
        sheet.selectedImages()->append(photo({2000, 1500}, Qt::darkRed));
        sheet.submit();
        QVERIFY(sheet.isLoading());
        // Submission uploads three large images, hence the 60-second allowance. The alert ends the
        // wait either way, and shouldNavigate tells success from failure.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showAlert(), 60000);
        QVERIFY2(sheet.shouldNavigate(), qPrintable(sheet.alertMessage()));
        QCOMPARE(sheet.alertMessage(), QStringLiteral("提交成功"));

        // The record detail lists one more check, made by this inspector.
        const QList<DetailCheckitem> checks = inspector.checksOf(key);
        // Exactly one new check number appeared, and find_if picks it as the one not seen before.
        QCOMPARE(checks.size(), earlier.size() + 1);
        const auto made = std::find_if(checks.cbegin(), checks.cend(), [&](const auto& check) {
            return !earlier.contains(check.frmno.value_or(QString()));
        });
        QVERIFY(made != checks.cend());
        QCOMPARE(made->checkname.value_or(QString()), QStringLiteral("采场边坡日检"));
        QCOMPARE(made->checkpeople.value_or(QString()), QStringLiteral("liming"));

        // Its check-number sheet: the judgements as made, the place photos and the item photo.
        const auto outcome = inspector.fetch<DetailitemTodayData>(
            QStringLiteral("/notes/notestodayCheckNo"),
            {{QStringLiteral("db"), Configuration::database},
             {QStringLiteral("db_vw"), QStringLiteral("vw-ByTodayCheckByNo")},
             {QStringLiteral("server"), inspector.network.configuration().notesServer},
             {QStringLiteral("frmno"), *made->frmno}});
        QVERIFY(outcome && outcome->checkitems);
        const QList<DetailitemCheckitem> items = *outcome->checkitems;
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).isapprove, QStringLiteral("1"));
        QCOMPARE(items.at(0).distription, QStringLiteral("东侧边坡有一道长约两米的裂缝"));
        QCOMPARE(items.at(1).isapprove, QStringLiteral("0"));
        QCOMPARE(items.at(2).isapprove, QStringLiteral("0"));

        const QStringList urls = outcome->image.value_or(QString()).split(QStringLiteral("----"));
        // The two place photos and the one item photo give three URLs.
        QCOMPARE(urls.size(), 3);
        QList<QSize> served;
        for (const QString& url : urls)
            served.append(inspector.download(url).size());
        // Served order is not relied on; the three widths differ, so sorting by width gives a
        // fixed order to compare. Equal sizes show the photos were stored at their drawn
        // dimensions.
        std::sort(served.begin(), served.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(served, (QList<QSize>{{1200, 1600}, {1600, 1200}, {2000, 1500}}));
    }
};

QTEST_GUILESS_MAIN(TestOnsiteEndToEnd)
#include "tst_onsite_e2e.moc"
