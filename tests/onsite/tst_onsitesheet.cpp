/*
 * Tests the on-site inspection sheet view model against an in-test responder in place of a
 * service: loading items by key, judging, the checks made before upload, the record sent, failure
 * and retry, an expired session, the lock while a submission runs, and drafts kept in a
 * DraftStore. The Sheet fixture sets the shared User, serves the items reply, numbers each upload
 * to the file store, refuses those in failingUploads, records each create request's JSON and
 * answers it with createReply; all other paths fall back to rig.replies or a bare success. Each
 * test builds a Sheet, waits for it to appear, then judges, adds photos and submits.
 */
#include "account/loginviewmodel.h"
#include "drafts/draftstore.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "screenrig.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace veltrane;

namespace {

// Kept as bytes since the handler compares it with the raw request path, before the context path
// is stripped for the other routes.
const QByteArray uploadPath = Configuration::fileStorePath.toUtf8();

// Solid 64×48 photos; the colour is what urlOf later finds in an upload body to tell which upload
// carried which photo.
QImage photo(const QColor& color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// An inspection reply with one item per entry of `texts` (ids "1", "2", …); an empty text
// leaves the item without "projectitem" and hazard fields.
QByteArray itemsReply(const QStringList& texts, bool withRowcount = true)
{
    QJsonArray items;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Ids count from 1 as text, so texts {"a", ""} give item "1" with all its fields and item
        // "2" with only an id.
        QJsonObject item{{QStringLiteral("id"), QString::number(i + 1)}};
        if (!texts.at(i).isEmpty()) {
            item.insert(QStringLiteral("projectitem"), texts.at(i));
            item.insert(QStringLiteral("yhtype"), QStringLiteral("物的不安全状态"));
            item.insert(QStringLiteral("yhtypes"), QStringLiteral("防护缺陷"));
            item.insert(QStringLiteral("yhlevel"), QStringLiteral("一般隐患"));
        }
        items.append(item);
    }
    QJsonObject reply{{QStringLiteral("code"), 1},
                      {QStringLiteral("msg"), QStringLiteral("查询成功")},
                      {QStringLiteral("key"), QStringLiteral("KS-A01")},
                      {QStringLiteral("checkname"), QStringLiteral("采场边坡安全检查")},
                      {QStringLiteral("checkdept"), QStringLiteral("矿山公司/采矿车间")},
                      {QStringLiteral("checkpl"), QStringLiteral("一号采场")},
                      {QStringLiteral("place"), QStringLiteral("一号采场")},
                      {QStringLiteral("yhfrom"), QStringLiteral("日常检查")},
                      {QStringLiteral("checkitems"), items}};
    // Leaving rowcount out shows what the record carries when the reply had none;
    // theRecordCarriesTheSheet expects the number 0.
    if (withRowcount)
        reply.insert(QStringLiteral("rowcount"), texts.size());
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A sheet in front of an in-test service and file store. Uploads are numbered in the order
// they arrive and stored as "files.test/N.jpg"; those in `failingUploads` are refused.
struct Sheet
{
    ScreenRig rig;
    // Upload numbers to refuse, counted from 1 in arrival order; {2} refuses the second upload,
    // which with two place photos is the second place photo.
    QSet<int> failingUploads;
    int uploads = 0;
    QList<QByteArray> uploadBodies; // by upload number, from 1
    QList<QJsonObject> submissions;
    // Answer to the create request; tests swap its body or set dropConnection to make the
    // submission fail in a chosen way.
    TestResponder::Response createReply{200, R"({"code":1,"msg":"提交成功","frmno":"JC-1"})"};
    // Built last in the constructor, once the shared User, the items reply and the handler are in
    // place.
    std::unique_ptr<DetailedOnspectionListViewModel> vm;

    explicit Sheet(const QList<QImage>& locationPhotos,
                   const QByteArray& items = itemsReply({QStringLiteral("边坡稳定"),
                                                         QStringLiteral("排水设施")}),
                   DraftStore* drafts = nullptr, const QString& account = {})
    {
        // User::shared() lives across tests, so every Sheet sets the account fields that the
        // record is expected to carry as ou1, ou2 and username.
        User::shared().setOu1(QStringLiteral("矿山公司"));
        User::shared().setOu2(QStringLiteral("采矿车间"));
        User::shared().setUsername(QStringLiteral("liming"));
        rig.replies.insert(DetailedOnspectionListViewModel::itemsPath, items);
        rig.responder.setHandler([this](const TestResponder::Request& request) {
            if (request.path == uploadPath) {
                // Counted before the refusal check, so a refused upload still takes its number and
                // the next upload moves on to the following one.
                const int number = ++uploads;
                uploadBodies.append(request.body);
                if (failingUploads.contains(number))
                    return TestResponder::Response{200, R"({"success":false})"};
                return TestResponder::Response{200, R"({"success":true,"httpUrl":"files.test/)"
                                                        + QByteArray::number(number) + R"(.jpg"})"};
            }
            // Other paths carry the service's context path, stripped here so they match createPath
            // and the keys of rig.replies.
            const QString path =
                QString::fromUtf8(request.path).mid(Configuration::contextPath.size());
            if (path == DetailedOnspectionListViewModel::createPath) {
                submissions.append(QJsonDocument::fromJson(request.body).object());
                return createReply;
            }
            // Any other path gets its stored reply, or a bare {"code":1} when none is stored.
            return TestResponder::Response{200, rig.replies.value(path, "{\"code\":1}")};
        });
        vm = std::make_unique<DetailedOnspectionListViewModel>(
            rig.client, QStringLiteral("KS-A01"), locationPhotos, false, drafts, account);
    }

    // Shows the sheet and waits until a saved draft, if any, is back on it.
    bool appearWithDraft()
    {
        QSignalSpy settled(vm->formDraft(), &FormDraft::settled);
        vm->appeared();
        return settled.wait(10000);
    }

    // Shows the sheet and waits for its items (or its error).
    bool appear()
    {
        vm->appeared();
        // isFetching ends on success and on failure alike, so callers check hasError themselves.
        return QTest::qWaitFor([this] { return !vm->isFetching(); }, 10000);
    }

    // Presses "上传" and waits for whatever alert follows.
    bool submitAndWait()
    {
        vm->submit();
        // A refusal by the checks alerts at once; otherwise the alert comes after the uploads and
        // the create request.
        return QTest::qWaitFor([this] { return vm->showAlert(); }, 20000);
    }

    void judgeAll(const QStringList& judgements)
    {
        // An entry equal to Judgement::qualified judges the item qualified, any other non-empty
        // entry unqualified, and an empty one leaves the item unjudged.
        for (qsizetype i = 0; i < judgements.size(); ++i) {
            if (!judgements.at(i).isEmpty())
                vm->judge(int(i), judgements.at(i) == Judgement::qualified);
        }
    }

    // The address under which the store keeps the photo of this colour.
    QString urlOf(const QColor& colour) const
    {
        for (qsizetype i = 0; i < uploadBodies.size(); ++i) {
            const QByteArray& body = uploadBodies.at(i);
            // Each body is a multipart upload: the image bytes run from after the first blank line
            // up to the last boundary marker, and are decoded as JPEG.
            const qsizetype start = body.indexOf("\r\n\r\n") + 4;
            const QImage sent =
                QImage::fromData(body.mid(start, body.lastIndexOf("\r\n--") - start), "JPEG");
            const QColor centre = sent.pixelColor(sent.width() / 2, sent.height() / 2);
            // JPEG does not keep colours exactly, so a match is a summed channel difference under
            // 24; a centre pixel off by 3 in one channel still matches. The address is that of
            // upload i + 1, the number the handler gave it.
            if (qAbs(centre.red() - colour.red()) + qAbs(centre.green() - colour.green())
                    + qAbs(centre.blue() - colour.blue())
                < 24)
                return QStringLiteral("http://files.test/%1.jpg").arg(i + 1);
        }
        // No upload carried a photo of that colour.
        return {};
    }

    void addItemPhotos(int count)
    {
        // Item photos are dark red, apart from the blue and green place photos, so urlOf for a
        // place colour never lands on an item photo.
        for (int i = 0; i < count; ++i)
            vm->selectedImages()->append(photo(Qt::darkRed));
    }
};

QList<QImage> locationPhotos(int count)
{
    QList<QImage> photos;
    // Dark blue at even and dark green at odd indexes, so two place photos can be told apart.
    for (int i = 0; i < count; ++i)
        photos.append(photo(i % 2 ? Qt::darkGreen : Qt::darkBlue));
    return photos;
}

} // namespace

class TestOnsiteSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadAsksForTheInspectionByItsKey()
    {
        Sheet sheet(locationPhotos(1));
        // Checks the item model's invariants on every change while it loads.
        QAbstractItemModelTester tester(sheet.vm->items());
        QVERIFY(sheet.appear());
        QVERIFY(!sheet.vm->hasError());

        // Body of the last request the responder saw, expected to be the load by key.
        const auto sent =
            QJsonDocument::fromJson(sheet.rig.responder.requests().last().body).object();
        QCOMPARE(sheet.rig.lastPath(), QStringLiteral("/notes/notesreceiveKs"));
        QCOMPARE(sent.value("db").toString(), QStringLiteral("APDB13/vezira/SafetyCheck.nsf"));
        QCOMPARE(sent.value("db_vw").toString(), QStringLiteral("vw-ProjectByKey"));
        QCOMPARE(sent.value("server").toString(), sheet.rig.network.configuration().notesServer);
        QCOMPARE(sent.value("key").toString(), QStringLiteral("KS-A01"));

        // One unjudged item per loaded item, in order, with the item's own fields.
        const QList<OnXCheckitem> judged = sheet.vm->checkitemOnXs();
        QCOMPARE(judged.size(), 2);
        QCOMPARE(judged.at(0).id, QStringLiteral("1"));
        QCOMPARE(judged.at(0).projectitem, QStringLiteral("边坡稳定"));
        QCOMPARE(judged.at(0).yhlevel, QStringLiteral("一般隐患"));
        QCOMPARE(judged.at(1).isapprove, QString());
        QCOMPARE(judged.at(1).distription, QString());
        QCOMPARE(sheet.vm->checkitems().at(1).projectitem, QStringLiteral("排水设施"));
        QCOMPARE(sheet.vm->onInspectionDetaildData().checkname, QStringLiteral("采场边坡安全检查"));
    }

    void loadFailuresReplaceTheSheet_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows");
        // An empty list is no error, only an empty sheet; hence the null error text.
        QTest::newRow("empty list")
            << QByteArray(R"({"code":1,"checkitems":[]})") << QString() << 0;
        QTest::newRow("no list") << QByteArray(R"({"code":1,"key":"KS-A01"})") << "没有检查项数据"
                                 << 0;
        QTest::newRow("item without id")
            << QByteArray(R"({"code":1,"checkitems":[{"id":"1"},{"projectitem":"x"}]})")
            << "没有检查项数据" << 0;
        QTest::newRow("member of the wrong type")
            << QByteArray(R"({"code":1,"rowcount":"2","checkitems":[]})") << "数据错误!!!" << 0;
        QTest::newRow("refused") << QByteArray(R"({"code":0,"msg":"未找到该检查项目"})")
                                 << "未找到该检查项目" << 0;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "网络错误!" << 0;
    }
    void loadFailuresReplaceTheSheet()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(int, rows);
        Sheet sheet(locationPhotos(1), reply);
        QVERIFY(sheet.appear());
        // A null error text means no error is expected; every row expects the sheet left without
        // items.
        QCOMPARE(sheet.vm->hasError(), !error.isNull());
        QCOMPARE(sheet.vm->errorMessage().value_or(QString()), error);
        QCOMPARE(sheet.vm->items()->count(), rows);
    }

    // "重新加载" after a failure: the sheet comes back, without the stale message.
    void aSuccessfulReloadClearsTheError()
    {
        Sheet sheet(locationPhotos(1), R"({"code":0,"msg":"服务繁忙"})");
        QVERIFY(sheet.appear());
        QCOMPARE(sheet.vm->errorMessage(), QStringLiteral("服务繁忙"));

        // The next load gets a good reply, so reload must clear the earlier message.
        sheet.rig.replies.insert(DetailedOnspectionListViewModel::itemsPath,
                                 itemsReply({QStringLiteral("边坡稳定")}));
        sheet.vm->reload();
        QVERIFY(QTest::qWaitFor([&] { return !sheet.vm->isFetching(); }, 10000));
        QVERIFY(!sheet.vm->hasError());
        QCOMPARE(sheet.vm->items()->count(), 1);
    }

    void judgingFillsTheJudgedItem()
    {
        Sheet sheet(locationPhotos(1), itemsReply({QStringLiteral("边坡稳定"), QString()}));
        QVERIFY(sheet.appear());
        OnsiteInspectionItems& items = *sheet.vm->items();
        // Reads one role of the item at a row.
        const auto role = [&](int row, int role) { return items.data(items.index(row), role); };

        // Unjudged is an invalid value rather than false, so neither choice shows as made.
        QVERIFY(!role(0, OnsiteInspectionItems::IsQualifiedRole).isValid());
        // Judging unqualified stores isapprove "1", opens the text field and seeds it with the
        // item's name followed by 不合格.
        sheet.vm->judge(0, false);
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).isapprove, QStringLiteral("1"));
        QCOMPARE(role(0, OnsiteInspectionItems::IsQualifiedRole), QVariant(false));
        QVERIFY(role(0, OnsiteInspectionItems::ShowTextFieldRole).toBool());
        QCOMPARE(role(0, OnsiteInspectionItems::InputTextRole).toString(),
                 QStringLiteral("边坡稳定 不合格"));
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).distription, QStringLiteral("边坡稳定 不合格"));

        // Every edit is the description at once.
        sheet.vm->setInputText(0, QStringLiteral("边坡有裂缝"));
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).distription, QStringLiteral("边坡有裂缝"));

        // "不合格" again starts the text afresh; "合格" closes the editor and keeps the text.
        sheet.vm->judge(0, false);
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).distription, QStringLiteral("边坡稳定 不合格"));
        sheet.vm->setInputText(0, QStringLiteral("边坡有裂缝"));
        sheet.vm->judge(0, true);
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).isapprove, QStringLiteral("0"));
        QVERIFY(!role(0, OnsiteInspectionItems::ShowTextFieldRole).toBool());
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).distription, QStringLiteral("边坡有裂缝"));

        // An item without a text is named "未知检查项", on screen and in its description.
        QCOMPARE(role(1, OnsiteInspectionItems::ProjectitemRole).toString(),
                 QStringLiteral("未知检查项"));
        sheet.vm->judge(1, false);
        QCOMPARE(sheet.vm->checkitemOnXs().at(1).distription, QStringLiteral("未知检查项 不合格"));
        // The name 未知检查项 is for display and description only; the item sent keeps its projectitem
        // absent.
        QCOMPARE(sheet.vm->checkitemOnXs().at(1).projectitem, std::nullopt);
    }

    void validation_data()
    {
        QTest::addColumn<int>("placePhotos");
        QTest::addColumn<QStringList>("judgements"); // one per item: "0", "1" or "" (not judged)
        QTest::addColumn<int>("itemPhotos");
        // A null refusal means the checks pass and the upload starts.
        QTest::addColumn<QString>("refusal"); // null: the sheet goes on to upload
        QTest::addColumn<QString>("allapprove");

        const QString noPlacePhoto = QStringLiteral("请拍照上传隐患位置照片");
        const QString notJudged = QStringLiteral("有项目未检查完成，请检查完成在上传");
        const QString needsPhoto = QStringLiteral("有不合格的项目请上传照片");
        // The checks run in order: a place photo first, then a walk over the items that stops at
        // the first unjudged one, then an item photo for any unqualified item. allapprove starts
        // at "1" and turns "0" when the walk meets an unqualified item: with {"1", ""} item 1 sets
        // "0" before item 2 stops the walk, while a missing place photo refuses before the walk
        // and leaves "1".
        QTest::newRow("no place photo, all judged")
            << 0 << QStringList{"0", "0"} << 1 << noPlacePhoto << "1";
        QTest::newRow("no place photo comes first")
            << 0 << QStringList{"", "1"} << 0 << noPlacePhoto << "1";
        QTest::newRow("an unjudged item stops the walk")
            << 1 << QStringList{"0", ""} << 0 << notJudged << "1";
        QTest::newRow("unjudged before the photo rule")
            << 1 << QStringList{"1", ""} << 0 << notJudged << "0";
        QTest::newRow("unqualified without photo")
            << 2 << QStringList{"0", "1"} << 0 << needsPhoto << "0";
        QTest::newRow("all qualified, no item photo")
            << 1 << QStringList{"0", "0"} << 0 << QString() << "1";
        QTest::newRow("unqualified with a photo")
            << 1 << QStringList{"1", "0"} << 1 << QString() << "0";
        QTest::newRow("no items at all") << 1 << QStringList{} << 0 << QString() << "1";
    }
    void validation()
    {
        QFETCH(int, placePhotos);
        QFETCH(QStringList, judgements);
        QFETCH(int, itemPhotos);
        QFETCH(QString, refusal);
        QFETCH(QString, allapprove);
        QStringList texts;
        // Items named 检查项1, 检查项2 and so on, one per judgement.
        for (qsizetype i = 0; i < judgements.size(); ++i)
            texts << QStringLiteral("检查项%1").arg(i + 1);
        Sheet sheet(locationPhotos(placePhotos), itemsReply(texts));
        QVERIFY(sheet.appear());
        sheet.judgeAll(judgements);
        sheet.addItemPhotos(itemPhotos);

        sheet.vm->submit();
        if (refusal.isNull()) {
            // Passing the checks sets loading without an alert yet; the alert comes only after the
            // upload.
            QVERIFY(sheet.vm->isLoading());
            QVERIFY(!sheet.vm->showAlert());
            QVERIFY(QTest::qWaitFor([&] { return sheet.vm->showAlert(); }, 20000));
            QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
            QCOMPARE(sheet.submissions.size(), 1);
        } else {
            // A refusal alerts at once, and the short wait then confirms that no upload or create
            // request follows.
            QVERIFY(sheet.vm->showAlert());
            QCOMPARE(sheet.vm->alertMessage(), refusal);
            QVERIFY(!sheet.vm->isLoading());
            QTest::qWait(50);
            QCOMPARE(sheet.uploads, 0);
            QVERIFY(sheet.submissions.isEmpty());
        }
        QCOMPARE(sheet.vm->allapprove(), allapprove);
    }

    // The record in full: its members and their JSON types, the two photo lists in their
    // batches (place photos uploaded before item photos), absent item fields as null.
    void theRecordCarriesTheSheet()
    {
        // Two place photos and a second item without text; the reply has no rowcount.
        Sheet sheet(locationPhotos(2), itemsReply({QStringLiteral("边坡稳定"), QString()}, false));
        QVERIFY(sheet.appear());
        sheet.vm->judge(0, false);
        sheet.vm->setInputText(0, QStringLiteral("边坡有裂缝\n需加固"));
        sheet.vm->judge(1, true);
        sheet.addItemPhotos(1);
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(sheet.submissions.size(), 1);
        QJsonObject body = sheet.submissions.first();

        // The service client's own parameters ride along; the record is the rest.
        for (const QString& common : sheet.rig.client.withCommonParameters({}).keys())
            body.remove(common);
        // Members the service client adds to every request are removed from the body first,
        // leaving just the record to compare by its exact set of members. openimageurl joins the
        // place addresses with "----" in the photos' own order, blue before green, whichever
        // upload the store numbered first; the item photo, uploaded after both, is number 3. Item
        // 2 sends its absent fields as JSON null and an empty description.
        const QJsonObject expected{
            {"allapprove", "0"},
            {"checkdept", "矿山公司/采矿车间"},
            {"checkname", "采场边坡安全检查"},
            {"checkpl", "一号采场"},
            {"db", "APDB13/vezira/SafetyCheck.nsf"},
            {"key", "KS-A01"},
            // In the photos' own order, whichever the store answered first.
            {"openimageurl",
             sheet.urlOf(QColor(Qt::darkBlue)) + "----" + sheet.urlOf(QColor(Qt::darkGreen))},
            {"image", "http://files.test/3.jpg"},
            {"ou1", "矿山公司"},
            {"ou2", "采矿车间"},
            {"place", ""},
            {"username", "liming"},
            {"rowcount", 0},
            {"server", sheet.rig.network.configuration().notesServer},
            {"weather", "晴"},
            {"yhfrom", "日常检查"},
            {"checkitems", QJsonArray{QJsonObject{{"id", "1"},
                                                  {"projectitem", "边坡稳定"},
                                                  {"yhlevel", "一般隐患"},
                                                  {"yhtype", "物的不安全状态"},
                                                  {"yhtypes", "防护缺陷"},
                                                  {"isapprove", "1"},
                                                  {"distription", "边坡有裂缝\n需加固"}},
                                      QJsonObject{{"id", "2"},
                                                  {"projectitem", QJsonValue::Null},
                                                  {"yhlevel", QJsonValue::Null},
                                                  {"yhtype", QJsonValue::Null},
                                                  {"yhtypes", QJsonValue::Null},
                                                  {"isapprove", "0"},
                                                  {"distription", ""}}}}};
        // Whatever the client adds beyond these would show up here by name.
        QStringList sent = body.keys();
        sent.sort();
        QCOMPARE(sent, expected.keys());
        for (const QString& member : expected.keys())
            QVERIFY2(body.value(member) == expected.value(member), qPrintable(member));
        // rowcount goes as a JSON number, unlike the text members around it.
        QVERIFY(body.value("rowcount").isDouble());

        // "确定" closes the sheet after a success.
        QSignalSpy closing(sheet.vm.get(), &DetailedOnspectionListViewModel::closeRequested);
        QVERIFY(sheet.vm->shouldNavigate());
        QVERIFY(!sheet.vm->isLoading());
        // After a success, dismissing the alert is expected to ask for the sheet to close exactly
        // once.
        sheet.vm->dismissAlert();
        QCOMPARE(closing.count(), 1);
    }

    // An item found unqualified at one attempt and corrected before the next no longer marks
    // the sheet unqualified.
    void allapproveFollowsTheJudgementsAsTheyStand()
    {
        Sheet sheet(locationPhotos(1));
        QVERIFY(sheet.appear());
        sheet.judgeAll({"1", "0"});
        QVERIFY(sheet.submitAndWait());
        // The first attempt is refused for lack of an item photo, with allapprove "0" from item 0.
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("有不合格的项目请上传照片"));
        QCOMPARE(sheet.vm->allapprove(), QStringLiteral("0"));
        sheet.vm->dismissAlert();

        // With item 0 now qualified no item photo is needed, and allapprove is worked out again as
        // "1" for the record.
        sheet.vm->judge(0, true);
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(sheet.submissions.size(), 1);
        QCOMPARE(sheet.submissions.first().value("allapprove"), QJsonValue("1"));
    }

    void failuresKeepEveryInput_data()
    {
        QTest::addColumn<QList<int>>("failingUploads");
        QTest::addColumn<QByteArray>("createReply");
        QTest::addColumn<bool>("dropCreate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("submissions");
        QTest::addColumn<int>("uploads"); // a failed place batch starts no item batch
        // Sent by the next attempt: only the photos the store has not taken yet.
        QTest::addColumn<int>("resent");
        const QByteArray ok = R"({"code":1,"msg":"提交成功"})";
        // Uploads are numbered 1 and 2 for the place photos and 3 for the item photo. With {2}
        // refused the item batch never starts (2 uploads) and the retry sends photo 2 and the item
        // photo (2); with {3} refused the retry sends only the item photo (1); a create failure
        // after all three uploads resends none.
        QTest::newRow("a place photo fails")
            << QList<int>{2} << ok << false << "上传失败，请重试。" << 0 << 2 << 2;
        QTest::newRow("an item photo fails")
            << QList<int>{3} << ok << false << "上传失败，请重试。" << 0 << 3 << 1;
        // The create request's own message becomes the alert.
        QTest::newRow("refused") << QList<int>{}
                                 << QByteArray(R"({"code":0,"msg":"检查项重复：1"})") << false
                                 << "检查项重复：1" << 1 << 3 << 0;
        QTest::newRow("reply does not decode")
            << QList<int>{} << QByteArray(R"({"code":1,"msg":5})") << false << "数据错误!!!" << 1
            << 3 << 0;
        // dropConnection leaves the create request without a reply, which gives the network
        // message.
        QTest::newRow("not delivered") << QList<int>{} << ok << true << "网络错误!" << 1 << 3 << 0;
    }
    void failuresKeepEveryInput()
    {
        QFETCH(QList<int>, failingUploads);
        QFETCH(QByteArray, createReply);
        QFETCH(bool, dropCreate);
        QFETCH(QString, message);
        QFETCH(int, submissions);
        QFETCH(int, uploads);
        QFETCH(int, resent);
        Sheet sheet(locationPhotos(2));
        // QFETCH gives a list; the fixture looks numbers up in a set.
        sheet.failingUploads = QSet<int>(failingUploads.cbegin(), failingUploads.cend());
        sheet.createReply.body = createReply;
        sheet.createReply.dropConnection = dropCreate;
        QVERIFY(sheet.appear());
        sheet.judgeAll({"1", "0"});
        sheet.vm->setInputText(0, QStringLiteral("护栏缺失"));
        sheet.addItemPhotos(1);

        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), message);
        QCOMPARE(sheet.submissions.size(), submissions);
        QCOMPARE(sheet.uploads, uploads);
        // Only a request that got no answer has a cause to name.
        QCOMPARE(sheet.vm->alertCause(), dropCreate ? QStringLiteral("连接超时") : QString());
        QVERIFY(!sheet.vm->isLoading());
        QVERIFY(!sheet.vm->shouldNavigate());
        QSignalSpy closing(sheet.vm.get(), &DetailedOnspectionListViewModel::closeRequested);
        sheet.vm->dismissAlert();
        QCOMPARE(closing.count(), 0);

        // Every input survives the failure: both place photos, the item photo, the judgement and
        // its text.
        QCOMPARE(sheet.vm->onselectedImages()->count(), 2);
        QCOMPARE(sheet.vm->selectedImages()->count(), 1);
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).isapprove, QStringLiteral("1"));
        QCOMPARE(sheet.vm->checkitemOnXs().at(0).distription, QStringLiteral("护栏缺失"));

        // The next attempt sends only the photos still without an address, and can succeed.
        const int uploadsBefore = sheet.uploads;
        // Nothing fails on the next attempt, and the create request answers success.
        sheet.failingUploads.clear();
        sheet.createReply = {200, R"({"code":1,"msg":"提交成功"})"};
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(sheet.vm->alertCause(), QString());
        QCOMPARE(sheet.uploads - uploadsBefore, resent);
        // The final record has both place addresses and the one item address, some of them kept
        // from the failed attempt.
        QCOMPARE(sheet.submissions.last().value("openimageurl").toString().split("----").size(), 2);
        QCOMPARE(sheet.submissions.last().value("image").toString().split("----").size(), 1);
        QCOMPARE(sheet.submissions.last().value("checkitems").toArray().at(0)["distription"],
                 QJsonValue("护栏缺失"));
    }

    // A session the service no longer accepts signs the shared session out and leaves the
    // interface where it is; signing in again over the sheet lets the same sheet submit.
    void anExpiredSessionIsRenewedInPlace()
    {
        Sheet sheet(locationPhotos(1));
        // appState is a User apart from User::shared(); the test expects it to stay signed in
        // while the shared one signs out. The mobile is what the renewing login fills in.
        sheet.rig.appState->setIslogin(QStringLiteral("true"));
        User::shared().setMobile(QStringLiteral("13800000001"));
        QVERIFY(sheet.appear());
        sheet.judgeAll({"0", "0"});
        sheet.vm->setInputText(0, QStringLiteral("护栏缺失"));
        // Code 9 with its message is what the test feeds as a session the service no longer
        // accepts.
        sheet.createReply.body = R"({"code":9,"msg":"登录已失效，请重新登录"})";
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("登录已失效，请重新登录"));
        // sessionExpired is set and the shared session signed out, while appState stays signed in
        // so the interface stays on the sheet.
        QVERIFY(sheet.vm->sessionExpired());
        QCOMPARE(User::shared().islogin(), QStringLiteral("false"));
        QCOMPARE(sheet.rig.appState->islogin(), QStringLiteral("true"));

        // Any other alert is a plain one.
        sheet.vm->dismissAlert();
        QVERIFY(!sheet.vm->sessionExpired());

        // A login in renewing mode over the rig's app state and account.
        LoginViewModel login(*sheet.rig.appState, sheet.rig.account, sheet.rig.versionChecker,
                             QString());
        QSignalSpy renewed(&login, &LoginViewModel::renewed);
        QSignalSpy routed(sheet.rig.appState.get(), &User::isloginChanged);
        login.setRenewing(true);
        // Renewing fills in the phone number from the shared User.
        QCOMPARE(login.phoneNumber(), QStringLiteral("13800000001"));
        sheet.rig.replies[QStringLiteral("/notes/MobileLogin")] =
            R"({"code":1,"userinfo":{"token":"fresh","username":"liming","mobile":"13800000001"}})";
        login.setPassword(QStringLiteral("demo1234"));
        login.signIn();
        // renewed fires once and appState never changes, so nothing routes away from the sheet
        // while the shared session signs in again.
        QTRY_COMPARE(renewed.count(), 1);
        QCOMPARE(routed.count(), 0);
        QCOMPARE(User::shared().islogin(), QStringLiteral("true"));

        sheet.createReply = {200, R"({"code":1,"msg":"提交成功"})"};
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
        QVERIFY(!sheet.vm->sessionExpired());
        QCOMPARE(sheet.submissions.size(), 2);
        // The second submission carries the new token and the description typed before the expiry.
        QCOMPARE(sheet.submissions.last().value("token").toString(), QStringLiteral("fresh"));
        QCOMPARE(sheet.submissions.last().value("checkitems").toArray().at(0)["distription"],
                 QJsonValue("护栏缺失"));
    }

    // While a submission runs the sheet takes no input: a second "上传" sends nothing more,
    // and judgements and photos stay as they were sent.
    void aRunningSubmissionTakesNoInput()
    {
        Sheet sheet(locationPhotos(1));
        QVERIFY(sheet.appear());
        sheet.judgeAll({"0", "0"});
        sheet.addItemPhotos(1);
        sheet.vm->submit();
        QVERIFY(sheet.vm->isLoading());

        // Each of these is expected to be ignored while loading; addPhotos does not even open the
        // source choice.
        sheet.vm->submit();
        sheet.vm->judge(0, false);
        sheet.vm->setInputText(0, QStringLiteral("改了"));
        sheet.vm->removePhoto(0);
        sheet.vm->addPhotos();
        QVERIFY(!sheet.vm->showImageSourceActionSheet());

        QVERIFY(QTest::qWaitFor([&] { return sheet.vm->showAlert(); }, 20000));
        // The extra wait gives any second request time to arrive before counting.
        QTest::qWait(100);
        QCOMPARE(sheet.submissions.size(), 1);
        // One place photo and one item photo, uploaded once each.
        QCOMPARE(sheet.uploads, 2);
        QCOMPARE(sheet.submissions.first().value("allapprove"), QJsonValue("1"));
        QCOMPARE(sheet.vm->selectedImages()->count(), 1);
    }

    // A sheet closed by a killed app comes back on the next opening of the same inspection by
    // the same inspector: judgements, descriptions and photos on the items that still exist.
    // Another account's sheet stays empty, and the draft goes with a successful submission.
    void judgementsComeBackOnTheItemsThatRemain()
    {
        QTemporaryDir dir;
        const QString account = QStringLiteral("u:liming");
        const QByteArray threeItems = itemsReply(
            {QStringLiteral("边坡稳定"), QStringLiteral("排水设施"), QStringLiteral("警示标志")});
        {
            // In this scope the store and sheet go away as a killed app would leave them, after
            // flush writes the draft.
            DraftStore store(dir.path());
            Sheet sheet(locationPhotos(1), threeItems, &store, account);
            QVERIFY(sheet.appearWithDraft());
            sheet.judgeAll({"1", "0", "0"});
            sheet.vm->setInputText(0, QStringLiteral("护栏缺失"));
            sheet.addItemPhotos(2);
            QCoreApplication::processEvents(); // the save follows the change
            store.flush();
        }
        // A new store over the same directory reads what the first one wrote.
        DraftStore store(dir.path());
        {
            // Another account over the same store and inspection finds nothing restored.
            Sheet other(locationPhotos(1), threeItems, &store, QStringLiteral("u:wangfang"));
            QVERIFY(other.appearWithDraft());
            QVERIFY(!other.vm->formDraft()->showRestoredNotice());
            QCOMPARE(other.vm->checkitemOnXs().at(0).isapprove, QString());
            QCOMPARE(other.vm->selectedImages()->count(), 0);
        }

        // Item "2" is gone from the inspection, "4" is new.
        QJsonObject reply = QJsonDocument::fromJson(threeItems).object();
        QJsonArray items = reply.value("checkitems").toArray();
        // Removes item "2" and adds "4", so the draft must be matched to items by id, not by
        // position.
        items.removeAt(1);
        items.append(QJsonObject{{"id", "4"}, {"projectitem", "消防器材"}});
        reply.insert("checkitems", items);
        Sheet sheet(locationPhotos(1), QJsonDocument(reply).toJson(), &store, account);
        QVERIFY(sheet.appearWithDraft());
        QVERIFY(sheet.vm->formDraft()->showRestoredNotice());
        const QList<OnXCheckitem> judged = sheet.vm->checkitemOnXs();
        // Items 1, 3 and 4: the first two come back judged, the new one stays unjudged.
        QCOMPARE(judged.size(), 3);
        QCOMPARE(judged.at(0).isapprove, QStringLiteral("1"));
        QCOMPARE(judged.at(0).distription, QStringLiteral("护栏缺失"));
        QCOMPARE(judged.at(1).id, QStringLiteral("3"));
        QCOMPARE(judged.at(1).isapprove, QStringLiteral("0"));
        QCOMPARE(judged.at(2).isapprove, QString());
        QCOMPARE(sheet.vm->items()->data(sheet.vm->items()->index(0),
                                         OnsiteInspectionItems::InputTextRole),
                 QVariant(QStringLiteral("护栏缺失")));
        QCOMPARE(sheet.vm->selectedImages()->count(), 2);
        // Restored item photos keep the size they had when taken.
        QCOMPARE(sheet.vm->selectedImages()->at(0).size(), QSize(64, 48));
        // The place photo just taken, and the one the draft kept.
        QCOMPARE(sheet.vm->onselectedImages()->count(), 2);

        sheet.vm->judge(2, true);
        QVERIFY(sheet.submitAndWait());
        QCOMPARE(sheet.vm->alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(sheet.submissions.size(), 1);
        // After the successful submission the draft is gone, so a fresh sheet shows no restore
        // notice.
        store.flush();
        Sheet after(locationPhotos(1), threeItems, &store, account);
        QVERIFY(after.appearWithDraft());
        QVERIFY(!after.vm->formDraft()->showRestoredNotice());
    }

    // Leaving asks only when there is something to lose (the place photo came with the
    // opening); "放弃" leaves and keeps nothing.
    void leavingAsksFirstAndDiscardingKeepsNothing()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        const QString account = QStringLiteral("u:liming");
        {
            Sheet sheet(locationPhotos(1), itemsReply({QStringLiteral("边坡稳定")}), &store,
                        account);
            QVERIFY(sheet.appearWithDraft());
            FormDraft& draft = *sheet.vm->formDraft();
            QSignalSpy left(&draft, &FormDraft::leaveConfirmed);
            // With only the place photo from the opening there is nothing to lose, so leaving is
            // confirmed at once without a question.
            draft.requestLeave();
            QCOMPARE(left.size(), 1);

            sheet.judgeAll({"0"});
            // After a judgement, leaving asks first; discarding then leaves and drops the draft.
            draft.requestLeave();
            QVERIFY(draft.showDiscardQuestion());
            draft.discardAndLeave();
            QCOMPARE(left.size(), 2);
        }
        // Written out so the next sheet reads the store as the discard left it.
        store.flush();
        Sheet again(locationPhotos(1), itemsReply({QStringLiteral("边坡稳定")}), &store, account);
        QVERIFY(again.appearWithDraft());
        QVERIFY(!again.vm->formDraft()->showRestoredNotice());
        QCOMPARE(again.vm->checkitemOnXs().at(0).isapprove, QString());
    }

    // A sheet that has not got its draft back leaves it stored: leaving when the items could
    // not load, or the sheet going (in the app's order, before its draft) while the draft's
    // photos still decode.
    void aSheetWithoutItsDraftBackLeavesItStored_data()
    {
        QTest::addColumn<bool>("itemsLoad");
        QTest::newRow("items refused, back") << false;
        QTest::newRow("photos decoding, sheet goes") << true;
    }
    void aSheetWithoutItsDraftBackLeavesItStored()
    {
        QFETCH(bool, itemsLoad);
        QTemporaryDir dir;
        // The gate holds the single decoding thread, so the draft's photos cannot decode while the
        // second sheet lives.
        QSemaphore gate;
        QThreadPool decoding;
        decoding.setMaxThreadCount(1);
        const QString account = QStringLiteral("u:liming");
        const QByteArray oneItem = itemsReply({QStringLiteral("边坡稳定")});
        {
            DraftStore store(dir.path(), &decoding);
            Sheet sheet(locationPhotos(1), oneItem, &store, account);
            QVERIFY(sheet.appearWithDraft());
            sheet.judgeAll({"0"});
            sheet.addItemPhotos(1);
            QCoreApplication::processEvents(); // the save follows the change
        }
        // Started before the second store is built, this task blocks the only thread until the
        // gate is released.
        decoding.start([&gate] { gate.acquire(); });
        DraftStore store(dir.path(), &decoding);
        {
            Sheet sheet(locationPhotos(1),
                        itemsLoad ? oneItem : QByteArray(R"({"code":0,"msg":"服务繁忙"})"), &store,
                        account);
            FormDraft& draft = *sheet.vm->formDraft();
            // Items load: judgements come back through restored while the photos still wait to
            // decode, and an edit made then must not replace the stored draft when the sheet goes.
            if (itemsLoad) {
                QSignalSpy restored(&draft, &FormDraft::restored);
                sheet.vm->appeared();
                QVERIFY(restored.wait());
                sheet.vm->setInputText(0, QStringLiteral("改了"));
            } else {
                // Items refused: leaving does not ask, since the draft never came back to the
                // sheet.
                QVERIFY(sheet.appear());
                QVERIFY(sheet.vm->hasError());
                QSignalSpy left(&draft, &FormDraft::leaveConfirmed);
                draft.requestLeave();
                QVERIFY(!draft.showDiscardQuestion());
                QCOMPARE(left.size(), 1);
            }
        }
        // Lets the photos decode and waits for them before the last sheet reads the store.
        gate.release();
        decoding.waitForDone();
        Sheet again(locationPhotos(1), oneItem, &store, account);
        QVERIFY(again.appearWithDraft());
        // The draft is as first saved: the item judged qualified and one item photo.
        QVERIFY(again.vm->formDraft()->showRestoredNotice());
        QCOMPARE(again.vm->checkitemOnXs().at(0).isapprove, QStringLiteral("0"));
        QCOMPARE(again.vm->selectedImages()->count(), 1);
    }

    void photosComeFromTheChosenSourceAndGoByTheirMark()
    {
        Sheet sheet(locationPhotos(1));
        QVERIFY(sheet.appear());
        // A focused text field loses focus when photos are added, and the source choice is shown.
        sheet.vm->fieldFocusChanged(true);
        sheet.vm->addPhotos();
        QVERIFY(!sheet.vm->focusedField().isValid());
        QVERIFY(sheet.vm->showImageSourceActionSheet());
        // Choosing the camera closes the choice and shows only the camera picker.
        sheet.vm->chooseSource(DetailedOnspectionListViewModel::Camera);
        QVERIFY(!sheet.vm->showImageSourceActionSheet());
        QVERIFY(sheet.vm->showCameraPicker());
        QVERIFY(!sheet.vm->showImagePicker());

        // The delete mark takes away that photo, even when another looks the same.
        const QImage first = photo(Qt::red);
        const QImage second = photo(Qt::red);
        sheet.vm->selectedImages()->append(first);
        sheet.vm->selectedImages()->append(second);
        // removePhoto goes by position: the first of two images equal in size and colour must
        // survive, as its cacheKey shows.
        sheet.vm->removePhoto(1);
        QCOMPARE(sheet.vm->selectedImages()->count(), 1);
        QVERIFY(sheet.vm->selectedImages()->at(0).cacheKey() == first.cacheKey());
    }
};

QTEST_GUILESS_MAIN(TestOnsiteSheet)
#include "tst_onsitesheet.moc"
