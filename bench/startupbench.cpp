// Cold start: the time from launching a process to its first rendered frame, for the app (its
// login screen, with a fresh session) and for a minimal Qt Quick window with one text built
// beside it, launched alternately; medians of --rounds runs and their ratio. At the first frame
// it also reads each process's resident size and whether it has mapped any multimedia or web
// engine library.
//
//   veltrane_bench_startup [--rounds R] [--app PATH] [--reference PATH]
//
// The minimal window's first frame is the first "frame rendered" line of Qt's render-loop timing
// log; the app's is the first frame that shows its login screen rather than the logo before
// it, which the app notes in its "veltrane.startup" log. Needs an X display: without DISPLAY it
// starts Xvfb on a free display number.

#include "benchsupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using veltrane::bench::median;

QString runsText(const QList<double>& values)
{
    return veltrane::bench::runsText(values, 0);
}

struct Launch
{
    double firstFrameMs = -1;
    double rssMiB = 0;
    QStringList heavyLibraries; // multimedia and web engine libraries mapped at the first frame
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QStringList heavyLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression heavy(
        QStringLiteral("(Multimedia|WebEngine|WebView|gstreamer|libav|Pdf)[^/]*$"));
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && heavy.match(path).hasMatch()) {
            const QString name = path.section(u'/', -1);
            if (!found.contains(name))
                found << name;
        }
    }
    return found;
}

Launch launch(const QString& program, const QByteArray& firstFrameLine,
              const QProcessEnvironment& environment)
{
    Launch result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QByteArray log;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        log += process.readAllStandardError();
        if (result.firstFrameMs < 0 && log.toLower().contains(firstFrameLine.toLower())) {
            result.firstFrameMs = clock.nsecsElapsed() / 1e6;
            result.rssMiB = residentMiB(process.processId());
            result.heavyLibraries = heavyLibraries(process.processId());
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, QStringList());
    loop.exec();
    if (result.firstFrameMs < 0)
        std::fprintf(stderr, "%s showed no frame; its log:\n%s\n", qPrintable(program),
                     log.right(2000).constData());
    process.kill();
    process.waitForFinished(5000);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("launches of each"), QStringLiteral("R"),
                                          QStringLiteral("11"));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("the app's binary"),
                                       QStringLiteral("PATH"), QStringLiteral(VELTRANE_APP));
    const QCommandLineOption referenceOption(
        QStringLiteral("reference"), QStringLiteral("the minimal window's binary"),
        QStringLiteral("PATH"), QStringLiteral(VELTRANE_MINIMAL_WINDOW));
    parser.addOptions({roundsOption, appOption, referenceOption});
    parser.process(app);
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    const auto stopXvfb = qScopeGuard([&] {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        }
    });
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray display;
        QDeadlineTimer deadline(10000);
        while (!display.contains('\n') && !deadline.hasExpired() && xvfb.waitForReadyRead(200))
            display += xvfb.readAllStandardOutput();
        if (!display.contains('\n')) {
            std::fputs("no DISPLAY and Xvfb did not start\n", stderr);
            return 2;
        }
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display.trimmed());
    }
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.scenegraph.time.renderloop=true;"
                                      "veltrane.startup.debug=true"));
    // A session of its own: never signed in, so the app opens on its login screen; and a
    // service port nobody answers on.
    QTemporaryDir home;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("VELTRANE_SERVICE_PORT"), QStringLiteral("9"));

    // One launch of each first, so both read their libraries from the page cache.
    const QByteArray referenceFrame = "frame rendered";
    const QByteArray appFrame = "first frame of the first screen";
    launch(parser.value(referenceOption), referenceFrame, environment);
    launch(parser.value(appOption), appFrame, environment);

    QList<double> referenceMs;
    QList<double> appMs;
    QList<double> referenceRss;
    QList<double> appRss;
    QStringList appHeavy;
    QStringList referenceHeavy;
    for (int round = 0; round < rounds; ++round) {
        const Launch reference = launch(parser.value(referenceOption), referenceFrame, environment);
        const Launch subject = launch(parser.value(appOption), appFrame, environment);
        if (reference.firstFrameMs < 0 || subject.firstFrameMs < 0)
            return 1;
        referenceMs << reference.firstFrameMs;
        appMs << subject.firstFrameMs;
        referenceRss << reference.rssMiB;
        appRss << subject.rssMiB;
        referenceHeavy = reference.heavyLibraries;
        appHeavy = subject.heavyLibraries;
    }

    std::printf("first frame, medians of %d launches each, interleaved\n", rounds);
    std::printf("minimal Qt Quick window   %7.1f ms  (runs: %s)\n", median(referenceMs),
                qPrintable(runsText(referenceMs)));
    std::printf("app, login screen         %7.1f ms  (runs: %s)\n", median(appMs),
                qPrintable(runsText(appMs)));
    std::printf("app / minimal window      %7.2f    (goal <= 1.20)\n",
                median(appMs) / median(referenceMs));
    std::printf("resident at first frame   %7.1f MiB app, %.1f MiB minimal window (ratio %.2f)\n",
                median(appRss), median(referenceRss), median(appRss) / median(referenceRss));
    std::printf("multimedia / web engine libraries mapped at the first frame: app: %s; minimal "
                "window: %s\n",
                appHeavy.isEmpty() ? "none" : qPrintable(appHeavy.join(u' ')),
                referenceHeavy.isEmpty() ? "none" : qPrintable(referenceHeavy.join(u' ')));
    return 0;
}
