/*
 * Runs one inspection end to end against a demo server started in each test: an inspector signs
 * in, the on-site sheet for KS-A01 loads its three items, is judged, gets place and item photos
 * and is submitted, and the result is then read back through the record list and the check-number
 * detail. Inspector adds to DemoStack two helpers that share its client and network: checksOf
 * loads the record list of a key, and download fetches a served photo. The first test finds the
 * new record as the one check number not seen before submitting; the second stops the server from
 * an upload-progress callback and restarts it to see what the retry sends.
 */
#include "demostack.h"
#include "inspection/detailedinspectionlistviewmodel.h"
#include "inspection/inspectionitemdetailviewmodel.h"
#include "onsite/detailedonspectionlistviewmodel.h"

#include <QDir>
#include <QImageReader>
#include <QNetworkReply>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <memory>

using namespace veltrane;

namespace {

// Fills an image of the given size with a gradient from the tint to black and draws a white ring
// inset by 60 pixels; only the size is compared once the server serves the photo back.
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

// A client against a running demo server, and what the inspector reads back from it.
struct Inspector : DemoStack
{
    using DemoStack::DemoStack;

    // The check records of an inspection, as the record detail shows them.
    QList<DetailCheckitem> checksOf(const QString& key)
    {
        InspectionItemDetailViewModel records(client, key);
        records.appeared();
        // Waits up to 20 seconds for the load; on timeout or error it only warns and still returns
        // whatever items the model holds, so a failed load shows up later as a wrong count.
        if (!QTest::qWaitFor([&] { return !records.busy(); }, 20000) || records.hasError())
            qWarning() << "records of" << key << "not loaded:" << records.errorMessage();
        return records.checkitems()->items();
    }

    // Fetches a served photo through the stack's own network manager, the unique_ptr deleting the
    // reply on return; a reply not finished within 10 seconds, or a body that does not decode,
    // yields a null image of size 0×0, which then fails the size comparison.
    QImage download(const QString& url)
    {
        std::unique_ptr<QNetworkReply> reply(network.manager().get(QNetworkRequest(QUrl(url))));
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
        QVERIFY(server.start(DemoServer::fastHashing));
        Inspector inspector(server.configuration());
        QVERIFY(inspector.signIn(QStringLiteral("13800000001")));
        const QString key = QStringLiteral("KS-A01");
        // Check numbers already on record before this submission; a record without one counts as
        // empty text.
        QSet<QString> earlier;
        for (const DetailCheckitem& check : inspector.checksOf(key))
            earlier.insert(check.frmno.value_or(QString()));

        // One landscape and one portrait place photo, handed to the sheet when it is built, apart
        // from the item photo added later.
        const QList<QImage> placePhotos{photo({1600, 1200}, Qt::darkCyan),
                                        photo({1200, 1600}, Qt::darkYellow)};
        DetailedOnspectionListViewModel sheet(inspector.client, key, placePhotos, false);
        sheet.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isFetching(), 20000);
        QVERIFY2(!sheet.hasError(), qPrintable(sheet.errorMessageText()));
        QCOMPARE(sheet.items()->count(), 3);

        // judge takes whether the item is qualified: item 0 goes unqualified with a description
        // and is read back below as isapprove "1", items 1 and 2 as "0"; the unqualified item is
        // why an item photo is added before submitting.
        sheet.judge(0, false);
        sheet.setInputText(0, QStringLiteral("东侧边坡有一道长约两米的裂缝"));
        sheet.judge(1, true);
        sheet.judge(2, true);
        sheet.selectedImages()->append(photo({2000, 1500}, Qt::darkRed));
        sheet.submit();
        // submit is expected to start loading at once; the alert that ends it may take up to a
        // minute, and shouldNavigate tells success from failure, whose alert text is then printed.
        QVERIFY(sheet.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showAlert(), 60000);
        QVERIFY2(sheet.shouldNavigate(), qPrintable(sheet.alertMessage()));
        QCOMPARE(sheet.alertMessage(), QStringLiteral("提交成功"));

        // The record detail lists one more check, made by this inspector.
        const QList<DetailCheckitem> checks = inspector.checksOf(key);
        QCOMPARE(checks.size(), earlier.size() + 1);
        // The new record is the one whose check number was not among those seen before.
        const auto made = std::find_if(checks.cbegin(), checks.cend(), [&](const auto& check) {
            return !earlier.contains(check.frmno.value_or(QString()));
        });
        QVERIFY(made != checks.cend());
        QCOMPARE(made->checkname.value_or(QString()), QStringLiteral("采场边坡日检"));
        QCOMPARE(made->checkpeople.value_or(QString()), QStringLiteral("liming"));

        // Opening it: the check-number sheet with the judgements as made, the place photos and
        // the item photo.
        InspectionItemDetailViewModel records(inspector.client, key);
        records.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!records.busy(), 20000);
        // Row of the new record in the list, found by equality with the one above, so that very
        // entry is opened and its check number fed to the detail view model.
        const int row = int(std::distance(records.checkitems()->items().cbegin(),
                                          std::find(records.checkitems()->items().cbegin(),
                                                    records.checkitems()->items().cend(), *made)));
        records.openEntry(row);
        QVERIFY(records.navigateToDetail());
        DetailedInspectionListViewModel outcome(inspector.client, records.frmno());
        outcome.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isLoading(), 20000);
        QVERIFY2(!outcome.hasError(), qPrintable(outcome.errorMessage()));
        const QList<DetailitemCheckitem> items = outcome.checkitems()->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).isapprove, QStringLiteral("1"));
        QCOMPARE(items.at(0).distription, QStringLiteral("东侧边坡有一道长约两米的裂缝"));
        QCOMPARE(items.at(1).isapprove, QStringLiteral("0"));
        QCOMPARE(items.at(2).isapprove, QStringLiteral("0"));

        const QList<QUrl> urls = outcome.photoUrls();
        QCOMPARE(urls.size(), 3);
        QList<QSize> served;
        for (const QUrl& url : urls)
            served.append(inspector.download(url.toString()).size());
        // Widths 1200, 1600 and 2000 all differ, so sorting by width gives a fixed order whatever
        // order the addresses come in, and the comparison checks that each photo kept its size.
        std::sort(served.begin(), served.end(),
                  [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(served, (QList<QSize>{{1200, 1600}, {1600, 1200}, {2000, 1500}}));
    }

    // The server goes away between the place photos and the item photo: the alert says why,
    // and once the server is back a new "上传" sends only the item photo, then the record, once.
    void aServerLostMidSubmissionIsNamedAndTheRetrySendsOnlyWhatIsMissing()
    {
        DemoServer server;
        QVERIFY(server.start(DemoServer::fastHashing));
        Inspector inspector(server.configuration());
        QVERIFY(inspector.signIn(QStringLiteral("13800000001")));
        const QString key = QStringLiteral("KS-A01");
        const qsizetype checksBefore = inspector.checksOf(key).size();
        // What the file store keeps: one file per photo it took.
        const QDir store(server.dataDirectory() + QStringLiteral("/files"));
        const auto stored = [&] { return store.entryList(QDir::Files).size(); };
        // Files already in the store, so the assertions below count only the photos this sheet
        // uploads.
        const qsizetype storedBefore = stored();

        DetailedOnspectionListViewModel sheet(
            inspector.client, key,
            {photo({800, 600}, Qt::darkCyan), photo({600, 800}, Qt::darkYellow)}, false);
        sheet.appeared();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isFetching(), 20000);
        QCOMPARE(sheet.items()->count(), 3);
        sheet.judge(0, false);
        sheet.judge(1, true);
        sheet.judge(2, true);
        sheet.selectedImages()->append(photo({1000, 750}, Qt::darkRed));

        UploadProgress& progress = *sheet.uploadProgress();
        // Once the store holds both place photos, which go before the item photo, the server is
        // stopped so the item photo's upload finds no server.
        const auto connection = connect(&progress, &UploadProgress::changed, this, [&] {
            if (progress.stored() == 2)
                server.stop();
        });
        sheet.submit();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showAlert(), 60000);
        // Disconnected before the restart so the retry's progress cannot stop the server again.
        disconnect(connection);
        QCOMPARE(sheet.alertMessage(), QStringLiteral("上传失败，请重试。"));
        QCOMPARE(sheet.alertCause(), QStringLiteral("无法连接服务器"));
        // The two place photos stay in the store after the failure.
        QCOMPARE(stored(), storedBefore + 2);
        sheet.dismissAlert();

        QVERIFY(server.restart());
        sheet.submit();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.showAlert(), 60000);
        QCOMPARE(sheet.alertMessage(), QStringLiteral("提交成功"));
        // The retry stores only the item photo, and exactly one record is added.
        QCOMPARE(stored(), storedBefore + 3);
        QCOMPARE(inspector.checksOf(key).size(), checksBefore + 1);
    }
};

QTEST_GUILESS_MAIN(TestOnsiteEndToEnd)
#include "tst_onsite_e2e.moc"
