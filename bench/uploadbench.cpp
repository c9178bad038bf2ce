// Uploads a batch of large photos to the demo server's file store and reports the batch's wall
// time against the slowest single upload, the peak resident memory and the longest stall of the
// main thread's event loop during the batch. Against references run in the same process, it
// also reports (medians of --rounds runs, reference and subject interleaved):
//   - one photo's encoding in the upload path / `cjpeg -quality 50` on the same pixels;
//   - the whole batch / the same work pipelined by `cjpeg` and `curl` (two encodings at a time,
//     each photo uploaded as soon as it is encoded).
//
//   veltrane_bench_upload [--photos N] [--width W --height H] [--rounds N] [--server PATH]
//                         [--host HOST --port PORT --ca FILE] [--link-mbps R --rtt-ms T]
//                         [--encode-once turbojpeg|qt [--write-ppm FILE]]
//
// --encode-once only makes one photo (saved to FILE as cjpeg's input when asked) and encodes it
// once, in the upload path (turbojpeg) or with Qt's writer (qt), for counting instructions
// against cjpeg's on a machine too busy for wall times: bench/count-encoding-instructions.
//
// Without --port it starts the demo server (PATH, or the one built with the project) on free
// ports with a throwaway data directory. With --link-mbps the uploads pass through a local
// relay that gives every connection an uplink of R Mbit/s and a round trip of T ms, as a phone's
// network would; without it, client and server share this machine's CPUs and nothing else.

#include "benchsupport.h"
#include "photos/jpegencoder.h"
#include "photos/photoupload.h"
#include "service/networkaccess.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

using namespace veltrane;

namespace {

// Returns the process's high-water resident size, which never falls, so a reading taken after the
// batch also covers everything done earlier, such as making the photos and running the encoding
// references.
double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Reads the current, not peak, resident size: the second field of statm counts resident pages,
// scaled here by the page size, so 25600 pages of 4096 bytes give 100 MiB. An unreadable file
// gives 0.
double currentRssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Something like a photograph: smooth light, edges, and sensor noise, different for each seed.
QImage makePhoto(QSize size, quint32 seed)
{
    // The seed fixes every random draw, so seed 1000 gives the same pixels in --encode-once runs
    // as the first photo of the batch. The scene is a gradient and then 60 outlined rounded
    // rectangles from 10 pixels up to a third of the frame plus 10, centred at random and possibly
    // clipped at the edges.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QRandomGenerator random(seed);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 90, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 70));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(255)),
                                         int(random.bounded(255))));
        painter.setPen(QPen(Qt::black, 1 + random.bounded(8)));
        const int w = int(random.bounded(size.width() / 3)) + 10;
        const int h = int(random.bounded(size.height() / 3)) + 10;
        painter.drawRoundedRect(int(random.bounded(size.width())) - w / 2,
                                int(random.bounded(size.height())) - h / 2, w, h, 20, 20);
    }
    painter.end();
    // Adds one offset in -24..24 to all three channels of each pixel, clamped to 0..255, so a red
    // of 250 given +24 becomes 255.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(49)) - 24;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                           qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// CPU seconds (user + system) used so far by this process and, when known, by the server.
double processCpuMs()
{
    // Sums user and system time over every thread of this process, the relay thread included,
    // converting seconds and microseconds to milliseconds.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double thisThreadCpuMs()
{
    // Counts only the calling thread's CPU time. runBatch calls it from the main thread, which is
    // the thread whose stalls are sampled.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double childCpuMs(qint64 pid)
{
    // A pid of 0 means no server was started here (the --port case), so the server's CPU counts as
    // 0 and main leaves the server figure out.
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The split starts after the last ')' because the command name can itself hold spaces or
    // brackets; the +2 skips that bracket and the space after it.
    const QByteArray line = stat.readAll();
    // Fields after the parenthesised command name; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // The values are clock ticks, so 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// A TCP relay with a per-connection uplink rate and a round-trip delay, on its own thread so
// that it never shows up in the main thread's stalls.
class ShapedLink : public QObject
{
public:
    // For each connection, bytes from client to server are held for half the round trip and then
    // metered at the uplink rate, while bytes from server to client are only delayed. 10 Mbit/s
    // gives 1250 bytes per ms. The one-way delay is the round trip halved by integer division, so
    // both 60 and 61 give 30. Its sockets and timers must belong to the thread it was moved to,
    // which is why main calls start through a blocking queued invocation.
    ShapedLink(quint16 upstreamPort, double mbps, int rttMs)
        : m_upstreamPort(upstreamPort)
        , m_bytesPerMs(mbps * 1e6 / 8 / 1e3)
        , m_oneWayMs(rttMs / 2)
    {
    }

    // Starts listening on the relay's thread; returns the local port.
    quint16 start()
    {
        // These are created here rather than in the constructor so the server, its connections and
        // the timer belong to the relay thread. Port 0 lets the system pick a free port, which
        // serverPort reports after listen.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server->nextPendingConnection())
                relay(client);
        });
        m_server->listen(QHostAddress::LocalHost, 0);
        // A precise 2 ms timer drives all pacing: each tick adds credit for the time that has
        // passed and forwards whatever is due, so delays move in steps of about 2 ms.
        auto* pump = new QTimer(this);
        pump->setTimerType(Qt::PreciseTimer);
        connect(pump, &QTimer::timeout, this, &ShapedLink::pumpAll);
        pump->start(2);
        // relay and pumpOne measure every readiness time against this clock.
        m_clock.start();
        return m_server->serverPort();
    }

private:
    // One read from a socket, together with the clock time in ms at which it may be forwarded.
    struct Chunk
    {
        qint64 readyAt;
        QByteArray bytes;
    };
    struct Pipe
    {
        // client is the accepted connection. server is the outgoing one to the upstream port; it
        // is a child of client and is deleted with it.
        QTcpSocket* client;
        QTcpSocket* server;
        std::deque<Chunk> up;
        std::deque<Chunk> down;
        // upCredit is the number of bytes the uplink may still send; it grows with time and is
        // capped in pumpOne. upQueued counts bytes read from the client but not yet written
        // upstream and stays within relayWindow. lastPump is the clock time of the last credit
        // update.
        double upCredit = 0;
        qint64 upQueued = 0;
        qint64 lastPump = 0;
    };

    void relay(QTcpSocket* client)
    {
        // Client data can arrive before the upstream connection is up. It waits in up, and pumpOne
        // writes it only once the server socket is connected.
        auto pipe = std::make_shared<Pipe>();
        pipe->client = client;
        pipe->server = new QTcpSocket(client);
        pipe->lastPump = m_clock.elapsed();
        pipe->server->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
        // Read from the client only as fast as the link drains, so data waits in the sender
        // (its socket buffers), not in the relay.
        client->setReadBufferSize(relayWindow);
        // Each handler captures the shared pipe, which keeps it alive after close removes it from
        // m_pipes.
        connect(client, &QTcpSocket::readyRead, this, [this, pipe] { takeUp(*pipe); });
        connect(pipe->server, &QTcpSocket::readyRead, this, [this, pipe] {
            // Replies are stamped with the one-way delay and later forwarded whole by pumpOne,
            // with no rate limit on the way down.
            pipe->down.push_back({m_clock.elapsed() + m_oneWayMs, pipe->server->readAll()});
        });
        // Either side's disconnect ends the pipe. close returns early for a pipe already removed,
        // so both signals firing does no harm.
        connect(client, &QTcpSocket::disconnected, this, [this, pipe] { close(pipe); });
        connect(pipe->server, &QTcpSocket::disconnected, this, [this, pipe] {
            // Let what the server said reach the client first.
            QTimer::singleShot(m_oneWayMs + 5, this, [this, pipe] { close(pipe); });
        });
        m_pipes.push_back(pipe);
    }

    // 64 KiB bounds what the relay holds upstream for each connection: both the socket's read
    // buffer and the up queue stay within it. At 10 Mbit/s that is about 52 ms of data.
    static constexpr qint64 relayWindow = 64 * 1024;

    void takeUp(Pipe& pipe)
    {
        // This is the room left in the window. With 40000 bytes queued, at most 25536 more are
        // read now. The rest stays in the socket and, because its read buffer is bounded, backs up
        // into the sender.
        const qint64 room = relayWindow - pipe.upQueued;
        if (room <= 0 || pipe.client->bytesAvailable() == 0)
            return;
        QByteArray bytes = pipe.client->read(room);
        pipe.upQueued += bytes.size();
        pipe.up.push_back({m_clock.elapsed() + m_oneWayMs, std::move(bytes)});
    }

    // Forwards what is already due before the pipe is removed. deleteLater on the client also
    // destroys the server socket, which is its child.
    void close(const std::shared_ptr<Pipe>& pipe)
    {
        const auto it = std::find(m_pipes.begin(), m_pipes.end(), pipe);
        if (it == m_pipes.end())
            return;
        pumpOne(*pipe);
        m_pipes.erase(it);
        pipe->client->disconnectFromHost();
        pipe->client->deleteLater();
    }

    void pumpAll()
    {
        for (const auto& pipe : m_pipes)
            pumpOne(*pipe);
    }

    void pumpOne(Pipe& pipe)
    {
        const qint64 now = m_clock.elapsed();
        // Credit grows by the rate times the time since the last pump and is capped at 256 KiB, so
        // a long idle spell cannot be followed by a larger burst. At 1250 bytes/ms, a 2 ms tick
        // adds 2500 bytes.
        pipe.upCredit = qMin(pipe.upCredit + (now - pipe.lastPump) * m_bytesPerMs, 256.0 * 1024);
        pipe.lastPump = now;
        if (pipe.server->state() == QAbstractSocket::ConnectedState) {
            // Writes due chunks, oldest first, as far as the whole credit allows, splitting a
            // chunk when credit runs out. With 2500 bytes of credit and a 4000-byte chunk, 2500
            // bytes go now and 1500 stay at the front. The loop stops below one byte of credit and
            // leaves the fraction for the next tick.
            while (!pipe.up.empty() && pipe.up.front().readyAt <= now && pipe.upCredit >= 1) {
                Chunk& chunk = pipe.up.front();
                const qsizetype n = qMin(chunk.bytes.size(), qsizetype(pipe.upCredit));
                pipe.server->write(chunk.bytes.left(n));
                pipe.upCredit -= double(n);
                pipe.upQueued -= n;
                chunk.bytes.remove(0, n);
                if (chunk.bytes.isEmpty())
                    pipe.up.pop_front();
            }
        }
        // The writes above freed room in the window, so more of the client's buffered bytes are
        // taken now instead of waiting for another readyRead.
        takeUp(pipe);
        // Chunks bound for the client go out in order once their delay has passed.
        while (!pipe.down.empty() && pipe.down.front().readyAt <= now) {
            pipe.client->write(pipe.down.front().bytes);
            pipe.down.pop_front();
        }
    }

    quint16 m_upstreamPort;
    double m_bytesPerMs;
    int m_oneWayMs;
    QTcpServer* m_server = nullptr;
    QElapsedTimer m_clock;
    std::vector<std::shared_ptr<Pipe>> m_pipes;
};

// Holds the results of one runBatch: wall and stall times, the CPU time used by the whole client,
// its main thread and the server, and the completion callback's verdict and URL count.
// allSucceeded stays false unless the callback ran.
struct Batch
{
    double wallMs = 0;
    double longestStallMs = 0;
    double clientCpuMs = 0;
    double mainThreadCpuMs = 0;
    double serverCpuMs = 0;
    bool allSucceeded = false;
    int urls = 0;
};

// One uploadPhotos call, timed, with the event loop sampled every millisecond meanwhile.
Batch runBatch(NetworkAccess& network, const QList<QImage>& photos, qint64 serverPid)
{
    // The CPU counters are read before the clocks start and again after the loop ends, so each
    // result is a difference across the batch. The sampler starts before uploadPhotos so the call
    // itself falls inside the sampled span. The wall time is taken in the callback, before the
    // loop unwinds.
    Batch batch;
    const double clientCpuBefore = processCpuMs();
    const double mainThreadCpuBefore = thisThreadCpuMs();
    const double serverCpuBefore = childCpuMs(serverPid);
    QEventLoop loop;
    veltrane::bench::StallSampler sampler;
    QElapsedTimer wall;
    wall.start();
    sampler.start();
    uploadPhotos(network, photos, [&](bool allSucceeded, const QStringList& urls) {
        batch.wallMs = wall.nsecsElapsed() / 1e6;
        batch.allSucceeded = allSucceeded;
        batch.urls = int(urls.size());
        loop.quit();
    });
    // Runs the main thread's event loop, where the uploads and the sampler make progress, until
    // the completion callback quits it.
    loop.exec();
    batch.longestStallMs = sampler.stop();
    batch.clientCpuMs = processCpuMs() - clientCpuBefore;
    batch.mainThreadCpuMs = thisThreadCpuMs() - mainThreadCpuBefore;
    batch.serverCpuMs = childCpuMs(serverPid) - serverCpuBefore;
    return batch;
}

using veltrane::bench::median;

// Prints the median to one decimal, followed by the individual runs as runsText formats them.
QString medianText(const QList<double>& values)
{
    return QStringLiteral("%1 ms (runs: %2)")
        .arg(median(values), 0, 'f', 1)
        .arg(veltrane::bench::runsText(values, 0));
}

// The encoding the upload path does, with its output written to a file as cjpeg's is.
double timeUploadPathEncoding(const QImage& photo, const QString& outPath)
{
    // The timer covers both the encoding and the file write, as cjpeg's time includes writing its
    // output. An empty result or a short write aborts the benchmark.
    QElapsedTimer timer;
    timer.start();
    const QByteArray jpeg = encodeJpeg(photo, 50);
    QFile out(outPath);
    if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size())
        qFatal("the upload path's encoding failed");
    out.close();
    return timer.nsecsElapsed() / 1e6;
}

// Qt's own JPEG writer, as the upload path used it before: for scale.
double timeQtWriterEncoding(const QImage& photo, const QString& outPath)
{
    // Uses the same quality and the same file write as the upload path, so the timings differ only
    // in the encoder.
    QElapsedTimer timer;
    timer.start();
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(outPath));
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(50);
    if (!writer.write(photo))
        qFatal("Qt's JPEG writer failed");
    out.close();
    return timer.nsecsElapsed() / 1e6;
}

double timeProcess(const QString& program, const QStringList& arguments)
{
    // The child's standard error goes to this process's own. The timing includes process start-up,
    // as the reference pipeline's does. A run longer than 120 s or a non-zero exit aborts the
    // benchmark.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
    return timer.nsecsElapsed() / 1e6;
}

// The reference batch: cjpeg encodes two photos at a time, and curl uploads each one as soon as
// it is encoded, while the next ones are still being encoded.
double runReferencePipeline(const QString& cjpeg, const QString& curl, const QStringList& ppms,
                            const QString& outDir, const QString& uploadUrl, const QString& caFile)
{
    // Every handler captures these counters and flags by reference, and they live until loop.exec
    // returns. That happens only when uploaded reaches the number of photos. The processes are
    // children of the loop, so any still left are deleted with it.
    QEventLoop loop;
    int nextToEncode = 0;
    int encoding = 0;
    int uploading = 0;
    int uploaded = 0;
    bool failed = false;
    QElapsedTimer wall;
    std::function<void()> startEncodings;
    // Starts one curl for the encoded file with this index. The upload counts as failed on a
    // non-zero exit or when the reply lacks "success":true.
    const auto startUpload = [&](int index) {
        auto* process = new QProcess(&loop);
        ++uploading;
        QObject::connect(process, &QProcess::finished, &loop, [&, process](int code) {
            const QByteArray reply = process->readAllStandardOutput();
            failed = failed || code != 0 || !reply.contains("\"success\":true");
            --uploading;
            ++uploaded;
            process->deleteLater();
            // Uploads can finish in any order; only their count decides when the batch ends.
            if (uploaded == ppms.size())
                loop.quit();
        });
        const QString jpeg = QStringLiteral("%1/ref-%2.jpg").arg(outDir).arg(index);
        process->start(curl, {QStringLiteral("-s"), QStringLiteral("--cacert"), caFile,
                              QStringLiteral("-F"),
                              QStringLiteral("file=@%1;filename=image.png;type=image/*").arg(jpeg),
                              uploadUrl});
    };
    // Keeps at most two cjpeg processes running: each finished encoding hands its file to curl and
    // calls this again to fill the freed slot. With 8 photos, photos 0 and 1 start at once, and
    // photo 2 starts when either of them finishes.
    startEncodings = [&] {
        while (encoding < 2 && nextToEncode < ppms.size()) {
            const int index = nextToEncode++;
            ++encoding;
            auto* process = new QProcess(&loop);
            QObject::connect(process, &QProcess::finished, &loop, [&, process, index](int code) {
                // A failed encoding is recorded, but its upload still starts, so the uploaded
                // count still reaches the total and the loop ends; the failure then aborts after
                // timing.
                failed = failed || code != 0;
                --encoding;
                process->deleteLater();
                startUpload(index);
                startEncodings();
            });
            process->start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("50"),
                                   QStringLiteral("-outfile"),
                                   QStringLiteral("%1/ref-%2.jpg").arg(outDir).arg(index),
                                   ppms.at(index)});
        }
    };
    wall.start();
    startEncodings();
    loop.exec();
    const double ms = wall.nsecsElapsed() / 1e6;
    if (failed)
        qFatal("the cjpeg + curl reference failed");
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption photosOption(QStringLiteral("photos"),
                                          QStringLiteral("photos in the batch"),
                                          QStringLiteral("N"), QStringLiteral("8"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("photo width"),
                                         QStringLiteral("W"), QStringLiteral("4000"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("photo height"),
                                          QStringLiteral("H"), QStringLiteral("3000"));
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
    const QCommandLineOption linkOption(QStringLiteral("link-mbps"),
                                        QStringLiteral("uplink of each connection, Mbit/s"),
                                        QStringLiteral("R"));
    const QCommandLineOption rttOption(QStringLiteral("rtt-ms"), QStringLiteral("round trip, ms"),
                                       QStringLiteral("T"), QStringLiteral("60"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("runs of each reference and subject"),
                                          QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption encodeOnceOption(QStringLiteral("encode-once"),
                                              QStringLiteral("encode one photo and stop"),
                                              QStringLiteral("turbojpeg|qt"));
    const QCommandLineOption writePpmOption(QStringLiteral("write-ppm"),
                                            QStringLiteral("save the photo for cjpeg"),
                                            QStringLiteral("FILE"));
    parser.addOptions({photosOption, widthOption, heightOption, serverOption, hostOption,
                       portOption, caOption, linkOption, rttOption, roundsOption, encodeOnceOption,
                       writePpmOption});
    parser.process(app);
    // The defaults give 4000x3000 photos: 12 megapixels, or 48,000,000 bytes each in RGB32.
    const QSize size(parser.value(widthOption).toInt(), parser.value(heightOption).toInt());
    // This path skips the server and the network and exits after one encoding. The exit code is 1
    // when the PPM cannot be saved or the encoding is empty, for example when Qt's writer fails
    // and leaves jpeg empty.
    if (parser.isSet(encodeOnceOption)) {
        const QImage photo = makePhoto(size, 1000);
        // PPM holds 8-bit RGB, so the 32-bit image is converted first, and cjpeg then reads the
        // same pixels the encoders here receive.
        if (parser.isSet(writePpmOption)
            && !photo.convertToFormat(QImage::Format_RGB888)
                    .save(parser.value(writePpmOption), "PPM"))
            return 1;
        QByteArray jpeg;
        if (parser.value(encodeOnceOption) == QLatin1String("qt")) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(50);
            writer.write(photo);
        } else {
            jpeg = encodeJpeg(photo, 50);
        }
        std::printf("encoded %lld bytes\n", static_cast<long long>(jpeg.size()));
        return jpeg.isEmpty() ? 1 : 0;
    }

    // The server is either one already running, given by --port and --ca, or one started here.
    // Either way, config ends up with a port and a CA file.
    Configuration config;
    config.serviceHost = parser.value(hostOption);
    QTemporaryDir data;
    QProcess server;
    if (parser.isSet(portOption)) {
        config.servicePort = parser.value(portOption).toInt();
        config.caFile = parser.value(caOption);
    } else {
        QString binary = parser.value(serverOption);
#ifdef VELTRANE_DEMO_SERVER
        if (binary.isEmpty())
            binary = QStringLiteral(VELTRANE_DEMO_SERVER);
#endif
        if (binary.isEmpty()) {
            std::fputs("no demo server: pass --server PATH or --port/--ca of a running one\n",
                       stderr);
            return 2;
        }
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 for both listeners lets the server pick free ports. It reports them in
        // server.json inside the temporary data directory, which is removed along with `data` when
        // main returns.
        server.start(binary,
                     {QStringLiteral("--data"), data.path(), QStringLiteral("--port"),
                      QStringLiteral("0"), QStringLiteral("--file-port"), QStringLiteral("0")});
        const QString stateFile = data.filePath(QStringLiteral("server.json"));
        QDeadlineTimer deadline(60000);
        // Polls every 20 ms for up to 60 s and stops early if the server exits. If the file is
        // missing afterwards, the server did not start.
        while (!QFile::exists(stateFile) && !deadline.hasExpired()
               && server.state() != QProcess::NotRunning)
            QThread::msleep(20);
        QFile state(stateFile);
        if (!state.open(QIODevice::ReadOnly)) {
            std::fputs("the demo server did not start\n", stderr);
            return 2;
        }
        const QJsonObject info = QJsonDocument::fromJson(state.readAll()).object();
        // The relay's port may replace the port read here, below.
        config.servicePort = info.value(QStringLiteral("port")).toInt();
        config.caFile = info.value(QStringLiteral("caFile")).toString();
    }
    QThread linkThread;
    // The relay listens on localhost only and forwards to localhost at the server's port. The
    // client is then pointed at the relay's port.
    if (parser.isSet(linkOption)) {
        auto* link =
            new ShapedLink(quint16(config.servicePort), parser.value(linkOption).toDouble(),
                           parser.value(rttOption).toInt());
        // The link is created on the main thread and moved before start, so the lambda below runs
        // start on linkThread while the blocking invocation waits for the port. deleteLater,
        // connected to finished, frees the link once the thread quits.
        link->moveToThread(&linkThread);
        QObject::connect(&linkThread, &QThread::finished, link, &QObject::deleteLater);
        linkThread.start();
        quint16 relayPort = 0;
        QMetaObject::invokeMethod(
            link, [&] { relayPort = link->start(); }, Qt::BlockingQueuedConnection);
        config.servicePort = relayPort;
        std::printf("shaped link: %s Mbit/s uplink per connection, %s ms round trip\n",
                    qPrintable(parser.value(linkOption)), qPrintable(parser.value(rttOption)));
    }
    // This is 0 when the server was not started here, which makes childCpuMs return 0.
    const qint64 serverPid = server.processId();
    NetworkAccess network(config);

    const int count = parser.value(photosOption).toInt();
    // At least one round runs, whatever --rounds says.
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    std::printf("making %d photos of %dx%d (%.1f megapixels)...\n", count, size.width(),
                size.height(), size.width() * size.height() / 1e6);
    QList<QImage> photos;
    for (int i = 0; i < count; ++i)
        photos << makePhoto(size, quint32(1000 + i));
    // Counts every photo at the first one's size: 4000x3000 in RGB32 is about 45.8 MiB, so 8
    // photos come to about 366 MiB.
    const double imagesMiB = double(photos.first().sizeInBytes()) * count / (1024.0 * 1024.0);

    // The references read the same pixels from files, as cjpeg expects them.
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    // Both tools are looked up on PATH. An empty result skips the references that need them.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QTemporaryDir work;
    QStringList ppms;
    if (!cjpeg.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            ppms << work.filePath(QStringLiteral("photo-%1.ppm").arg(i));
            // Written as 24-bit RGB PPM, the format cjpeg reads. The batch reference pipeline
            // encodes these same files.
            photos.at(i).convertToFormat(QImage::Format_RGB888).save(ppms.last(), "PPM");
        }
        QList<double> reference;
        QList<double> uploadPath;
        QList<double> qtWriter;
        const QString out = work.filePath(QStringLiteral("out.jpg"));
        // Each round times all three encoders in turn on the first photo, so slow drifts of the
        // machine affect them alike. All three write the same out.jpg.
        for (int round = 0; round < rounds; ++round) {
            reference << timeProcess(cjpeg, {QStringLiteral("-quality"), QStringLiteral("50"),
                                             QStringLiteral("-outfile"), out, ppms.first()});
            uploadPath << timeUploadPathEncoding(photos.first(), out);
            qtWriter << timeQtWriterEncoding(photos.first(), out);
        }
        std::printf("\none photo's encoding, %d runs interleaved\n", rounds);
        std::printf("cjpeg -quality 50              %s\n", qPrintable(medianText(reference)));
        std::printf("upload path (TurboJPEG)        %s\n", qPrintable(medianText(uploadPath)));
        std::printf("Qt's JPEG writer               %s\n", qPrintable(medianText(qtWriter)));
        // Medians of 180 ms and 200 ms, for example, give 0.90, exactly at the goal.
        std::printf("upload path / cjpeg            %8.2f   (goal <= 0.90)\n",
                    median(uploadPath) / median(reference));
        std::printf("Qt's writer / cjpeg            %8.2f\n", median(qtWriter) / median(reference));
    } else {
        std::printf(
            "no cjpeg (Debian: libjpeg-turbo-progs): the encoding references are skipped\n");
    }

    // Connection set-up out of the way, as in an app that has already talked to its server.
    runBatch(network, {QImage(64, 64, QImage::Format_RGB32)}, serverPid);

    // These are taken after the warm-up batch, so connection set-up is already done. Because the
    // peak never falls, a peak after the batch equal to the peak before means the batch stayed
    // below an earlier high, such as the encoding references'.
    const double rssBefore = currentRssMiB();
    const double peakBefore = peakRssMiB();
    const Batch batch = runBatch(network, photos, serverPid);
    const double peakAfter = peakRssMiB();
    // The batch must both report success and return one URL per photo.
    if (!batch.allSucceeded || batch.urls != count) {
        std::fprintf(stderr, "the batch failed (%d of %d stored)\n", batch.urls, count);
        return 1;
    }

    double slowestSingleMs = 0;
    double singlesMs = 0;
    double singleStallMs = 0;
    // Each photo is uploaded alone on the same warmed-up network access. The slowest of these is
    // what the batch time is compared with, and their sum shows the cost of uploading one after
    // another.
    for (const QImage& photo : std::as_const(photos)) {
        const Batch single = runBatch(network, {photo}, serverPid);
        if (!single.allSucceeded) {
            std::fputs("a single upload failed\n", stderr);
            return 1;
        }
        slowestSingleMs = qMax(slowestSingleMs, single.wallMs);
        singlesMs += single.wallMs;
        singleStallMs = qMax(singleStallMs, single.longestStallMs);
    }

    // The batch against the cjpeg + curl pipeline, interleaved.
    double referenceRatio = 0;
    // Each round runs the reference pipeline and then uploadPhotos, so both meet the same machine
    // state. curl uploads straight to the file store URL with the same CA file.
    if (!cjpeg.isEmpty() && !curl.isEmpty()) {
        QList<double> referenceMs;
        QList<double> subjectMs;
        QList<double> stallMs;
        QList<double> mainCpuMs;
        for (int round = 0; round < rounds; ++round) {
            referenceMs << runReferencePipeline(cjpeg, curl, ppms, work.path(),
                                                config.fileStoreUploadUrl().toString(),
                                                config.caFile);
            const Batch again = runBatch(network, photos, serverPid);
            if (!again.allSucceeded)
                qFatal("a batch failed");
            subjectMs << again.wallMs;
            stallMs << again.longestStallMs;
            mainCpuMs << again.mainThreadCpuMs;
        }
        // A value below 1 means uploadPhotos finished faster than the pipeline; 1600 ms against
        // 2000 ms gives 0.80.
        referenceRatio = median(subjectMs) / median(referenceMs);
        std::printf("\n%d-photo batch, %d runs interleaved\n", count, rounds);
        std::printf("cjpeg + curl, pipelined        %s\n", qPrintable(medianText(referenceMs)));
        std::printf("uploadPhotos                   %s\n", qPrintable(medianText(subjectMs)));
        std::printf("uploadPhotos / cjpeg + curl    %8.2f   (goal <= 0.80)\n", referenceRatio);
        std::printf("main-thread stall in batches   %s\n", qPrintable(medianText(stallMs)));
        std::printf("main-thread CPU in batches     %s (the 1 ms sampler's share included)\n",
                    qPrintable(medianText(mainCpuMs)));
    } else {
        std::printf("no cjpeg or curl: the batch reference is skipped\n");
    }

    std::printf("\n%d photos, %d worker threads\n", count, QThread::idealThreadCount());
    std::printf("batch wall time            %8.0f ms\n", batch.wallMs);
    std::printf("slowest single upload      %8.0f ms\n", slowestSingleMs);
    // A 2600 ms batch against a 2000 ms slowest single, for example, gives 1.30.
    std::printf("batch / slowest single     %8.2f   (goal <= 1.30)\n",
                batch.wallMs / slowestSingleMs);
    std::printf("the singles one after another %5.0f ms\n", singlesMs);
    std::printf("CPU during the batch       %8.0f ms client", batch.clientCpuMs);
    // Shown only when the server was started here. Total CPU divided by cores is the wall time
    // that even a perfectly parallel run would need: 12000 ms on 8 cores gives 1500 ms.
    if (serverPid > 0)
        std::printf(" + %.0f ms server = %.0f ms of work for %d cores: >= %.0f ms of wall time",
                    batch.serverCpuMs, batch.clientCpuMs + batch.serverCpuMs,
                    QThread::idealThreadCount(),
                    (batch.clientCpuMs + batch.serverCpuMs) / QThread::idealThreadCount());
    std::printf("\n");
    std::printf("decoded photos             %8.0f MiB\n", imagesMiB);
    std::printf("resident before the batch  %8.0f MiB (peak so far %.0f MiB)\n", rssBefore,
                peakBefore);
    std::printf("peak resident              %8.0f MiB (+%.0f MiB over the resident size before)\n",
                peakAfter, peakAfter - rssBefore);
    std::printf("longest main-thread stall  %8.1f ms during the batch, %.1f ms during singles "
                "(goal <= 16)\n",
                batch.longestStallMs, singleStallMs);

    // Dropping cached connections first ends the client's kept-alive connections before the relay
    // thread stops.
    network.manager().clearConnectionCache();
    // Quitting the thread emits finished, which deletes the link; wait blocks until the thread has
    // ended.
    linkThread.quit();
    linkThread.wait();
    // Asks the server to stop, kills it if it is still running after 5 s, then waits up to 2 s
    // more for it to exit.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(2000);
    }
    return 0;
}
