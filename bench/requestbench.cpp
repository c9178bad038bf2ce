// Small requests one after another over one kept-alive connection: ServiceClient against curl,
// both against the same demo server, in the same run and interleaved. Per-request time of
// ServiceClient: 200 requests, each sent from the previous one's callback, after one to set up
// the connection. Per-request time of curl: one curl process fetching 201 URLs (one connection,
// kept alive) minus one fetching a single URL. Medians of --rounds runs; the CPU time per
// request too, which scheduling delays on a busy machine do not inflate.
//
//   veltrane_bench_requests [--requests N] [--rounds R] [--server PATH]
//                           [--host HOST --port PORT --ca FILE]

#include "benchsupport.h"
#include "fakes.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testsession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/prctl.h>
#include <sys/resource.h>

using namespace veltrane;

namespace {

const QString queryPath = QStringLiteral("/notes/QueryVersion2");

QJsonObject queryParameters()
{
    return {{QStringLiteral("edition"), QStringLiteral("ios")}};
}

using veltrane::bench::median;

QString runsText(const QList<double>& values)
{
    return veltrane::bench::runsText(values, 3);
}

// CPU time (user + system) of this process, all its threads, or of its waited-for children.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Seconds and microseconds are both turned into milliseconds. For example, user 1 s 200000 µs
    // plus system 0 s 50000 µs gives 1000 + 250 = 1250 ms. getrusage's result is not checked, and
    // the zero-initialised struct yields 0 if the call fails.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct PerRequest
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Per request, of `count` requests in a row through the client.
PerRequest clientRun(ServiceClient& client, int count)
{
    // count must be at least 1. Main clamps it, and with 0 the decrement would never reach zero.
    QEventLoop loop;
    int left = count;
    bool failed = false;
    // next is declared before it is assigned, so the lambda can call itself through the captured
    // reference. Each request is sent from the previous one's success callback, so no two requests
    // are in flight at once.
    std::function<void()> next;
    next = [&] {
        client.request(
            queryPath, HttpMethod::Post, queryParameters(),
            [&](const AppResponse&) {
                if (--left == 0)
                    loop.quit();
                else
                    next();
            },
            [&](qint64 code, const QString& message) {
                std::fprintf(stderr, "request failed: %lld %s\n", static_cast<long long>(code),
                             qPrintable(message));
                failed = true;
                loop.quit();
            });
    };
    QElapsedTimer timer;
    // RUSAGE_SELF sums every thread of this process, so the client's network work counts, and so
    // does any other work the process does during the run.
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    timer.start();
    next();
    loop.exec();
    // qFatal aborts the process, so no timing from a failed run is reported.
    if (failed)
        qFatal("the client's requests failed");
    // The totals are divided by count. For example, 200 requests in 300 ms of wall time give 1.5
    // ms per request.
    return {timer.nsecsElapsed() / 1e6 / count, (cpuMs(RUSAGE_SELF) - cpuBefore) / count};
}

// The wall and CPU time of one curl run.
PerRequest curlProcess(const QString& curl, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // RUSAGE_CHILDREN counts only children that have been waited for. The second reading comes
    // after waitForFinished, once curl has ended.
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    timer.start();
    process.start(curl, arguments);
    // A run that times out after 120 s or exits non-zero aborts the benchmark.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("curl failed");
    return {timer.nsecsElapsed() / 1e6, cpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption requestsOption(QStringLiteral("requests"),
                                            QStringLiteral("requests per run"), QStringLiteral("N"),
                                            QStringLiteral("200"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("runs of each"),
                                          QStringLiteral("R"), QStringLiteral("7"));
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("demo server binary"), QStringLiteral("PATH"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("running server's host"),
                                        QStringLiteral("HOST"), QStringLiteral("localhost"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("running server's HTTPS port"),
                                        QStringLiteral("PORT"));
    const QCommandLineOption caOption(QStringLiteral("ca"), QStringLiteral("CA file to trust"),
                                      QStringLiteral("FILE"));
    parser.addOptions(
        {requestsOption, roundsOption, serverOption, hostOption, portOption, caOption});
    parser.process(app);
    const int count = qMax(1, parser.value(requestsOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    Configuration config;
    config.serviceHost = parser.value(hostOption);
    QTemporaryDir data;
    QProcess server;
    // With --port, an already running server is used and none is started. Without --ca, caFile
    // stays empty.
    if (parser.isSet(portOption)) {
        config.servicePort = parser.value(portOption).toInt();
        config.caFile = parser.value(caOption);
    } else {
        QString binary = parser.value(serverOption);
#ifdef VELTRANE_DEMO_SERVER
        // An empty --server falls back to the path compiled in, when the build defines one.
        if (binary.isEmpty())
            binary = QStringLiteral(VELTRANE_DEMO_SERVER);
#endif
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(QProcess::nullDevice());
        // Ends with this process, even when a failed run aborts it.
        server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Both ports are given as 0. The HTTPS port and CA file actually used are read back from
        // server.json, which the server writes in the temporary data directory.
        server.start(binary,
                     {QStringLiteral("--data"), data.path(), QStringLiteral("--port"),
                      QStringLiteral("0"), QStringLiteral("--file-port"), QStringLiteral("0"),
                      QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000")});
        const QString stateFile = data.filePath(QStringLiteral("server.json"));
        QDeadlineTimer deadline(60000);
        // Polls every 20 ms for up to 60 s, and stops early if the server has exited. If the file
        // is still missing, opening it fails and main returns 2.
        while (!QFile::exists(stateFile) && !deadline.hasExpired()
               && server.state() != QProcess::NotRunning)
            QThread::msleep(20);
        QFile state(stateFile);
        if (!state.open(QIODevice::ReadOnly)) {
            std::fputs("the demo server did not start\n", stderr);
            return 2;
        }
        const QJsonObject info = QJsonDocument::fromJson(state.readAll()).object();
        // A missing "port" entry reads as 0.
        config.servicePort = info.value(QStringLiteral("port")).toInt();
        config.caFile = info.value(QStringLiteral("caFile")).toString();
    }

    TestSession session;
    NetworkAccess network(config);
    FakeDeviceInfo device;
    ServiceClient client(network, device);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fputs("needs curl\n", stderr);
        return 2;
    }

    // curl sends what the client sends: the same form body to the same address.
    const QString url = config.baseUrl() + queryPath;
    const QString body =
        QString::fromUtf8(ServiceClient::formBody(client.withCommonParameters(queryParameters())));
    const QStringList common{QStringLiteral("-s"),
                             QStringLiteral("--cacert"),
                             config.caFile,
                             QStringLiteral("-H"),
                             QStringLiteral("Content-Type: application/x-www-form-urlencoded; "
                                            "charset=utf-8"),
                             QStringLiteral("--data-binary"),
                             body};
    // many holds count + 1 URLs: one to open the connection plus count timed requests, matching
    // the client's one setup request before its timed runs.
    QStringList many = common;
    for (int i = 0; i <= count; ++i)
        many << url;

    // This sets up the connection, so every timed client run reuses it.
    clientRun(client, 1); // the connection, set up once
    QList<double> clientMs;
    QList<double> curlMs;
    QList<double> clientCpuMs;
    QList<double> curlCpuMs;
    // Client and curl runs alternate within each round, so slow drift on the machine affects both
    // sides alike.
    for (int round = 0; round < rounds; ++round) {
        const PerRequest viaClient = clientRun(client, count);
        clientMs << viaClient.wallMs;
        clientCpuMs << viaClient.cpuMs;
        const PerRequest manyRequests = curlProcess(curl, many);
        const PerRequest oneRequest = curlProcess(curl, common + QStringList{url});
        // Subtracting the single-URL run removes process start, the handshake and the first
        // request. For example, 900 ms for 201 URLs and 300 ms for one, with count 200, give (900
        // − 300) / 200 = 3 ms per request.
        curlMs << (manyRequests.wallMs - oneRequest.wallMs) / count;
        curlCpuMs << (manyRequests.cpuMs - oneRequest.cpuMs) / count;
    }
    std::printf("%d sequential small requests, medians of %d runs, interleaved\n", count, rounds);
    std::printf("ServiceClient  %7.3f ms per request  (runs: %s)\n", median(clientMs),
                qPrintable(runsText(clientMs)));
    std::printf("curl           %7.3f ms per request  (runs: %s)\n", median(curlMs),
                qPrintable(runsText(curlMs)));
    // This is a ratio of the medians, not the median of per-round ratios.
    std::printf("ServiceClient / curl %7.2f   (goal <= 1.50)\n", median(clientMs) / median(curlMs));
    std::printf(
        "CPU per request: ServiceClient %.3f ms (all its threads), curl %.3f ms, ratio %.2f\n",
        median(clientCpuMs), median(curlCpuMs), median(clientCpuMs) / median(curlCpuMs));

    // The client's kept-alive connection is dropped before the server is stopped.
    network.manager().clearConnectionCache();
    // server is running only if this process started it. It gets terminate first, and kill after 5
    // s if it has not exited.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    }
    return 0;
}
