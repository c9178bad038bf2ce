// A long list reply through the service client and the record decoder, decoded in the success
// callback and through requestRecord (as the inspection screens load their lists): the longest
// stall of the main thread's event loop (sampled by a 1 ms timer) from the request to the
// decoded record, against one frame at 60 Hz (16.7 ms). Medians of --rounds runs
// for each list length; the server answers from its own thread.
//
//   veltrane_bench_reply [--items N,N,...] [--rounds R]

#include "benchsupport.h"
#include "fakes.h"
#include "inspection/inspectionrequests.h"
#include "records/decoderecord.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace veltrane;

namespace {

// One frame at 60 Hz is 1000 / 60 ≈ 16.67 ms, and the last printed column divides the median
// longest stall by it, so a median stall of 25 ms prints 1.50.
constexpr double frameMs = 1000.0 / 60;

using veltrane::bench::median;

// Builds one compact reply body with `items` entries under "checkitems", beside fixed top-level
// fields. Each id is zero-padded to six digits, so item 42 gets "C000042". Only the number
// suffixes change between entries, so the body grows about linearly with `items`.
QByteArray listReply(int items)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i) {
        list.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("key"), QStringLiteral("KEY-2026-%1").arg(i)},
            {QStringLiteral("project"),
             QStringLiteral("三号厂房消防通道与配电间例行检查 %1").arg(i)},
            {QStringLiteral("qzdept"), QStringLiteral("安全环保部")},
        });
    }
    const QJsonObject reply{{QStringLiteral("code"), 1},
                            {QStringLiteral("msg"), QStringLiteral("成功")},
                            {QStringLiteral("db"), QStringLiteral("APDB13/vezira/SafetyCheck.nsf")},
                            {QStringLiteral("dbvw"), QStringLiteral("vwToday")},
                            {QStringLiteral("server"), QStringLiteral("DemoNotes/Dalmere")},
                            {QStringLiteral("checkitems"), list}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The outcome of one load. decoded starts at -1 and only the success callback sets it, so a load
// that ends in the failure callback never equals a requested length, and main stops with status 1.
struct Run
{
    double longestStallMs = 0;
    double wallMs = 0;
    qsizetype decoded = -1;
};

// InCallback fetches the JSON with requestJSON and decodes it in the success callback on this
// thread. WhereParsed leaves the decoding to requestRecord. Both use the same path and empty
// parameters, so the two rows differ only in where the decoding is done.
enum class Decoding { InCallback, WhereParsed };

// Sends one request, then blocks in a local event loop until one of the two callbacks quits it.
// The sampler starts before the request is sent, so any stall between sending and the decoded
// record falls inside its window.
Run loadOnce(ServiceClient& client, Decoding decoding)
{
    Run run;
    QEventLoop loop;
    bench::StallSampler sampler;
    QElapsedTimer wall;
    wall.start();
    sampler.start();
    // Both callbacks capture loop and run by reference. They are valid only while loop.exec()
    // keeps this frame alive.
    const FailureCallback failed = [&](qint64 code, const QString& message) {
        std::fprintf(stderr, "failed: %lld %s\n", static_cast<long long>(code),
                     qPrintable(message));
        loop.quit();
    };
    const RecordCallback<TodayInspectionData> decoded = [&](const TodayInspectionData& data) {
        // A reply with no checkitems counts as 0 entries, so it fails the length check in main for
        // any nonzero length.
        run.decoded = data.checkitems ? data.checkitems->size() : 0;
        loop.quit();
    };
    const QString path = QStringLiteral("/notes/notestodayqzDeptKs");
    if (decoding == Decoding::InCallback) {
        client.requestJSON(
            path, HttpMethod::Post, {},
            [&](const AppResponse& response) {
                // This lambda never quits the loop itself. The loop ends only when decodeRecord
                // calls one of the two callbacks it is given.
                decodeRecord<TodayInspectionData>(response.json, failed, decoded);
            },
            failed);
    } else {
        requestRecord<TodayInspectionData>(client, path, {}, &loop, decoded, failed);
    }
    loop.exec();
    // The last stretch: from the last tick to the callback's end.
    sampler.sample();
    run.longestStallMs = sampler.longestMs();
    // Wall time covers the whole round trip: the request, the server's answer, parsing and
    // decoding. The stall covers only what blocked this thread.
    run.wallMs = wall.nsecsElapsed() / 1e6;
    sampler.stop();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption itemsOption(QStringLiteral("items"), QStringLiteral("list lengths"),
                                         QStringLiteral("N,N"), QStringLiteral("5000,20000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("runs of each"),
                                          QStringLiteral("R"), QStringLiteral("9"));
    parser.addOptions({itemsOption, roundsOption});
    parser.process(app);
    // A non-numeric or zero --rounds gives toInt() == 0, which is raised to 1 run.
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    TestSession session;
    QThread serverThread;
    // The responder is created on its own thread, with serverContext as its parent, so serving the
    // reply never shows up as a main-thread stall. BlockingQueuedConnection waits for the lambda,
    // so responder is set before port() is read below.
    auto* serverContext = new QObject;
    serverContext->moveToThread(&serverThread);
    serverThread.start();
    TestResponder* responder = nullptr;
    QMetaObject::invokeMethod(
        serverContext, [&] { responder = new TestResponder(serverContext); },
        Qt::BlockingQueuedConnection);

    Configuration config;
    config.serviceHost = QStringLiteral("localhost");
    config.servicePort = responder->port();
    config.caFile = responder->caFile();
    NetworkAccess network(config);
    FakeDeviceInfo device;
    ServiceClient client(network, device);

    std::printf("%-8s %-22s %10s %10s %14s %10s\n", "items", "decoded", "body", "wall",
                "longest stall", "/ 16.7 ms");
    // Each comma-separated length produces one block of output. A non-numeric entry becomes 0
    // items.
    for (const QString& text : parser.value(itemsOption).split(u',')) {
        const int items = text.toInt();
        const QByteArray body = listReply(items);
        // Blocking keeps the lambda's reference to body valid while it runs, and it puts the new
        // reply in place before the first load of this length.
        QMetaObject::invokeMethod(
            responder,
            [&] {
                responder->respondWith({200, body});
            },
            Qt::BlockingQueuedConnection);
        // For scale: parsing and decoding alone, on this thread.
        QElapsedTimer step;
        step.start();
        const QJsonObject parsed = QJsonDocument::fromJson(body).object();
        const double parseMs = step.nsecsElapsed() / 1e6;
        step.restart();
        // The decoded result is thrown away; only the elapsed time is kept.
        decodeRecord<TodayInspectionData>(parsed, {}, [](const TodayInspectionData&) {});
        const double decodeMs = step.nsecsElapsed() / 1e6;

        for (const Decoding decoding : {Decoding::InCallback, Decoding::WhereParsed}) {
            // The warm-up load is neither recorded nor checked.
            loadOnce(client, decoding); // warm-up
            QList<double> stalls;
            QList<double> walls;
            for (int round = 0; round < rounds; ++round) {
                const Run run = loadOnce(client, decoding);
                if (run.decoded != items) {
                    std::fprintf(stderr, "decoded %lld of %d items\n",
                                 static_cast<long long>(run.decoded), items);
                    return 1;
                }
                stalls << run.longestStallMs;
                walls << run.wallMs;
            }
            // The body size in MiB is bytes / 1048576.
            std::printf("%-8d %-22s %6.2f MiB %7.1f ms %11.1f ms %10.2f\n", items,
                        decoding == Decoding::InCallback ? "in the callback" : "requestRecord",
                        body.size() / (1024.0 * 1024.0), median(walls), median(stalls),
                        median(stalls) / frameMs);
        }
        std::printf("%-8d for scale, on this thread: parse %.1f ms, decode %.1f ms\n", items,
                    parseMs, decodeMs);
    }
    std::printf("(medians of %d runs; goal: stall / 16.7 ms <= 1.0 at 20000 items)\n", rounds);

    // serverContext is deleted on the thread it lives on, and as the responder's parent it takes
    // the responder with it. Only then is the thread stopped and joined.
    QMetaObject::invokeMethod(
        serverContext, [&] { delete serverContext; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
