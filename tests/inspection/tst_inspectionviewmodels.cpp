/*
 * Tests the inspection view models and their list models against an InspectionRig, one fresh rig
 * per test. Each test scripts replies per request path, drives a screen through appeared(),
 * reload() or the open calls, and checks both what the screen shows and the request body it sent.
 * loadAndWait is the shared synchronisation point: a load counts as taken only once busy has gone
 * up and back down. Table-driven tests cover reply outcomes, department path formatting, scanned
 * codes, photo URL splitting and judgement labels.
 */
#include "inspection/checkitemlistmodel.h"
#include "inspection/detailedinspectionlistviewmodel.h"
#include "inspection/inspectionitemdetailviewmodel.h"
#include "inspection/inspectionlistviewmodel.h"
#include "inspection/judgeditemlistmodel.h"
#include "inspectionrig.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// Request paths after the context path is stripped; they serve as keys for the rig's replies and
// are compared with lastPath().
const QString listPath = QStringLiteral("/notes/notestodayqzDeptKs");
const QString recordsPath = QStringLiteral("/notes/notestodayqzDeptCheck");
const QString checkPath = QStringLiteral("/notes/notestodayCheckNo");

// Starts a load through `start` and waits until the view model has taken its outcome.
template <typename ViewModel, typename Start>
bool loadAndWait(ViewModel& viewModel, Start start)
{
    // The spy is made before start() so that no busyChanged emitted during it is missed.
    QSignalSpy busy(&viewModel, &ViewModel::busyChanged);
    start();
    // A start that does not set busy at once counts as a failed load, so a screen that skips its
    // request fails the test here.
    if (!viewModel.busy())
        return false;
    // Waits up to 10 seconds for the next busyChanged, which must leave busy false.
    return busy.wait(10000) && !viewModel.busy();
}

// Reads the given role from column 0 of every row, in row order.
QStringList titles(const QAbstractItemModel& model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row, 0).data(role).toString());
    return out;
}

} // namespace

class TestInspectionViewModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listLoadOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error"); // empty: no error shown
        QTest::addColumn<bool>("empty"); // "今日暂无检查任务" in place of the list

        // The second entry has no project, so its title is the fallback text; row order follows
        // the reply, not the keys.
        QTest::newRow("entries in reply order")
            << QByteArray(R"({"code":1,"checkitems":[{"key":"K2","project":"二号"},
                                                     {"key":"K1"}]})")
            << false << QStringList{QStringLiteral("二号"), QStringLiteral("未知检查项")}
            << QString() << false;
        QTest::newRow("empty list, no error") << QByteArray(R"({"code":1,"checkitems":[]})")
                                              << false << QStringList() << QString() << true;
        // code 1 without a checkitems array is an error, not an empty list.
        QTest::newRow("no list") << QByteArray(R"({"code":1,"msg":"ok"})") << false << QStringList()
                                 << QStringLiteral("没有检查项数据") << false;
        // The numeric "server" field makes decoding fail even though an empty list is present, and
        // that shows a different error from a missing list.
        QTest::newRow("does not decode")
            << QByteArray(R"({"code":1,"checkitems":[],"server":5})") << false << QStringList()
            << QStringLiteral("数据错误!!!") << false;
        // code 0 shows the service's own msg text.
        QTest::newRow("refused by the service")
            << QByteArray(R"({"code":0,"msg":"部门不存在"})") << false << QStringList()
            << QStringLiteral("部门不存在") << false;
        // A body that is not JSON and a dropped connection end in the same network error text.
        QTest::newRow("not JSON") << QByteArray("<html>") << false << QStringList()
                                  << QStringLiteral("网络错误!") << false;
        QTest::newRow("dropped") << QByteArray() << true << QStringList()
                                 << QStringLiteral("网络错误!") << false;
    }
    void listLoadOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, drop);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        QFETCH(bool, empty);

        InspectionRig rig;
        if (drop)
            rig.dropConnections(listPath);
        else
            rig.reply(listPath, reply);
        InspectionListViewModel list(rig.client);
        // The tester checks that the model's signals and rows stay consistent throughout the load.
        QAbstractItemModelTester tester(list.checkitems());
        QVERIFY(loadAndWait(list, [&] { list.appeared(); }));

        QCOMPARE(rig.lastPath(), listPath);
        const QJsonObject sent = rig.lastBody();
        // Every list request carries the fixed database, the list view and the notes server the
        // rig configured.
        QCOMPARE(sent.value("db").toString(), QStringLiteral("APDB13/vezira/SafetyCheck.nsf"));
        QCOMPARE(sent.value("db_vw").toString(), QStringLiteral("vw-ProjectByQzdept"));
        QCOMPARE(sent.value("server").toString(), QStringLiteral("TestNotes/Rig"));

        QCOMPARE(list.hasError(), !error.isEmpty());
        QCOMPARE(list.errorMessage(), error);
        // Rows are compared only on success, so error rows need not state what the model keeps.
        if (error.isEmpty())
            QCOMPARE(titles(*list.checkitems(), CheckitemListModel::TitleRole), rows);
        QCOMPARE(list.isEmpty(), empty);
    }

    // An empty list says so until a load brings entries or fails; pulling the list down while
    // a load is under way waits for that load instead of asking again.
    void emptyListAndReload()
    {
        InspectionRig rig;
        rig.reply(listPath, R"({"code":1,"checkitems":[]})");
        InspectionListViewModel list(rig.client);
        QSignalSpy emptyChanged(&list, &InspectionListViewModel::isEmptyChanged);
        QVERIFY(!list.isEmpty());
        // appeared() and reload() in the same turn must produce one request: the reload joins the
        // load already under way.
        QVERIFY(loadAndWait(list, [&] {
            list.appeared();
            list.reload();
        }));
        QCOMPARE(rig.requestCount(), 1);
        QVERIFY(list.isEmpty());
        // Empty is false before any load, so the single change to true gives exactly one signal.
        QCOMPARE(emptyChanged.count(), 1);

        rig.reply(listPath, R"({"code":1,"checkitems":[{"key":"K1","project":"一号"}]})");
        QVERIFY(loadAndWait(list, [&] { list.reload(); }));
        QCOMPARE(rig.requestCount(), 2);
        QVERIFY(!list.isEmpty());
        QCOMPARE(list.checkitems()->rowCount(), 1);

        rig.reply(listPath, R"({"code":1,"checkitems":[]})");
        QVERIFY(loadAndWait(list, [&] { list.reload(); }));
        QVERIFY(list.isEmpty());
        // A failed load turns the empty state off and shows the error instead.
        rig.dropConnections(listPath);
        QVERIFY(loadAndWait(list, [&] { list.reload(); }));
        QVERIFY(!list.isEmpty());
        QVERIFY(list.hasError());
    }

    // The department path goes out as "ou1/ou2", an absent part as empty text.
    void departmentPath_data()
    {
        QTest::addColumn<std::optional<QString>>("ou1");
        QTest::addColumn<std::optional<QString>>("ou2");
        QTest::addColumn<QString>("qzDept");
        const std::optional<QString> none;
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("矿山公司"))
                              << std::optional<QString>(QStringLiteral("采矿车间"))
                              << QStringLiteral("矿山公司/采矿车间");
        // Example: ou1 "A" and no ou2 join as "A" + "/" + "" = "A/".
        QTest::newRow("only ou1") << std::optional<QString>(QStringLiteral("A")) << none
                                  << QStringLiteral("A/");
        QTest::newRow("only ou2") << none << std::optional<QString>(QStringLiteral("B"))
                                  << QStringLiteral("/B");
        QTest::newRow("neither") << none << none << QStringLiteral("/");
    }
    void departmentPath()
    {
        QFETCH(std::optional<QString>, ou1);
        QFETCH(std::optional<QString>, ou2);
        QFETCH(QString, qzDept);
        InspectionRig rig;
        // The department parts are set on the shared user before the screens are made; both the
        // list and the records screen must then send the same qzDept.
        User::shared().setOu1(ou1);
        User::shared().setOu2(ou2);

        InspectionListViewModel list(rig.client);
        QVERIFY(loadAndWait(list, [&] { list.appeared(); }));
        QCOMPARE(rig.lastBody().value("qzDept").toString(), qzDept);

        InspectionItemDetailViewModel records(rig.client, QStringLiteral("K1"));
        QVERIFY(loadAndWait(records, [&] { records.appeared(); }));
        QCOMPARE(rig.lastPath(), recordsPath);
        QCOMPARE(rig.lastBody().value("qzDept").toString(), qzDept);
        QCOMPARE(rig.lastBody().value("key").toString(), QStringLiteral("K1"));
        QCOMPARE(rig.lastBody().value("db_vw").toString(),
                 QStringLiteral("vw-ByTodayCheckByQzdeptForApp"));
    }

    // A failed load is not the last word: the next successful one shows the list again, on
    // every screen, and the reload of the error screen runs the same request.
    void laterSuccessClearsTheError()
    {
        InspectionRig rig;
        // All three paths drop at first, so each screen starts in its error state.
        rig.dropConnections(listPath);
        rig.dropConnections(recordsPath);
        rig.dropConnections(checkPath);
        InspectionListViewModel list(rig.client);
        InspectionItemDetailViewModel records(rig.client, QStringLiteral("K1"));
        DetailedInspectionListViewModel check(rig.client, QStringLiteral("JC-1"));
        QVERIFY(loadAndWait(list, [&] { list.appeared(); }));
        QVERIFY(loadAndWait(records, [&] { records.appeared(); }));
        QVERIFY(loadAndWait(check, [&] { check.appeared(); }));
        QCOMPARE(list.errorMessage(), QStringLiteral("网络错误!"));
        QCOMPARE(records.errorMessage(), QStringLiteral("网络错误!"));
        QCOMPARE(check.errorMessage(), QStringLiteral("网络错误!"));

        rig.reply(listPath, R"({"code":1,"checkitems":[{"key":"K1","project":"一号"}]})");
        rig.reply(recordsPath, R"({"code":1,"checkitems":[{"frmno":"JC-1"}]})");
        rig.reply(checkPath, R"({"code":1,"checkitems":[{"isapprove":"0"}]})");
        // The list retries through reload(); lastPath confirms it asked the list path again.
        QVERIFY(loadAndWait(list, [&] { list.reload(); }));
        QCOMPARE(rig.lastPath(), listPath);
        // The records screen loads on every return to it, error or not.
        QVERIFY(loadAndWait(records, [&] { records.appeared(); }));
        // The check sheet's reload sends the same frmno it was built with.
        QVERIFY(loadAndWait(check, [&] { check.reload(); }));
        QCOMPARE(rig.lastPath(), checkPath);
        QCOMPARE(rig.lastBody().value("frmno").toString(), QStringLiteral("JC-1"));

        QVERIFY(!list.hasError());
        QCOMPARE(list.checkitems()->rowCount(), 1);
        QVERIFY(!records.hasError());
        QCOMPARE(records.checkitems()->rowCount(), 1);
        QVERIFY(!check.hasError());
        QCOMPARE(check.checkitems()->rowCount(), 1);
    }

    void scannedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("logsParseError");
        // Only a JSON object whose key is a string opens the records, even when that string is
        // empty. A key of any other type, any other top-level value, or a parse failure leaves the
        // scanner up.
        QTest::newRow("object with text key")
            << R"({"key":"KS-A01","place":"一号采场"})" << true << "KS-A01" << false;
        QTest::newRow("empty text key") << R"({"key":""})" << true << "" << false;
        QTest::newRow("numeric key") << R"({"key":7})" << false << "" << false;
        QTest::newRow("null key") << R"({"key":null})" << false << "" << false;
        QTest::newRow("no key") << R"({"id":"KS-A01"})" << false << "" << false;
        QTest::newRow("bare JSON string") << R"("KS-A01")" << false << "" << false;
        QTest::newRow("array") << R"([{"key":"KS-A01"}])" << false << "" << false;
        QTest::newRow("number") << "42" << false << "" << false;
        // Only text that fails to parse logs the parse error; valid JSON of the wrong shape is
        // rejected silently.
        QTest::newRow("not JSON") << "KS-A01" << false << "" << true;
        QTest::newRow("truncated object") << "{\"key\":\"KS" << false << "" << true;
        QTest::newRow("two values") << R"({"key":"a"},{"key":"b"})" << false << "" << true;
        QTest::newRow("empty text") << "" << false << "" << true;
    }
    void scannedCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, opens);
        QFETCH(QString, key);
        QFETCH(bool, logsParseError);
        InspectionRig rig;
        InspectionListViewModel list(rig.client);
        list.openScanner();
        QVERIFY(list.isScannerPresented());
        if (logsParseError)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error parsing JSON: .+"));
        // Any warning fails the row, so no path through didFindCode may warn.
        QTest::failOnWarning(QRegularExpression(".*"));

        list.didFindCode(code);
        QCOMPARE(list.isScannerPresented(), !opens);
        // The records open on the next turn, once the scanner has gone.
        QVERIFY(!list.navigateToDetail());
        // qWait(0) and processEvents let the navigation that is queued after the scanner closes
        // run.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(list.navigateToDetail(), opens);
        QCOMPARE(list.key(), key);
    }

    // An entry opens its inspection by key, an entry without one with empty text; a record
    // opens its check number the same way.
    void openingEntries()
    {
        InspectionRig rig;
        rig.reply(listPath, R"({"code":1,"checkitems":[{"key":"K1"},{"project":"无键"}]})");
        rig.reply(recordsPath, R"({"code":1,"checkitems":[{"frmno":"JC-9"},{}]})");

        InspectionListViewModel list(rig.client);
        QVERIFY(loadAndWait(list, [&] { list.appeared(); }));
        list.openEntry(0);
        QCOMPARE(list.key(), QStringLiteral("K1"));
        QVERIFY(list.navigateToDetail());
        // Clearing the flag makes the next openEntry's navigation visible, rather than leaving an
        // unchanged true.
        list.setNavigateToDetail(false);
        list.openEntry(1);
        QCOMPARE(list.key(), QString());
        QVERIFY(list.navigateToDetail());

        InspectionItemDetailViewModel records(rig.client, QStringLiteral("K1"));
        QAbstractItemModelTester tester(records.checkitems());
        QVERIFY(loadAndWait(records, [&] { records.appeared(); }));
        records.openEntry(0);
        QCOMPARE(records.frmno(), QStringLiteral("JC-9"));
        QVERIFY(records.navigateToDetail());
        records.setNavigateToDetail(false);
        records.openEntry(1);
        QCOMPARE(records.frmno(), QString());
        QVERIFY(records.navigateToDetail());
        // A record with nothing in it still shows (and opens) an empty block.
        const QModelIndex empty = records.checkitems()->index(1, 0);
        // The empty record {} still has a row, with empty name and people text.
        QCOMPARE(empty.data(CheckRecordListModel::CheckNameRole).toString(), QString());
        QCOMPARE(empty.data(CheckRecordListModel::CheckPeopleRole).toString(), QString());
    }

    void photoUrls_data()
    {
        QTest::addColumn<std::optional<QString>>("image");
        QTest::addColumn<QStringList>("urls");
        const QString a = QStringLiteral("http://127.0.0.1:50001/files/a.png");
        const QString b = QStringLiteral("https://files.example/b.jpg");
        // Pieces between "----" separators become URLs; empty and invalid pieces are dropped.
        QTest::newRow("two") << std::optional<QString>(a + "----" + b) << QStringList{a, b};
        // Eight dashes split into a, an empty piece and b; the empty piece is dropped.
        QTest::newRow("doubled separator")
            << std::optional<QString>(a + "--------" + b) << QStringList{a, b};
        QTest::newRow("separator at both ends")
            << std::optional<QString>("----" + a + "----") << QStringList{a};
        QTest::newRow("one") << std::optional<QString>(a) << QStringList{a};
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList();
        QTest::newRow("absent") << std::optional<QString>() << QStringList();
        QTest::newRow("only separators") << std::optional<QString>("--------") << QStringList();
        QTest::newRow("invalid pieces get no cell") << std::optional<QString>(
            "not a url----" + a + "----http://exa mple/x.png----/files/c.png")
                                                    << QStringList{a};
        // Any absolute address is kept whatever its scheme, even one the screen does not download.
        QTest::newRow("addresses that are not fetched keep their cells")
            << std::optional<QString>("file:///data/a.png----" + a
                                      + "----file://host/b.png----ftp://files.example/c.png")
            << QStringList{"file:///data/a.png", a, "file://host/b.png",
                           "ftp://files.example/c.png"};
        QTest::newRow("five dashes leave a dash")
            << std::optional<QString>(a + "-----" + b) << QStringList{a};
    }
    void photoUrls()
    {
        QFETCH(std::optional<QString>, image);
        QFETCH(QStringList, urls);
        QStringList got;
        for (const QUrl& url : DetailedInspectionListViewModel::photoUrlsOf(image))
            got.append(url.toString());
        QCOMPARE(got, urls);
    }

    void judgementLabels_data()
    {
        QTest::addColumn<std::optional<QString>>("isapprove");
        QTest::addColumn<std::optional<QString>>("distription");
        QTest::addColumn<bool>("qualified");
        QTest::addColumn<bool>("unqualified");
        QTest::addColumn<bool>("showsDefect");
        QTest::addColumn<QString>("defect");
        const std::optional<QString> none;
        const std::optional<QString> text(QStringLiteral("护栏松动"));
        auto judged = [](const char* value) {
            return std::optional<QString>(QString::fromLatin1(value));
        };
        // Only the exact text "0" marks an item qualified and only "1" marks it unqualified. A
        // defect line shows only when unqualified, and it is empty when there is no text.
        QTest::newRow("qualified hides the defect")
            << judged("0") << text << true << false << false << QString();
        QTest::newRow("unqualified shows it")
            << judged("1") << text << false << true << true << QStringLiteral("护栏松动");
        QTest::newRow("unqualified without text shows an empty line")
            << judged("1") << none << false << true << true << QString();
        QTest::newRow("not judged") << judged("") << text << false << false << false << QString();
        QTest::newRow("other value") << judged("2") << text << false << false << false << QString();
        // Values are not trimmed, so " 1" counts as not judged.
        QTest::newRow("padded value")
            << judged(" 1") << text << false << false << false << QString();
        QTest::newRow("absent") << none << text << false << false << false << QString();
    }
    void judgementLabels()
    {
        QFETCH(std::optional<QString>, isapprove);
        QFETCH(std::optional<QString>, distription);
        QFETCH(bool, qualified);
        QFETCH(bool, unqualified);
        QFETCH(bool, showsDefect);
        QFETCH(QString, defect);
        JudgedItemListModel model;
        QAbstractItemModelTester tester(&model);
        DetailitemCheckitem item;
        item.isapprove = isapprove;
        item.distription = distription;
        model.setItems({item});
        const QModelIndex index = model.index(0, 0);
        // The item has no project, so the title falls back to the placeholder text.
        QCOMPARE(index.data(JudgedItemListModel::TitleRole).toString(),
                 QStringLiteral("未知检查项"));
        QCOMPARE(index.data(JudgedItemListModel::QualifiedRole).toBool(), qualified);
        QCOMPARE(index.data(JudgedItemListModel::UnqualifiedRole).toBool(), unqualified);
        QCOMPARE(index.data(JudgedItemListModel::ShowsDefectRole).toBool(), showsDefect);
        QCOMPARE(index.data(JudgedItemListModel::DefectRole).toString(), defect);
    }

    // "Loading..." belongs to the first load only; the photos and items come from the reply,
    // and each opening of a photo is a new one.
    void checkNumberSheet()
    {
        InspectionRig rig;
        const QByteArray reply = "{\"code\":1,\"image\":\"http://h/a.png----http://h/b.png\","
                                 "\"checkitems\":[{\"projectitem\":\"护栏\",\"isapprove\":\"1\"}]}";
        rig.reply(checkPath, reply);
        DetailedInspectionListViewModel check(rig.client, QString());
        // isLoading is already true at construction, before any request.
        QVERIFY(check.isLoading());
        // The spy is made after construction, so its count sees only later changes.
        QSignalSpy loading(&check, &DetailedInspectionListViewModel::isLoadingChanged);
        QVERIFY(loadAndWait(check, [&] { check.appeared(); }));
        QCOMPARE(rig.lastBody().value("frmno").toString(), QString());
        QCOMPARE(rig.lastBody().value("db_vw").toString(), QStringLiteral("vw-ByTodayCheckByNo"));
        QVERIFY(!check.isLoading());
        QCOMPARE(check.photoUrls().size(), 2);
        QCOMPARE(check.checkitems()->rowCount(), 1);
        QCOMPARE(check.onInspectionData().image,
                 std::optional<QString>(QStringLiteral("http://h/a.png----http://h/b.png")));

        rig.reply(checkPath, "{\"code\":1,\"image\":\"http://h/a.png\"}");
        QVERIFY(loadAndWait(check, [&] { check.appeared(); }));
        // One change in all, from true to false on the first load; the second load does not raise
        // it again.
        QCOMPARE(loading.count(), 1);
        // The second reply has no checkitems, which is an error even though it carries an image.
        QCOMPARE(check.errorMessage(), QStringLiteral("没有检查项数据"));

        check.openPhoto(0);
        QVERIFY(check.hasSelectedImage());
        QCOMPARE(check.selectedImageUrl(), QUrl(QStringLiteral("http://h/a.png")));
        const QString first = check.selectedImageId();
        check.closePhoto();
        QVERIFY(!check.hasSelectedImage());
        check.openPhoto(0);
        // Each opening gets a new id, so reopening the same photo is a distinct selection.
        QVERIFY(check.selectedImageId() != first);
        // The list now holds one photo; index 5 is out of range, and the selection stays on the
        // first photo.
        check.openPhoto(5);
        QCOMPARE(check.selectedImageUrl(), QUrl(QStringLiteral("http://h/a.png")));
    }

    // A screen closed before its reply arrives hears nothing of it.
    void closedScreenIgnoresLateReply()
    {
        InspectionRig rig;
        // The reply waits 200 ms, and the screen is destroyed as soon as the request has been
        // seen.
        TestResponder::Response slow{200, R"({"code":1,"checkitems":[]})"};
        slow.delayMs = 200;
        rig.replies.insert(listPath, slow);
        auto list = std::make_unique<InspectionListViewModel>(rig.client);
        list->appeared();
        QTRY_COMPARE(rig.requestCount(), 1);
        list.reset();
        // Waiting past the reply's delay lets it arrive with no screen left; the test passes if
        // that raises no failure or crash.
        QTest::qWait(400);
    }
};

// Runs under a QCoreApplication, since nothing here draws.
QTEST_GUILESS_MAIN(TestInspectionViewModels)
#include "tst_inspectionviewmodels.moc"
