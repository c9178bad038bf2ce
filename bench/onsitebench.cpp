// The on-site submission and the sheet's typing, measured against references in the same run.
//
// 1. Submission: an inspection with 2 place photos and 6 item photos of 12 megapixels is
//    submitted through the sheet against the demo server, from "上传" to the outcome alert. The
//    reference is the two uploadPhotos batches alone, one after the other, with the same
//    photos; a bare record sent on its own shows what the last step costs. Also the longest stall
//    of the main thread's event loop during the submission (sampled by a 1 ms timer).
// 2. Typing: characters typed into a description editor of a 50-item sheet, each followed by
//    the frame it causes. The reference is the same typing into a bare text area in the same
//    window.
//
//   veltrane_bench_onsite [--rounds N] [--width W --height H] [--keys N]

#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "benchsupport.h"
#include "demoserver.h"
#include "fakes.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "photos/photoupload.h"
#include "service/accountoperations.h"
#include "testresponder.h"
#include "testsession.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Imports the app's QML module into this binary so that `import Veltrane` in the inline QML
// resolves.
Q_IMPORT_QML_PLUGIN(VeltranePlugin)

using namespace veltrane;

namespace {

// The same size and seed always give the same image, so seeds 100 to 107 give eight different
// photos that stay the same from round to round.
QImage makePhoto(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QRandomGenerator random(seed);
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 90, 230));
    light.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 70));
    painter.fillRect(image.rect(), light);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(255)),
                                         int(random.bounded(255))));
        // Each shape is 10 px up to a third of the image plus 9 px in each direction, centred at a
        // random point, so some reach past the edges.
        const int w = int(random.bounded(size.width() / 3)) + 10;
        const int h = int(random.bounded(size.height() / 3)) + 10;
        painter.drawRoundedRect(int(random.bounded(size.width())) - w / 2,
                                int(random.bounded(size.height())) - h / 2, w, h, 20, 20);
    }
    painter.end();
    // Sensor noise, so the JPEG encoder has real work.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The noise is -16 to 16, added equally to all three channels and clamped: a red of
            // 250 with n = 12 becomes 255.
            const int n = int(random.bounded(33)) - 16;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                           qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// The longest time, in whole milliseconds, the main thread's event loop went without serving
// a 1 ms timer.
class StallMeter
{
public:
    void start() { m_sampler.start(); }
    qint64 stop() { return qint64(m_sampler.stop()); }

private:
    bench::StallSampler m_sampler;
};

// Takes the upper middle value for an even count, and 0 for an empty list; the list is taken by
// value, so sorting it leaves the caller's list alone.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// --- 1. Submission -----------------------------------------------------------------------

struct Client
{
    TestSession session;
    FakeDeviceInfo device;
    FakeBundleInfo bundle;
    NetworkAccess network;
    ServiceClient client;
    AccountOperations account;
    // The members are built in the order they are declared: network from the configuration, then
    // client on network and device, then account on client and bundle. Reordering the declarations
    // would break these dependencies.
    explicit Client(const Configuration& config)
        : network(config)
        , client(network, device)
        , account(client, bundle)
    {
    }
};

// The round trip of one check record on its own, with photo addresses from the batches.
double recordAloneMs(Client& c, const QString& openimageurl, const QString& image)
{
    // Three items, ids 1 to 3, with every judgement field null or empty; rowcount below states the
    // same count of 3.
    QJsonArray checkitems;
    for (int id = 1; id <= 3; ++id) {
        checkitems.append(QJsonObject{{"id", QString::number(id)},
                                      {"projectitem", QJsonValue::Null},
                                      {"yhlevel", QJsonValue::Null},
                                      {"yhtype", QJsonValue::Null},
                                      {"yhtypes", QJsonValue::Null},
                                      {"isapprove", "0"},
                                      {"distription", ""}});
    }
    const QJsonObject body{{"allapprove", "1"},
                           {"checkdept", ""},
                           {"checkname", ""},
                           {"checkpl", ""},
                           {"db", Configuration::database},
                           {"key", "KS-A01"},
                           {"openimageurl", openimageurl},
                           {"image", image},
                           {"ou1", ""},
                           {"ou2", ""},
                           {"place", ""},
                           {"username", ""},
                           {"rowcount", 3},
                           {"server", c.network.configuration().notesServer},
                           {"weather", "晴"},
                           {"yhfrom", ""},
                           {"checkitems", checkitems}};
    // Only the request round trip is timed, from requestJSON to whichever callback runs.
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // Both the success and the error callback set done, so the wait ends either way; the elapsed
    // time is returned even after a refusal or the 60 s timeout.
    c.client.requestJSON(
        DetailedOnspectionListViewModel::createPath, HttpMethod::Post, body,
        [&](const AppResponse&) { done = true; },
        [&](qint64, const QString& message) {
            std::fprintf(stderr, "record refused: %s\n", qPrintable(message));
            done = true;
        });
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        std::fprintf(stderr, "no answer to the record\n");
    return double(clock.nsecsElapsed()) / 1e6;
}

// The item batch starts only inside the place batch's callback, so the two batches run one after
// the other. The time and the stall cover both batches; the optional record is sent after both
// have stopped, so it counts in neither.
double uploadBatchesMs(Client& c, const QList<QImage>& place, const QList<QImage>& items,
                       qint64* stall, double* recordMs = nullptr)
{
    StallMeter stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    int done = 0;
    bool ok = true;
    QString placeUrls;
    QString itemUrls;
    uploadPhotos(c.network, place, [&](bool allSucceeded, const QStringList& urls) {
        ok = ok && allSucceeded;
        placeUrls = joinPhotoUrls(urls);
        uploadPhotos(c.network, items, [&](bool allSucceeded, const QStringList& urls) {
            ok = ok && allSucceeded;
            itemUrls = joinPhotoUrls(urls);
            done = 1;
        });
    });
    // The wait is capped at 300 s; a timeout or any failed photo is reported, but the time is
    // still returned.
    if (!QTest::qWaitFor([&] { return done == 1; }, 300000) || !ok)
        std::fprintf(stderr, "reference upload failed\n");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *stall = stalls.stop();
    if (recordMs)
        *recordMs = recordAloneMs(c, placeUrls, itemUrls);
    return ms;
}

struct Submission
{
    double wallMs = 0;
    qint64 stallMs = 0;
};

// Builds a sheet for key KS-A01 with the place photos and loads it untimed; row 0 is judged false
// and every other row true, then the item photos are added. Only submit(), up to the alert, is
// timed.
Submission submitSheet(Client& c, const QList<QImage>& place, const QList<QImage>& items)
{
    DetailedOnspectionListViewModel sheet(c.client, QStringLiteral("KS-A01"), place, true);
    sheet.appeared();
    // A load failure is only reported; the submission is still attempted.
    if (!QTest::qWaitFor([&] { return !sheet.isFetching(); }, 30000) || sheet.hasError())
        std::fprintf(stderr, "load failed: %s\n", qPrintable(sheet.errorMessageText()));
    for (int row = 0; row < sheet.items()->count(); ++row)
        sheet.judge(row, row != 0);
    for (const QImage& image : items)
        sheet.selectedImages()->append(image);

    StallMeter stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    sheet.submit();
    // The alert marks the end; if it does not lead to navigation, the submission is reported as
    // failed, but the time is still returned.
    if (!QTest::qWaitFor([&] { return sheet.showAlert(); }, 300000) || !sheet.shouldNavigate())
        std::fprintf(stderr, "submission failed: %s\n", qPrintable(sheet.alertMessage()));
    return {double(clock.nsecsElapsed()) / 1e6, stalls.stop()};
}

int benchSubmission(int rounds, QSize size)
{
    DemoServer server;
    // The demo server is started with 1000 for its --pbkdf2-iterations option; if it fails to
    // start, the bench returns 1.
    if (!server.start({QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000")}))
        return 1;
    Client c(server.configuration());
    bool signedIn = false;
    // Only the success callback sets signedIn, so a refused login ends the bench after the 30 s
    // wait.
    c.account.login(
        QStringLiteral("13800000001"), QStringLiteral("demo1234"), [&](User&) { signedIn = true; },
        [](qint64, const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    if (!QTest::qWaitFor([&] { return signedIn; }, 30000))
        return 1;

    std::printf("making 8 photos of %dx%d...\n", size.width(), size.height());
    QList<QImage> place;
    QList<QImage> items;
    for (quint32 i = 0; i < 8; ++i)
        (i < 2 ? place : items).append(makePhoto(size, 100 + i));

    // A first round that is not counted: connections, caches and the server's first writes.
    qint64 ignored = 0;
    // The warm-up results are discarded; its stall goes into `ignored`.
    uploadBatchesMs(c, place, items, &ignored);
    submitSheet(c, place, items);

    QList<double> reference;
    QList<double> submission;
    qint64 longestStall = 0;
    qint64 longestReferenceStall = 0;
    QList<double> stalls;
    QList<double> referenceStalls;
    QList<double> records;
    // Alternating, so that a slow patch of the machine weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        qint64 referenceStall = 0;
        double recordMs = 0;
        // Each round measures the reference first and then the submission, with the record timed
        // inside the reference call.
        reference.append(uploadBatchesMs(c, place, items, &referenceStall, &recordMs));
        records.append(recordMs);
        const Submission s = submitSheet(c, place, items);
        submission.append(s.wallMs);
        longestStall = std::max(longestStall, s.stallMs);
        longestReferenceStall = std::max(longestReferenceStall, referenceStall);
        stalls.append(double(s.stallMs));
        referenceStalls.append(double(referenceStall));
        std::printf("round %d: batches alone %.0f ms (stall %lld ms), a record alone %.0f ms, "
                    "submission %.0f ms (stall %lld ms)\n",
                    round + 1, reference.last(), qlonglong(referenceStall), records.last(),
                    submission.last(), qlonglong(s.stallMs));
    }
    const double ref = median(reference);
    const double sub = median(submission);
    // The ratio and the difference both use medians, so one slow round does not decide them.
    std::printf("submission: median %.0f ms against %.0f ms for the two batches alone: ratio %.3f "
                "(%.0f ms more; a record on its own takes %.0f ms)\n",
                sub, ref, sub / ref, sub - ref, median(records));
    std::printf("longest main-thread stall: %lld ms during submissions, %lld ms during the batches "
                "alone (goal under 16 ms); per round, median %.0f ms against %.0f ms\n",
                qlonglong(longestStall), qlonglong(longestReferenceStall), median(stalls),
                median(referenceStalls));
    return 0;
}

// --- 2. Typing ----------------------------------------------------------------------------

QByteArray fiftyItems()
{
    QJsonArray items;
    for (int i = 1; i <= 50; ++i) {
        items.append(QJsonObject{
            {"id", QString::number(i)},
            {"projectitem", QStringLiteral("第%1项：作业场所安全防护设施是否齐全有效").arg(i)},
            {"yhlevel", "一般隐患"},
            {"yhtype", "现场管理"},
            {"yhtypes", "作业场所"}});
    }
    // code 1 and rowcount 50 match the fifty items.
    return QJsonDocument(
               QJsonObject{{"code", 1}, {"key", "BENCH"}, {"rowcount", 50}, {"checkitems", items}})
        .toJson(QJsonDocument::Compact);
}

// Types `keys` characters into `editor`, one at a time, and returns the time from each key to
// the end of the frame it caused.
QList<double> typeInto(QQuickWindow& window, QQuickItem* editor, int keys)
{
    // Focus, then a 200 ms wait, so the focus change and its frame are over before the first key.
    editor->forceActiveFocus();
    QTest::qWait(200);
    QList<double> frames;
    bool swapped = false;
    const auto connection =
        QObject::connect(&window, &QQuickWindow::afterFrameEnd, [&] { swapped = true; });
    const QString text = QStringLiteral("护栏松动螺栓缺失需立即整改");
    for (int i = 0; i < keys; ++i) {
        // Cycles through the phrase: key i types character i modulo its length.
        const QString ch = text.at(i % text.size());
        swapped = false;
        QElapsedTimer clock;
        clock.start();
        // Key_unknown carries no key code, so the text argument is what delivers the character;
        // the events go to the window, which passes them to the focused item.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
        QGuiApplication::sendEvent(&window, &press);
        QGuiApplication::sendEvent(&window, &release);
        // The wait is capped at 2 s; the time is recorded even when no frame came.
        if (!QTest::qWaitFor([&] { return swapped; }, 2000))
            std::fprintf(stderr, "no frame after a key\n");
        frames.append(double(clock.nsecsElapsed()) / 1e6);
        // A typist's pace: the next key comes with a later frame.
        QTest::qWait(20);
    }
    QObject::disconnect(connection);
    return frames;
}

// Unlike a plain name search, a match only counts if it is visible; hidden items are still
// searched for visible descendants.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void report(const char* what, QList<double> frames)
{
    std::sort(frames.begin(), frames.end());
    // Counts the keys whose frame came later than one 60 Hz frame.
    const auto over =
        std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms > 16.7; });
    // The 95th percentile is the element at index size × 95 / 100 of the sorted list: index 114 of
    // 120 keys.
    std::printf("%s: median %.2f ms, 95th %.2f ms, worst %.2f ms per key and frame; %lld of %lld "
                "over 16.7 ms\n",
                what, median(frames), frames.value(frames.size() * 95 / 100), frames.last(),
                qlonglong(over), qlonglong(frames.size()));
}

int benchTyping(int keys)
{
    TestResponder responder;
    const QByteArray items = fiftyItems();
    // Every request gets status 200 and the fifty-item body, whatever its path.
    responder.setHandler([&](const TestResponder::Request&) {
        return TestResponder::Response{200, items};
    });
    Configuration config;
    config.servicePort = responder.port();
    config.caFile = responder.caFile();
    TestSession session;
    AppContext context(config, session.store(), session.secrets());
    AppForeign::setInstance(&context);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The reference TextArea sits at z -1, behind the navigation stack, in the same window as the
    // sheet.
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Veltrane
        ApplicationWindow {
            width: 390; height: 844; visible: true
            Component { id: sheet; DetailedOnspectionListView { key: "BENCH" } }
            NavigationStack { id: stack; objectName: "stack"; anchors.fill: parent }
            TextArea { objectName: "reference"; width: 300; height: 80; z: -1 }
            Component.onCompleted: stack.push(sheet, {})
        })");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QTest::qWait(1500);
    QQuickItem* root = window->contentItem();
    // The button's presence shows that the sheet has loaded and drawn its rows.
    QObject* button = findItem(root, QStringLiteral("unqualifiedButton"));
    if (!button) {
        std::fprintf(stderr, "the sheet did not load\n");
        return 1;
    }
    // Every row unqualified, so every row carries its open editor.
    DetailedOnspectionListViewModel* vm = nullptr;
    // Walks up from the item list to the first ancestor that has a viewModel property.
    for (QQuickItem* item = findItem(root, QStringLiteral("itemList")); item && !vm;
         item = item->parentItem())
        vm = item->property("viewModel").value<DetailedOnspectionListViewModel*>();
    if (vm) {
        // All 50 rows are judged false; without the view model this step is skipped.
        for (int row = 0; row < 50; ++row)
            vm->judge(row, false);
    }
    QTest::qWait(500);

    QQuickItem* editor = findItem(root, QStringLiteral("descriptionEditor"));
    QQuickItem* reference = findItem(root, QStringLiteral("reference"));
    if (!editor || !reference) {
        std::fprintf(stderr, "no editor\n");
        return 1;
    }
    // The sheet is typed into first and the reference second, with the same characters in the same
    // window.
    const QList<double> sheetFrames = typeInto(*window, editor, keys);
    const QList<double> referenceFrames = typeInto(*window, reference, keys);
    report("typing into a description of a 50-item sheet", sheetFrames);
    report("typing into a bare text area (reference)    ", referenceFrames);
    std::printf("median ratio sheet/reference: %.2f\n",
                median(sheetFrames) / median(referenceFrames));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Submissions to time."),
                      QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Photo width."), QStringLiteral("W"),
                      QStringLiteral("4000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Photo height."),
                      QStringLiteral("H"), QStringLiteral("3000")});
    parser.addOption({QStringLiteral("keys"), QStringLiteral("Characters to type."),
                      QStringLiteral("N"), QStringLiteral("120")});
    parser.process(app);

    // Typing runs first; a non-zero result ends the program before the submission bench.
    if (const int failed = benchTyping(parser.value(QStringLiteral("keys")).toInt()))
        return failed;
    // Width and height together give the size of the generated photos.
    return benchSubmission(parser.value(QStringLiteral("rounds")).toInt(),
                           {parser.value(QStringLiteral("width")).toInt(),
                            parser.value(QStringLiteral("height")).toInt()});
}
