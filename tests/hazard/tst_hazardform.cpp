/*
 * Exercises the hazard report form (SHazardDescriptorViewModel) with Qt Test: its option rows and
 * the wheel coordinator that chooses within them, the checks "新增" runs before sending, the JSON
 * report and photo uploads it sends, the alerts it raises for each reply, the standard-place
 * query, and drafts kept per account in a DraftStore. FormRig builds one form wired through
 * NetworkAccess and ServiceClient to an in-process HTTPS TestResponder. The responder's handler
 * answers from a path-keyed reply table and counts uploads, so a test can swap replies before
 * acting and then inspect the recorded requests. Each data-driven slot pairs with a _data function
 * whose rows it fetches. Asynchronous work is awaited with QTRY macros and signal spies; short
 * fixed waits appear only where a test proves that nothing more was sent.
 */
#include "drafts/draftstore.h"
#include "drafts/formdraft.h"
#include "fakes.h"
#include "hazard/placepickercoordinator.h"
#include "hazard/shazarddescriptorviewmodel.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace veltrane;
using Form = SHazardDescriptorViewModel;

namespace {

// Key for the standard-place query as the handler sees it after the context path is cut off;
// requestsTo matches by suffix, so the prefix does not matter when filtering requests.
const QString placesPath = QStringLiteral("/notes/notesStandardPlace");
// Compared with the full request path before any context path is cut, so an upload request must
// arrive on exactly this path to be counted.
const QString uploadPath = QStringLiteral("/scfastdfs/fastdfs/upload/file/sample");

// The form against an in-test HTTPS peer that stands in for the service and the file store.
struct FormRig
{
    // Members are initialized in declaration order: the responder exists before the network lambda
    // reads its port and CA file, and network and client exist before the form is built on the
    // client.
    TestSession session;
    // Records every request it receives; requestsTo filters that record.
    TestResponder responder;
    FakeDeviceInfo device;
    NetworkAccess network;
    ServiceClient client;
    // Reply bodies by path (the service's without its context path).
    QHash<QString, QByteArray> replies{
        {placesPath, R"({"code":1,"checkitems":[{"place":"配电室"},{"place":"尾矿库"}]})"},
        {Form::submitPath, R"({"code":1,"msg":"提交成功","docid":"D1","frmno":"YH-1"})"},
    };
    // Counts the upload requests answered over the rig's whole life, retries included, and numbers
    // the returned file names, so the first upload gets 1.jpg and the third gets 3.jpg.
    int uploads = 0;
    Form form;

    // With no store and an empty account, most tests run without drafts; only the draft tests pass
    // a DraftStore and an account key.
    explicit FormRig(DraftStore* drafts = nullptr, const QString& account = {})
        : network([this] {
            // Built in an immediately invoked lambda because network takes its configuration in
            // the initializer list; port and CA file come from the responder, so the client talks
            // TLS to this in-test peer.
            Configuration config;
            config.servicePort = responder.port();
            config.caFile = responder.caFile();
            config.notesServer = QStringLiteral("Notes01/Test");
            return config;
        }())
        , client(network, device)
        , form(client, nullptr, drafts, account)
    {
        // The handler captures this and reads replies at request time, so a test may change
        // replies after construction and before submitting.
        responder.setHandler([this](const TestResponder::Request& request) {
            QString path = QString::fromUtf8(request.path);
            if (path == uploadPath) {
                ++uploads;
                const QByteArray url = "127.0.0.1/files/" + QByteArray::number(uploads) + ".jpg";
                return TestResponder::Response{
                    200, replies.value(uploadPath, R"({"success":true,"httpUrl":")" + url + "\"}")};
            }
            // Any other path loses the context path, so reply keys stay service-relative; a path
            // with no entry is answered {"code":1}.
            path = path.mid(Configuration::contextPath.size());
            return TestResponder::Response{200, replies.value(path, R"({"code":1})")};
        });
    }

    // Matches on the decoded path's suffix, so the result does not depend on whether a context
    // path prefixes the request.
    [[nodiscard]] QList<TestResponder::Request> requestsTo(const QString& path) const
    {
        QList<TestResponder::Request> found;
        for (const auto& request : responder.requests()) {
            if (QString::fromUtf8(request.path).endsWith(path))
                found << request;
        }
        return found;
    }

    void addPhotos(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Each photo is 64×48 with a hue stepped by 40 per index, so the photos differ and the
            // draft test can check the restored size.
            QImage photo(64, 48, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(40 * i, 200, 200));
            form.selectedImages()->append(photo);
        }
    }

    // Chooses through the row's wheel, as a user would: open it, turn to the option, "完成".
    void choose(Form::Row row, const QString& option)
    {
        // openRow runs first so the form's own gate applies (the second-level row refuses without
        // a first-level type); a failing QVERIFY returns from choose and leaves the test failed.
        form.openRow(row);
        QVERIFY(form.row(row).pickerShown());
        // A fresh coordinator each time; present opens it on the row of the current value.
        PlacePickerCoordinator wheel;
        wheel.setChoice(&form.row(row));
        wheel.present();
        // A missing option fails with the option's text as the message; the index is cast because
        // rowSettled takes an int.
        const qsizetype index = form.row(row).options().indexOf(option);
        QVERIFY2(index >= 0, qPrintable(option));
        wheel.rowSettled(int(index));
        wheel.done();
        QCOMPARE(form.row(row).value(), std::optional<QString>(option));
    }

    // Everything a report needs, one photo and a source, place and weather.
    void fillRequired()
    {
        // Filled in the order validation checks them. The place options are set by hand because
        // appeared is never called, so no place query is sent.
        addPhotos(1);
        form.setDescriptionText(QStringLiteral("皮带廊道护栏缺失"));
        choose(Form::SourceRow, QStringLiteral("其它"));
        form.row(Form::PlaceRow).setOptions({QStringLiteral("配电室"), QStringLiteral("尾矿库")});
        choose(Form::PlaceRow, QStringLiteral("尾矿库"));
        choose(Form::WeatherRow, QStringLiteral("雨"));
    }

    // Presses "新增" and waits for the form to settle on an alert.
    void submitAndWait()
    {
        // Waits up to 20 s for loading to clear; every completed submission in these tests,
        // success or failure, ends on an alert.
        form.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isLoading(), 20000);
        QVERIFY(form.showAlert());
    }
};

// An invalid QVariant becomes nullopt and anything else its text, so data rows can tell "nothing
// chosen" apart from a chosen empty string.
std::optional<QString> optionalText(const QVariant& value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

class TestHazardForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The wheel: where it opens, and what "完成" and "取消" leave as the choice.
    void chooser_data()
    {
        QTest::addColumn<QVariant>("choice"); // invalid: nothing chosen
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("turnTo"); // -1: the wheel is not turned
        QTest::addColumn<bool>("done"); // else "取消"
        QTest::addColumn<int>("openingRow");
        QTest::addColumn<QVariant>("result");

        const QStringList xy{QStringLiteral("X"), QStringLiteral("Y")};
        // With no value the wheel opens on row 0, and "完成" without turning takes that row's
        // option, "X".
        QTest::newRow("no choice, done at once")
            << QVariant() << xy << -1 << true << 0 << QVariant("X");
        QTest::newRow("choice among the options")
            << QVariant("Y") << xy << -1 << true << 1 << QVariant("Y");
        // A value no longer in the list also opens on row 0, and "完成" replaces it with "X".
        QTest::newRow("choice no longer offered")
            << QVariant("Z") << xy << -1 << true << 0 << QVariant("X");
        QTest::newRow("turned to another row")
            << QVariant("X") << xy << 1 << true << 0 << QVariant("Y");
        // The empty string is found at index 1, so an empty text counts as a real choice and the
        // wheel opens on it.
        QTest::newRow("an empty text among the options")
            << QVariant("") << QStringList{"A", "", "B"} << -1 << true << 1 << QVariant("");
        // With no options "完成" leaves the value as it was, whether nothing or "W".
        QTest::newRow("empty list, no choice")
            << QVariant() << QStringList() << -1 << true << 0 << QVariant();
        QTest::newRow("empty list keeps a choice")
            << QVariant("W") << QStringList() << -1 << true << 0 << QVariant("W");
        // "取消" clears the value even after the wheel was turned.
        QTest::newRow("cancel clears") << QVariant("Y") << xy << 1 << false << 1 << QVariant();
        QTest::newRow("cancel without a choice")
            << QVariant() << xy << -1 << false << 0 << QVariant();
    }
    void chooser()
    {
        QFETCH(QVariant, choice);
        QFETCH(QStringList, options);
        QFETCH(int, turnTo);
        QFETCH(bool, done);
        QFETCH(int, openingRow);
        QFETCH(QVariant, result);

        OptionChoice bound(QStringLiteral("地点"), QStringLiteral("选择地点"), options,
                           optionalText(choice));
        // Shown beforehand so the test can see that both "完成" and "取消" hide the picker.
        bound.setPickerShown(true);
        PlacePickerCoordinator wheel;
        wheel.setChoice(&bound);
        wheel.present();
        QCOMPARE(wheel.selectedRow(), openingRow);
        if (turnTo >= 0)
            wheel.rowSettled(turnTo);
        // Both calls are void, so the conditional serves only to pick one.
        done ? wheel.done() : wheel.cancel();

        QCOMPARE(bound.value(), optionalText(result));
        QVERIFY(!bound.pickerShown());
        // Shown as the row's text only when there is something to show.
        QCOMPARE(bound.isShown(), result.isValid() && !result.toString().isEmpty());
    }

    // dismiss writes nothing back, unlike done; presenting again with still no value opens on row
    // 0, not on the row last turned to.
    void presentingAgainForgetsTheLastTurn()
    {
        OptionChoice bound(QString(), QString(), {QStringLiteral("X"), QStringLiteral("Y")});
        PlacePickerCoordinator wheel;
        wheel.setChoice(&bound);
        wheel.present();
        wheel.rowSettled(1);
        wheel.dismiss();
        QCOMPARE(bound.value(), std::nullopt);
        wheel.present();
        QCOMPARE(wheel.selectedRow(), 0);
    }

    // The wheel rests on index 2 when the list shrinks to one entry; "完成" must not read past the
    // list, and "B" stays although it is no longer offered.
    void aListReplacedUnderAnOpenWheelChoosesNothingOutOfRange()
    {
        OptionChoice bound(QString(), QString(), {"A", "B", "C"}, QStringLiteral("B"));
        PlacePickerCoordinator wheel;
        wheel.setChoice(&bound);
        wheel.present();
        wheel.rowSettled(2);
        bound.setOptions({QStringLiteral("A")});
        wheel.done();
        QCOMPARE(bound.value(), std::optional<QString>(QStringLiteral("B")));
    }

    // Checks the six rows in order: titles, placeholders (the level row has none) and starting
    // values.
    void rowsStartAsTheFormShowsThem()
    {
        FormRig rig;
        QStringList titles, placeholders;
        for (QObject* object : rig.form.rowObjects()) {
            const auto* row = qobject_cast<OptionChoice*>(object);
            titles << row->title();
            placeholders << row->placeholder();
        }
        QCOMPARE(titles, (QStringList{"隐患来源", "隐患等级", "一级隐患类型", "二级隐患类型",
                                      "隐患地点", "天气"}));
        QCOMPARE(placeholders, (QStringList{"选择隐患来源", "", "选择隐患类型", "选择二级隐患类型",
                                            "选择隐患地点", "挑选目前天气"}));

        QCOMPARE(rig.form.selectedLevel(), std::optional<QString>(QStringLiteral("一般隐患")));
        // The source starts as an empty string rather than nullopt, and, as in chooser, an empty
        // value is not shown.
        QCOMPARE(rig.form.selectedSource(), std::optional<QString>(QString()));
        QVERIFY(!rig.form.row(Form::SourceRow).isShown());
        for (auto row :
             {Form::PrimaryTypeRow, Form::SecondaryTypeRow, Form::PlaceRow, Form::WeatherRow})
            QCOMPARE(rig.form.row(row).value(), std::nullopt);

        QCOMPARE(rig.form.row(Form::SourceRow).options(),
                 (QStringList{"岗位隐患排查", "班组隐患排查", "车间隐患排查", "公司隐患排查",
                              "专项检查", "重大活动和节假日检查", "季节检查", "其它"}));
        QCOMPARE(rig.form.row(Form::LevelRow).options(), (QStringList{"一般隐患", "重大隐患"}));
        QCOMPARE(rig.form.row(Form::PrimaryTypeRow).options(),
                 (QStringList{"基础管理", "现场管理"}));
        QCOMPARE(rig.form.row(Form::WeatherRow).options(), (QStringList{"晴", "雨", "雪"}));
        // The second-level list stays empty until a first-level type is opened on, and the place
        // list until a query answers.
        QVERIFY(rig.form.secondaryTypes().isEmpty());
        QVERIFY(rig.form.place().isEmpty());
    }

    // Opening the second-level row before a first-level type raises an alert and leaves its picker
    // closed.
    void secondLevelRowNeedsAFirstLevelType()
    {
        FormRig rig;
        rig.form.openRow(Form::SecondaryTypeRow);
        QVERIFY(rig.form.showAlert());
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("请选择一级隐患类型后再选择二级隐患类型"));
        QVERIFY(!rig.form.row(Form::SecondaryTypeRow).pickerShown());
        rig.form.dismissAlert();

        rig.choose(Form::PrimaryTypeRow, QStringLiteral("基础管理"));
        rig.form.openRow(Form::SecondaryTypeRow);
        QCOMPARE(
            rig.form.secondaryTypes(),
            (QStringList{"资质证照", "安全生产管理机构", "安全规章制度", "安全教育培训", "安全投入",
                         "相关方面管理", "重大危险源管理", "个体防护装备", "职业健康", "应急管理",
                         "隐患排查治理", "事故报告、调查和处理", "其他基础管理"}));
        QVERIFY(rig.form.row(Form::SecondaryTypeRow).pickerShown());
        // Closed by hand so the next choose opens the row afresh.
        rig.form.row(Form::SecondaryTypeRow).setPickerShown(false);

        // Switching the first-level type swaps the second-level list at the next opening, with no
        // alert this time.
        rig.choose(Form::PrimaryTypeRow, QStringLiteral("现场管理"));
        rig.form.openRow(Form::SecondaryTypeRow);
        QCOMPARE(rig.form.secondaryTypes(),
                 (QStringList{"作业场所", "设备设施", "防护、保险、信号等装置装备", "原辅料、产品",
                              "职业病危害", "相关方作业", "安全技能", "个体防护", "作业许可",
                              "其他现场管理"}));
        QVERIFY(!rig.form.showAlert());
    }

    // A second-level type never outlives a first-level type that does not offer it.
    void typePairs_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QVariant>("newPrimary"); // invalid: "取消" on the first-level wheel
        QTest::addColumn<bool>("kept");

        QTest::newRow("to the other type") << "基础管理"
                                           << "资质证照" << QVariant("现场管理") << false;
        QTest::newRow("back the other way") << "现场管理"
                                            << "作业场所" << QVariant("基础管理") << false;
        // Choosing the same first-level type again keeps the second-level type.
        QTest::newRow("the same type again") << "现场管理"
                                             << "作业场所" << QVariant("现场管理") << true;
        // "取消" clears the first-level type (as in chooser), and the second-level type goes with
        // it.
        QTest::newRow("first-level type cleared") << "基础管理"
                                                  << "应急管理" << QVariant() << false;
    }
    void typePairs()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QVariant, newPrimary);
        QFETCH(bool, kept);

        FormRig rig;
        rig.choose(Form::PrimaryTypeRow, primary);
        rig.choose(Form::SecondaryTypeRow, secondary);
        PlacePickerCoordinator wheel;
        wheel.setChoice(&rig.form.row(Form::PrimaryTypeRow));
        // The form opens the row before the wheel is presented, in the same order as choose.
        rig.form.openRow(Form::PrimaryTypeRow);
        wheel.present();
        if (newPrimary.isValid()) {
            // Every valid newPrimary in the data is among the first-level options, so indexOf is
            // never -1 here.
            wheel.rowSettled(
                int(rig.form.row(Form::PrimaryTypeRow).options().indexOf(newPrimary.toString())));
            wheel.done();
        } else {
            wheel.cancel();
        }
        QCOMPARE(rig.form.selectedSecondaryType(),
                 kept ? std::optional<QString>(secondary) : std::nullopt);
        QCOMPARE(rig.form.row(Form::SecondaryTypeRow).isShown(), kept);
    }

    // "新增" checks in this order and stops at the first gap, sending nothing.
    void validation_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("weather");
        QTest::addColumn<QString>("message");

        // An empty second entry lets the "<empty>" row choose an empty place name.
        const QStringList places{QStringLiteral("配电室"), QString()};
        QTest::newRow("nothing") << 0 << ""
                                 << "" << places << ""
                                 << ""
                                 << "请拍照上传隐患位置照片";
        // The photo is checked first: even with every other field filled, none means the photo
        // alert.
        QTest::newRow("all but a photo") << 0 << "裂缝"
                                         << "其它" << places << "配电室"
                                         << "晴"
                                         << "请拍照上传隐患位置照片";
        QTest::newRow("no description") << 1 << ""
                                        << "其它" << places << "配电室"
                                        << "晴"
                                        << "请填写隐患描述信息";
        QTest::newRow("source left empty") << 1 << "裂缝"
                                           << "" << places << "配电室"
                                           << "晴"
                                           << "请选择隐患来源";
        // Three blanks pass the description check, so the first gap reported is the source.
        QTest::newRow("blanks are a description") << 1 << "   "
                                                  << "" << places << ""
                                                  << ""
                                                  << "请选择隐患来源";
        QTest::newRow("no place") << 1 << "裂缝"
                                  << "专项检查" << places << ""
                                  << "晴"
                                  << "请选择地点";
        // Choosing the empty name counts the same as no place.
        QTest::newRow("an empty place name") << 1 << "裂缝"
                                             << "专项检查" << places << "<empty>"
                                             << "晴"
                                             << "请选择地点";
        // Three photos show that the count beyond one does not matter; weather is checked last.
        QTest::newRow("no weather") << 3 << "裂缝"
                                    << "季节检查" << places << "配电室"
                                    << ""
                                    << "请选择天气";
    }
    void validation()
    {
        QFETCH(int, photos);
        QFETCH(QString, description);
        QFETCH(QString, source);
        QFETCH(QStringList, places);
        QFETCH(QString, place);
        QFETCH(QString, weather);
        QFETCH(QString, message);

        FormRig rig;
        rig.addPhotos(photos);
        rig.form.setDescriptionText(description);
        // Focused first so the test can see that submitting drops focus even when a check fails.
        rig.form.setDescriptionFocused(true);
        if (!source.isEmpty())
            rig.choose(Form::SourceRow, source);
        rig.form.row(Form::PlaceRow).setOptions(places);
        if (!place.isEmpty())
            rig.choose(Form::PlaceRow, place == "<empty>" ? QString() : place);
        if (!weather.isEmpty())
            rig.choose(Form::WeatherRow, weather);

        // Validation runs synchronously: the alert is set before submit returns and loading never
        // starts. Waiting 50 ms then proves no request left; none else is expected, since appeared
        // is never called.
        rig.form.submit();
        QCOMPARE(rig.form.alertMessage(), message);
        QVERIFY(rig.form.showAlert());
        QVERIFY(!rig.form.isLoading());
        QVERIFY(!rig.form.descriptionFocused());
        QTest::qWait(50);
        QCOMPARE(rig.responder.requests().size(), 0);
    }

    // The report as sent, member by member, for a full form and for one with the defaults gone.
    void reportBody_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QByteArray>("expected");
        // The shared user's ou1 and ou2 are set, so checkdept is "ou1/ou2"; level and both types
        // are chosen explicitly.
        QTest::newRow("every row chosen") << true << QByteArray(R"({
            "ou1": "矿山公司", "ou2": "采矿车间", "allapprove": "0", "checkdept": "矿山公司/采矿车间",
            "checkname": "隐患登记", "db": "APDB13/vezira/SafetyCheck.nsf", "openimageurl": "",
            "place": "尾矿库", "rowcount": "1", "server": "Notes01/Test", "username": "liming",
            "yhfrom": "其它", "weather": "雨",
            "checkitems": [{"id": "1", "projectitem": "皮带廊道护栏缺失", "yhlevel": "重大隐患",
                            "yhtype": "现场管理", "yhtypes": "作业场所", "isapprove": "1",
                            "distription": "皮带廊道护栏缺失"}]})");
        // With the level cancelled yhlevel is empty; with no departments checkdept is only the
        // separator.
        QTest::newRow("level cancelled, no types, no department") << false << QByteArray(R"({
            "ou1": "", "ou2": "", "allapprove": "0", "checkdept": "/",
            "checkname": "隐患登记", "db": "APDB13/vezira/SafetyCheck.nsf", "openimageurl": "",
            "place": "尾矿库", "rowcount": "1", "server": "Notes01/Test", "username": "",
            "yhfrom": "其它", "weather": "雨",
            "checkitems": [{"id": "1", "projectitem": "皮带廊道护栏缺失", "yhlevel": "",
                            "yhtype": "", "yhtypes": "", "isapprove": "1",
                            "distription": "皮带廊道护栏缺失"}]})");
    }
    void reportBody()
    {
        QFETCH(bool, full);
        QFETCH(QByteArray, expected);

        FormRig rig;
        rig.fillRequired();
        // fillRequired already added one photo, so three go up in total.
        rig.addPhotos(2);
        if (full) {
            User::shared().setOu1(QStringLiteral("矿山公司"));
            User::shared().setOu2(QStringLiteral("采矿车间"));
            User::shared().setUsername(QStringLiteral("liming"));
            rig.choose(Form::LevelRow, QStringLiteral("重大隐患"));
            rig.choose(Form::PrimaryTypeRow, QStringLiteral("现场管理"));
            rig.choose(Form::SecondaryTypeRow, QStringLiteral("作业场所"));
        } else {
            // "取消" on the level wheel clears the default level.
            PlacePickerCoordinator wheel;
            wheel.setChoice(&rig.form.row(Form::LevelRow));
            wheel.present();
            wheel.cancel();
        }

        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("提交成功"));
        const auto sent = rig.requestsTo(Form::submitPath);
        QCOMPARE(sent.size(), 1);
        QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();

        // Three photos, one text: their addresses joined in the order the store answered.
        QStringList urls =
            body.take(QStringLiteral("image")).toString().split(QStringLiteral("----"));
        urls.sort();
        QCOMPARE(urls, (QStringList{"http://127.0.0.1/files/1.jpg", "http://127.0.0.1/files/2.jpg",
                                    "http://127.0.0.1/files/3.jpg"}));
        // What the client adds to every request is not the report's.
        const QJsonObject common = rig.client.withCommonParameters({});
        for (auto it = common.begin(); it != common.end(); ++it)
            body.remove(it.key());
        const QJsonObject want = QJsonDocument::fromJson(expected).object();
        // fromJson yields an empty object for a malformed literal, so this catches a broken data
        // row before comparing.
        QVERIFY(!want.isEmpty());
        QCOMPARE(body, want);
    }

    // Success sets navigateToContentView, but closeRequested is only emitted once the alert is
    // dismissed.
    void successClosesTheFormOnConfirmation()
    {
        FormRig rig;
        rig.fillRequired();
        QSignalSpy closing(&rig.form, &Form::closeRequested);
        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("提交成功"));
        QVERIFY(rig.form.navigateToContentView());
        QCOMPARE(closing.size(), 0);
        rig.form.dismissAlert();
        QVERIFY(!rig.form.showAlert());
        QCOMPARE(closing.size(), 1);
    }

    // A refused or failed attempt shows why, keeps every input and sends again in full.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("uploadReply"); // empty: the file store's usual answer
        QTest::addColumn<QByteArray>("reportReply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reportsSent");

        // A refused upload stops the attempt before the report, so no report is sent.
        QTest::newRow("upload refused")
            << QByteArray(R"({"success":false})") << QByteArray() << "上传失败，请重试。" << 0;
        QTest::newRow("service refuses")
            << QByteArray() << QByteArray(R"({"code":0,"msg":"隐患地点不在标准地点中"})")
            << "隐患地点不在标准地点中" << 1;
        QTest::newRow("reply without a code")
            << QByteArray() << QByteArray(R"({"msg":"x"})") << "返回数据错误" << 1;
        // A msg that is not text is rejected even with code 1.
        QTest::newRow("reply that is no report reply")
            << QByteArray() << QByteArray(R"({"code":1,"msg":5})") << "数据错误!!!" << 1;
        // code 1 with no msg succeeds and shows an empty alert.
        QTest::newRow("success without a message")
            << QByteArray() << QByteArray(R"({"code":1})") << "" << 1;
    }
    void failures()
    {
        QFETCH(QByteArray, uploadReply);
        QFETCH(QByteArray, reportReply);
        QFETCH(QString, message);
        QFETCH(int, reportsSent);

        FormRig rig;
        // Overrides go in before fillRequired and the submission that reads them.
        if (!uploadReply.isEmpty())
            rig.replies.insert(uploadPath, uploadReply);
        if (!reportReply.isEmpty())
            rig.replies.insert(Form::submitPath, reportReply);
        rig.fillRequired();
        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), message);
        QCOMPARE(rig.requestsTo(Form::submitPath).size(), reportsSent);
        // Only the last data row is a success, and only it sets navigateToContentView.
        const bool succeeded = reportReply == R"({"code":1})";
        QCOMPARE(rig.form.navigateToContentView(), succeeded);
        if (succeeded)
            return;

        QSignalSpy closing(&rig.form, &Form::closeRequested);
        rig.form.dismissAlert();
        QCOMPARE(closing.size(), 0);
        // A failed attempt keeps the photo, the description and the chosen weather.
        QCOMPARE(rig.form.selectedImages()->count(), 1);
        QCOMPARE(rig.form.descriptionText(), QStringLiteral("皮带廊道护栏缺失"));
        QCOMPARE(rig.form.selectedWeather(), std::optional<QString>(QStringLiteral("雨")));
        // Again, with the peer back to normal: only a photo the store did not take goes up
        // again; one it took keeps its address.
        const bool photoWasStored = uploadReply.isEmpty();
        // Dropping the override brings back the handler's default upload reply.
        rig.replies.remove(uploadPath);
        rig.replies.insert(Form::submitPath, R"({"code":1,"msg":"提交成功"})");
        const int uploadsBefore = rig.uploads;
        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(rig.uploads, uploadsBefore + (photoWasStored ? 0 : 1));
    }

    // The alert names the cause of a transport failure on a line of its own.
    void unreachableServiceIsNamed()
    {
        FormRig rig;
        rig.fillRequired();
        // Uploads succeed while every other request loses its connection, so the failure falls on
        // the report itself.
        rig.responder.setHandler([](const TestResponder::Request& request) {
            TestResponder::Response response;
            if (request.path.endsWith(uploadPath.toUtf8()))
                response.body = R"({"success":true,"httpUrl":"127.0.0.1/files/1.jpg"})";
            else
                response.dropConnection = true;
            return response;
        });
        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("网络错误!"));
        QCOMPARE(rig.form.alertCause(), QStringLiteral("连接超时"));

        // The next answer has no cause line left over from this one.
        rig.form.dismissAlert();
        // The second attempt must clear the cause line left by the first.
        rig.responder.respondWith({200, R"({"code":1,"msg":"提交成功"})"});
        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("提交成功"));
        QCOMPARE(rig.form.alertCause(), QString());
    }

    // What was entered survives the app being closed: the same account's next form gets it
    // back with its photos and the notice, another account's form stays empty, and the draft
    // goes once the report is taken.
    void inputComesBackForTheSameAccountOnly()
    {
        // Draft files live in a directory removed when the test ends.
        QTemporaryDir dir;
        const QString account = QStringLiteral("u:张工");
        {
            DraftStore store(dir.path());
            FormRig rig(&store, account);
            // Waits for the draft's initial load to settle before anything is entered.
            QSignalSpy settled(rig.form.formDraft(), &FormDraft::settled);
            QVERIFY(settled.wait());
            rig.fillRequired();
            rig.addPhotos(1);
            rig.choose(Form::PrimaryTypeRow, QStringLiteral("现场管理"));
            rig.choose(Form::SecondaryTypeRow, QStringLiteral("设备设施"));
            // processEvents lets the save queued by the last change run, and flush writes it out
            // before the store is destroyed.
            QCoreApplication::processEvents(); // the save follows the change
            store.flush();
        }
        DraftStore store(dir.path());
        {
            // A different account key finds no draft: no notice, no photos, no text.
            FormRig other(&store, QStringLiteral("u:李工"));
            QSignalSpy settled(other.form.formDraft(), &FormDraft::settled);
            QVERIFY(settled.wait());
            QVERIFY(!other.form.formDraft()->showRestoredNotice());
            QCOMPARE(other.form.selectedImages()->count(), 0);
            QVERIFY(other.form.descriptionText().isEmpty());
        }

        FormRig rig(&store, account);
        QSignalSpy settled(rig.form.formDraft(), &FormDraft::settled);
        QVERIFY(settled.wait());
        QVERIFY(rig.form.formDraft()->showRestoredNotice());
        QCOMPARE(rig.form.descriptionText(), QStringLiteral("皮带廊道护栏缺失"));
        QCOMPARE(rig.form.selectedSource(), std::optional<QString>(QStringLiteral("其它")));
        // The default level is restored along with the chosen rows.
        QCOMPARE(rig.form.selectedLevel(), std::optional<QString>(QStringLiteral("一般隐患")));
        QCOMPARE(rig.form.selectedPrimaryType(),
                 std::optional<QString>(QStringLiteral("现场管理")));
        QCOMPARE(rig.form.selectedSecondaryType(),
                 std::optional<QString>(QStringLiteral("设备设施")));
        QCOMPARE(rig.form.selectedPlace(), std::optional<QString>(QStringLiteral("尾矿库")));
        QCOMPARE(rig.form.selectedWeather(), std::optional<QString>(QStringLiteral("雨")));
        // fillRequired's photo plus one more; the size check shows the second photo came back
        // decoded as 64×48.
        QCOMPARE(rig.form.selectedImages()->count(), 2);
        QCOMPARE(rig.form.selectedImages()->at(1).size(), QSize(64, 48));

        rig.submitAndWait();
        QCOMPARE(rig.form.alertMessage(), QStringLiteral("提交成功"));
        // Both restored photos are uploaded with the report.
        QCOMPARE(rig.uploads, 2);
        // After a success the draft is gone, so a new form for the same account shows no notice.
        store.flush();
        FormRig after(&store, account);
        QSignalSpy afterSettled(after.form.formDraft(), &FormDraft::settled);
        QVERIFY(afterSettled.wait());
        QVERIFY(!after.form.formDraft()->showRestoredNotice());
    }

    // Leaving asks only when something was entered; the default level is not input.
    void leavingAsksOnlyWithInput()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path());
        FormRig rig(&store, QStringLiteral("u:张工"));
        FormDraft& draft = *rig.form.formDraft();
        QSignalSpy left(&draft, &FormDraft::leaveConfirmed);
        draft.requestLeave();
        QCOMPARE(left.size(), 1);
        QVERIFY(!draft.showDiscardQuestion());

        rig.choose(Form::WeatherRow, QStringLiteral("晴"));
        draft.requestLeave();
        QVERIFY(draft.showDiscardQuestion());
        QCOMPARE(left.size(), 1);
    }

    // While a draft's photos still decode the form holds nothing of them: leaving asks nothing,
    // and neither leaving nor the form going (before its draft, as in the app) loses them.
    void theDraftSurvivesTheFormDuringItsPhotoRestore_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("back") << true;
        QTest::newRow("the form goes after an edit") << false;
    }
    void theDraftSurvivesTheFormDuringItsPhotoRestore()
    {
        QFETCH(bool, leave);
        QTemporaryDir dir;
        // Starts with no permits; the job started below occupies the pool's only thread until the
        // release, holding back any decoding queued behind it.
        QSemaphore gate;
        QThreadPool decoding;
        decoding.setMaxThreadCount(1);
        const QString account = QStringLiteral("u:张工");
        {
            // The store decodes draft photos on this pool.
            DraftStore store(dir.path(), &decoding);
            FormRig rig(&store, account);
            QSignalSpy settled(rig.form.formDraft(), &FormDraft::settled);
            QVERIFY(settled.wait());
            rig.addPhotos(1);
            QCoreApplication::processEvents(); // the save follows the change
        }
        // Blocks the single thread before the second store opens the draft.
        decoding.start([&gate] { gate.acquire(); });
        DraftStore store(dir.path(), &decoding);
        {
            FormRig rig(&store, account);
            FormDraft& draft = *rig.form.formDraft();
            QSignalSpy restored(&draft, &FormDraft::restored);
            // restored arrives while the photos are still held back.
            QVERIFY(restored.wait());
            if (leave) {
                QSignalSpy left(&draft, &FormDraft::leaveConfirmed);
                draft.requestLeave();
                // No photos are in the form yet and nothing else was entered, so leaving asks
                // nothing.
                QVERIFY(!draft.showDiscardQuestion());
                QCOMPARE(left.size(), 1);
            } else {
                // An edit while the photos are held back causes a save that must not drop them.
                rig.form.setDescriptionText(QStringLiteral("改了"));
            }
        }
        // Releases the thread so the held-back decoding finishes before a new form opens the
        // draft.
        gate.release();
        decoding.waitForDone();
        FormRig rig(&store, account);
        QSignalSpy settled(rig.form.formDraft(), &FormDraft::settled);
        QVERIFY(settled.wait());
        // The photo survived the leave or the edit-and-destroy.
        QVERIFY(rig.form.formDraft()->showRestoredNotice());
        QCOMPARE(rig.form.selectedImages()->count(), 1);
    }

    // During loading a second submit, opening a row, removing or adding photos and editing the
    // text are all ignored.
    void noInputWhileAReportIsOnItsWay()
    {
        FormRig rig;
        rig.fillRequired();
        rig.form.submit();
        QVERIFY(rig.form.isLoading());
        rig.form.submit();
        rig.form.openRow(Form::WeatherRow);
        rig.form.removePhoto(0);
        rig.form.addPhotos();
        rig.form.setDescriptionText(QStringLiteral("改了"));
        QVERIFY(!rig.form.row(Form::WeatherRow).pickerShown());
        QVERIFY(!rig.form.showImageSourceActionSheet());
        QCOMPARE(rig.form.selectedImages()->count(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!rig.form.isLoading(), 20000);
        // The extra wait catches a late second upload or report.
        QTest::qWait(100);
        QCOMPARE(rig.uploads, 1);
        const auto sent = rig.requestsTo(Form::submitPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(
            QJsonDocument::fromJson(sent.first().body)["checkitems"][0]["distription"].toString(),
            QStringLiteral("皮带廊道护栏缺失"));
    }

    // The preview shows the same image (same cacheKey); removing index 1 drops focus and removes
    // exactly that image.
    void photosAreRemovedAndPreviewed()
    {
        FormRig rig;
        rig.addPhotos(3);
        const QImage second = rig.form.selectedImages()->at(1);
        rig.form.previewPhoto(1);
        QVERIFY(rig.form.showImagePreview());
        QCOMPARE(rig.form.selectedImageForPreview().value<QImage>().cacheKey(), second.cacheKey());
        rig.form.setDescriptionFocused(true);
        rig.form.removePhoto(1);
        QVERIFY(!rig.form.descriptionFocused());
        QCOMPARE(rig.form.selectedImages()->count(), 2);
        QVERIFY(rig.form.selectedImages()->at(0).cacheKey() != second.cacheKey());
        QVERIFY(rig.form.selectedImages()->at(1).cacheKey() != second.cacheKey());

        // addPhotos opens the source sheet; takePhoto closes it and shows the camera picker, while
        // pickFromLibrary shows the image picker.
        rig.form.addPhotos();
        QVERIFY(rig.form.showImageSourceActionSheet());
        rig.form.takePhoto();
        QVERIFY(!rig.form.showImageSourceActionSheet());
        QVERIFY(rig.form.showCameraPicker());
        rig.form.addPhotos();
        rig.form.pickFromLibrary();
        QVERIFY(rig.form.showImagePicker());
    }

    // The standard places, as each reply leaves the place row's options.
    void places_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QString>("message"); // empty: no alert

        const QStringList earlier{QStringLiteral("旧地点")};
        // An entry with no place member is skipped.
        QTest::newRow("an entry without a place")
            << QByteArray(R"({"code":1,"checkitems":[{"place":"A"},{},{"place":"B"}]})")
            << QStringList{"A", "B"} << "";
        // Empty and repeated names are kept as sent.
        QTest::newRow("empty and repeated names kept")
            << QByteArray(R"({"code":1,"checkitems":[{"place":""},{"place":"A"},{"place":"A"}]})")
            << QStringList{"", "A", "A"} << "";
        // A success with no list leaves the place options empty, without an alert.
        QTest::newRow("no list") << QByteArray(R"({"code":1,"msg":"查询成功"})") << QStringList()
                                 << "";
        // One entry whose place is not text empties the whole list, without an alert.
        QTest::newRow("a list with a broken entry")
            << QByteArray(R"({"code":1,"checkitems":[{"place":"A"},{"place":7}]})") << QStringList()
            << "";
        // With a numeric dbVw member the reply is rejected as a whole: the earlier options stay
        // and the generic alert shows.
        QTest::newRow("reply that is no place reply")
            << QByteArray(R"({"code":1,"dbVw":7,"checkitems":[{"place":"A"}]})") << earlier
            << "数据错误!!!";
        // A refusal shows the service's msg and leaves the earlier options.
        QTest::newRow("refused") << QByteArray(R"({"code":0,"msg":"视图不存在"})") << earlier
                                 << "视图不存在";
        QTest::newRow("not an object") << QByteArray("[1]") << earlier << "返回数据错误";
    }
    void places()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, places);
        QFETCH(QString, message);

        FormRig rig;
        // Preset options show which replies replace them and which leave them alone.
        rig.form.row(Form::PlaceRow).setOptions({QStringLiteral("旧地点")});
        rig.replies.insert(placesPath, reply);
        // appeared starts the place query and the animation.
        rig.form.appeared();
        QVERIFY(rig.form.isAnimating());
        // Exactly one query is sent.
        QTRY_COMPARE_WITH_TIMEOUT(rig.requestsTo(placesPath).size(), 1, 10000);
        if (message.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(rig.form.place(), places, 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(rig.form.alertMessage(), message, 10000);
        // Checked again after the wait, so the alert path also proves the options were left
        // untouched.
        QCOMPARE(rig.form.place(), places);
        QCOMPARE(rig.form.showAlert(), !message.isEmpty());

        // The query carries the database, view and server names; the server comes from the rig's
        // configuration.
        const QJsonObject sent =
            QJsonDocument::fromJson(rig.requestsTo(placesPath).first().body).object();
        QCOMPARE(sent.value("db").toString(), QStringLiteral("APDB13/vezira/SafetyCheck.nsf"));
        QCOMPARE(sent.value("db_vw").toString(), QStringLiteral("vw-StandardPlace"));
        QCOMPARE(sent.value("server").toString(), QStringLiteral("Notes01/Test"));
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestHazardForm)
#include "tst_hazardform.moc"
