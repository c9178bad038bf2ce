// Today's inspections with a 5 000-entry reply (about 1 MB of JSON): the time from the reply's
// arrival to the list on screen, and the longest stall of the main thread's event loop meanwhile
// (sampled by a 1 ms timer), both against a 60 Hz frame (16.7 ms); a 50-entry reply in the same
// run is the reference. Then scrolls the long list from top to bottom and reports how many row
// items ever existed at once. Last, twenty 12-megapixel photographs go through the app's photo
// provider as a check's sheet asks for them, and the memory their thumbnails take is reported.
//
//   veltrane_bench_list [--entries N] [--runs R]
//
// The reply comes from a local HTTPS peer on its own thread, so that serving it costs the main
// thread nothing; the screen is the app's own InspectionListView, rendered offscreen.

#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "inspection/inspectionlistviewmodel.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VeltranePlugin)

using namespace veltrane;

namespace {

// One 60 Hz frame, 16.67 ms; every "frames" figure printed below is a time in milliseconds divided
// by this.
constexpr double frameMs = 1000.0 / 60.0;

// CPU time the calling thread has used: tells the main thread's own work from waiting for a
// core on a busy machine.
qint64 threadCpuNs()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time, so time spent waiting for
    // the peer thread or for a core does not add to it.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Whole seconds are scaled to nanoseconds before the remainder is added; a qint64 of
    // nanoseconds reaches about 292 years, so it cannot overflow here.
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 nowNs()
{
    // steady_clock is monotonic and shared by all threads of the process, so a stamp taken on the
    // peer thread (sentAtNs) and one taken on the main thread (shownAt) can be subtracted from
    // each other.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Builds a list reply with `entries` check items, so the body grows linearly with `entries`: the
// default 5000 gives the long reply and 50 gives the reference.
QByteArray listReply(int entries)
{
    QJsonArray items;
    for (int i = 0; i < entries; ++i) {
        // The id is i in base 16, zero-padded to 32 digits and upper-cased, so i = 255 ends in
        // "FF" after 30 zeros; the key is i in decimal padded to 6 digits, so i = 42 gives
        // "KS-000042".
        items.append(QJsonObject{
            // Notes document ids: 32 hexadecimal digits.
            {QStringLiteral("id"), QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper()},
            {QStringLiteral("key"), QStringLiteral("KS-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {QStringLiteral("project"),
             QStringLiteral("第%1号采场边坡、排土场及运输道路安全检查（日检）").arg(i + 1)},
            {QStringLiteral("qzdept"), QStringLiteral("矿山公司/采矿车间")},
        });
    }
    // Compact output has no whitespace, so longBody.size() is the exact size of the body the peer
    // sends.
    return QJsonDocument(
               QJsonObject{{QStringLiteral("code"), 1},
                           {QStringLiteral("msg"), QStringLiteral("查询成功")},
                           {QStringLiteral("server"), QStringLiteral("DemoNotes/Dalmere")},
                           {QStringLiteral("db"), QStringLiteral("APDB13/vezira/SafetyCheck.nsf")},
                           {QStringLiteral("dbvw"), QStringLiteral("vw-ProjectByQzdept")},
                           {QStringLiteral("checkitems"), items}})
        .toJson(QJsonDocument::Compact);
}

// Answers every request with the current body and notes when its last byte left; requests under
// /files/ get the photograph instead.
class Peer : public QObject
{
public:
    // The server has the Peer as its parent, so moveToThread on the Peer moves the server too, and
    // accepting and serving then happen on the peer's thread.
    explicit Peer(const QSslConfiguration& tls)
        : m_server(this)
    {
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            // A single pendingConnectionAvailable can stand for several connections, so the queue
            // is drained in a loop.
            while (m_server.hasPendingConnections())
                serve(static_cast<QSslSocket*>(m_server.nextPendingConnection()));
        });
    }
    // Port 0 lets the system pick a free loopback port, which is read back; main calls this
    // through a blocking queued call, so the port is known before the client is configured.
    quint16 listen()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }
    // Swapped by the main thread between runs and read on the peer thread when an answer is built;
    // the atomic makes the new pointer visible without a lock. Both bodies it points to are locals
    // of main that outlive every run.
    std::atomic<QByteArray*> body{nullptr};
    // Written only through a blocking queued call that runs on the peer's thread, so it is set and
    // read on the same thread.
    QByteArray photo;
    // Set to nowNs() once the last byte of a response has been written; main resets it to 0 before
    // each run and treats 0 as "no answer sent".
    std::atomic<qint64> sentAtNs{0};

private:
    // Each socket gets its own receive buffer and answered flag in shared_ptrs held by the
    // lambdas, so this per-connection state lasts exactly as long as the connections made below.
    void serve(QSslSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, received, answered] {
            // Once a connection has been answered, any further data on it is ignored.
            if (*answered)
                return;
            received->append(socket->readAll());
            // The headers end at the first blank line; until it has arrived, the request keeps
            // buffering.
            const qsizetype end = received->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // The header is found in a lower-cased copy, so the search ignores case; its value
            // runs from just after the 15 characters of "content-length:" to the end of that line,
            // so "Content-Length: 120" gives 120. Without the header the body length is 0.
            const qsizetype lengthAt = received->toLower().indexOf("content-length:");
            const qint64 length =
                lengthAt < 0
                    ? 0
                    : received
                          ->mid(lengthAt + 15, received->indexOf("\r\n", lengthAt) - lengthAt - 15)
                          .trimmed()
                          .toLongLong();
            // Waits for the headers, the 4 bytes of the blank line, and the whole declared body:
            // with end = 200 and length = 120 it needs 324 bytes.
            if (received->size() < end + 4 + length)
                return;
            // Only requests starting with "GET /files/" get the photograph; every other request
            // gets the current list body.
            const bool isPhoto = received->startsWith("GET /files/");
            // The body is copied when the answer is built, so a pointer swap made afterwards does
            // not change this answer.
            const QByteArray content = isPhoto ? photo : *body.load();
            // An exact Content-Length plus Connection: close lets the client tell where the body
            // ends.
            QByteArray out = QByteArray("HTTP/1.1 200 OK\r\nContent-Type: ")
                             + (isPhoto ? "image/jpeg" : "application/json")
                             + "\r\nConnection: close\r\n"
                               "Content-Length: "
                             + QByteArray::number(content.size()) + "\r\n\r\n" + content;
            *answered = true;
            // Counts down by each encryptedBytesWritten amount; when it reaches zero the send time
            // is stamped and the connection is closed, and the early return stops later signals
            // from stamping it again.
            auto left = std::make_shared<qint64>(out.size());
            connect(socket, &QSslSocket::encryptedBytesWritten, socket,
                    [this, socket, left](qint64 n) {
                        if (*left <= 0)
                            return;
                        *left -= n;
                        if (*left <= 0) {
                            sentAtNs = nowNs();
                            socket->disconnectFromHost();
                        }
                    });
            // The write only queues the response; the handler above follows the bytes as they go
            // out.
            socket->write(out);
        });
        // deleteLater frees the socket on disconnect, and with it the lambdas and the shared state
        // they hold.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }

    QSslServer m_server;
};

// The second field of /proc/self/statm is the resident set in pages; at 4096-byte pages, 25600
// pages give 100 MiB. If the file cannot be opened the result is 0.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A 12-megapixel photograph as a camera would send it: shapes, light and noise, as JPEG.
QByteArray cameraJpeg()
{
    // 4000 × 3000 is 12 million pixels, the size the report assumes for its full-size figure.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(140, 110, 80));
    painter.fillRect(image.rect(), sky);
    // A fixed seed makes every run draw the same picture, so the JPEG size stays the same from run
    // to run.
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 120, int(random.bounded(255))));
        // Ellipses are 40 to 339 px across, at any position, so some reach past the edges of the
        // image.
        painter.drawEllipse(int(random.bounded(4000)), int(random.bounded(3000)),
                            40 + int(random.bounded(300)), 40 + int(random.bounded(300)));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded as JPEG at quality 85; the bytes stay in memory and are never written to disk.
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// One timed reload. A negative shownMs or mainCpuMs means the list never reached the screen before
// the deadline.
struct Run
{
    double shownMs = 0; // reply's last byte sent → first frame with the rows
    double stallMs = 0; // longest gap between 1 ms timer ticks, minus the tick
    double mainCpuMs = 0; // main thread's CPU time from the reload to the list shown
    // The model's row count when the wait ended, compared with the expected 50 or `entries`.
    int rows = 0;
};

// Depth-first, pre-order search by objectName that includes the starting item itself; it returns
// the first match, or nullptr if there is none.
QQuickItem* findItem(QQuickItem* item, const QString& objectName)
{
    if (item->objectName() == objectName)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    // Both the platform and the graphics API must be set before QGuiApplication is built; the
    // software renderer keeps frame times from depending on a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    // A font with CJK coverage, so the entries' text is laid out with real glyphs.
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("entries"), QStringLiteral("Entries in the long reply."),
                      QStringLiteral("N"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each reply."),
                      QStringLiteral("R"), QStringLiteral("5")});
    parser.process(app);
    const int entries = parser.value(QStringLiteral("entries")).toInt();
    // Runs are clamped to at least 1, so every median below has a value to take.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    // A throwaway certificate for the local peer, trusted by the client as its CA.
    QTemporaryDir dir;
    // The certificate and key live in the temporary directory, which is removed when `dir` goes
    // out of scope at the end of main.
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // waitForFinished uses its default 30 s limit; a timeout or a non-zero exit code ends the
    // benchmark.
    if (!openssl.waitForFinished() || openssl.exitCode() != 0) {
        std::fputs("openssl could not make a certificate\n", stderr);
        return 1;
    }
    QFile certFile(cert);
    QFile keyFile(key);
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    // The server presents the same certificate that the client is given as its caFile, so the
    // whole chain is that one certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));

    // Both bodies are built before any timing starts, so building the JSON is never measured.
    const QByteArray shortBody = listReply(50);
    const QByteArray longBody = listReply(entries);
    QThread serverThread;
    // The peer has no parent so it can be moved to the server thread; stop() deletes it there.
    auto* peer = new Peer(tls);
    peer->moveToThread(&serverThread);
    serverThread.start();
    quint16 port = 0;
    // BlockingQueuedConnection runs listen() on the server thread and waits for it, so `port` is
    // set before it goes into the configuration.
    QMetaObject::invokeMethod(
        peer, [peer, &port] { port = peer->listen(); }, Qt::BlockingQueuedConnection);

    Configuration config;
    config.serviceHost = QStringLiteral("localhost");
    config.servicePort = port;
    config.caFile = cert;
    auto store =
        std::make_shared<SettingsKeyValueStore>(dir.filePath(QStringLiteral("session.ini")));
    AppContext context(config, store, std::make_shared<MemorySecretStore>());
    AppForeign::setInstance(&context);

    // Loads the reference reply as the screen appears.
    peer->body = const_cast<QByteArray*>(&shortBody);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    context.installImageProviders(engine);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        import Veltrane
        Window {
            visible: true
            width: 390
            height: 844
            NavigationStack {
                anchors.fill: parent
                initialPage: Component { InspectionListView { objectName: "listPage" } }
            }
        })");
    // Deletes the peer on its own thread, where its server and sockets live, then ends that
    // thread; every exit taken after the thread has started goes through here.
    const auto stop = [&] {
        QMetaObject::invokeMethod(
            peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    };
    if (engine.rootObjects().isEmpty()) {
        stop();
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QQuickItem* page = findItem(window->contentItem(), QStringLiteral("listPage"));
    // The page's view model owns the list model that the timing below watches.
    auto* viewModel = page->property("viewModel").value<InspectionListViewModel*>();
    auto* list = qobject_cast<QQuickItem*>(findItem(page, QStringLiteral("inspectionList")));
    CheckitemListModel* model = viewModel->checkitems();

    // Runs a nested event loop for `ms`, so timers, network and rendering keep going; the first
    // 1500 ms let the reference load from start-up finish.
    const auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle(1500);

    // Times one reload with `body`, from the peer's last sent byte to the first frame that follows
    // the model reset.
    const auto measure = [&](const QByteArray& body) {
        peer->body = const_cast<QByteArray*>(&body);
        peer->sentAtNs = 0;
        Run run;
        qint64 lastTick = nowNs();
        double longestGapMs = 0;
        QTimer sampler;
        // A precise 1 ms timer: each tick records the gap since the previous one, so a 20 ms gap
        // means the loop was busy for about 19 ms.
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(1);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const qint64 now = nowNs();
            longestGapMs = std::max(longestGapMs, double(now - lastTick) / 1e6);
            lastTick = now;
        });
        // Frames swapped before the model reset still show the old list, so only the first frame
        // after the reset counts as the list being shown.
        bool reset = false;
        qint64 shownAt = 0;
        qint64 shownCpu = 0;
        const auto onReset =
            QObject::connect(model, &QAbstractItemModel::modelReset, [&] { reset = true; });
        const auto onFrame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            if (reset && !shownAt) {
                shownAt = nowNs();
                shownCpu = threadCpuNs();
            }
        });
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        // Checks every 5 ms whether the list has been shown; if the 30 s deadline fires first,
        // shownAt stays 0.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (shownAt)
                loop.quit();
        });
        sampler.start();
        // lastTick is reset just before the reload, so setting up the loop is not counted as a
        // gap.
        lastTick = nowNs();
        poll.start(5);
        deadline.start(30000);
        const qint64 startCpu = threadCpuNs();
        viewModel->reload();
        loop.exec();
        sampler.stop();
        QObject::disconnect(onReset);
        QObject::disconnect(onFrame);
        // Both stamps come from the same clock: sent at 1.000 s and shown at 1.120 s gives 120 ms;
        // -1 if either stamp is missing.
        run.shownMs = shownAt && peer->sentAtNs ? double(shownAt - peer->sentAtNs) / 1e6 : -1;
        // The 1 ms timer interval is subtracted, so a longest gap of 18.3 ms reports a stall of
        // 17.3 ms; the result never goes below 0.
        run.stallMs = std::max(0.0, longestGapMs - 1.0);
        // Less the sampler's own ticks (a few µs each) it is the screen's work.
        run.mainCpuMs = shownCpu ? double(shownCpu - startCpu) / 1e6 : -1;
        run.rows = model->rowCount();
        // A 200 ms pause lets the closed connection and any deferred deletions finish before the
        // next run.
        settle(200);
        return run;
    };

    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        // For an even count this takes the upper of the two middle values: index 2 of 4. The list
        // is never empty because runs is at least 1.
        return values[values.size() / 2];
    };
    std::vector<double> refShown, refStall, refCpu, longShown, longStall, longCpu;
    // The reference and the long reply take turns within each round, so drift on the machine
    // weighs on both alike.
    for (int i = 0; i < runs; ++i) {
        const Run reference = measure(shortBody);
        const Run big = measure(longBody);
        // A round only counts if both lists showed all their rows; otherwise the benchmark stops
        // with an error.
        if (reference.rows != 50 || big.rows != entries || reference.shownMs < 0
            || big.shownMs < 0) {
            std::fprintf(stderr, "run %d did not show its list (%d and %d rows)\n", i,
                         reference.rows, big.rows);
            stop();
            return 1;
        }
        refShown.push_back(reference.shownMs);
        refStall.push_back(reference.stallMs);
        refCpu.push_back(reference.mainCpuMs);
        longCpu.push_back(big.mainCpuMs);
        longShown.push_back(big.shownMs);
        longStall.push_back(big.stallMs);
    }

    // Scrolls the long list to its end, a screen at a time, watching how many rows exist.
    int mostRows = 0;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    // The last contentY that still fills the view; stepping by the view's height gives one
    // screenful per step, so with a contentHeight of 300000 and a height of 844 there are 355
    // steps.
    const qreal end = list->property("contentHeight").toReal() - list->height();
    for (qreal y = 0; y <= end; y += list->height()) {
        list->setProperty("contentY", y);
        // Processing events lets the view create and drop delegates for the new position before
        // the rows are counted.
        QCoreApplication::processEvents();
        int rows = 0;
        // Only visible children are counted, so items that are kept but hidden do not count as
        // rows.
        for (QQuickItem* child : content->childItems())
            rows += child->isVisible() ? 1 : 0;
        mostRows = std::max(mostRows, rows);
    }

    // A check's sheet with twenty camera photographs: each thumbnail is decoded at cell size.
    auto* provider =
        static_cast<QQuickAsyncImageProvider*>(engine.imageProvider(QStringLiteral("photo")));
    // The photograph is made once and handed to the peer on its own thread, so every request below
    // gets the same bytes.
    const QByteArray jpeg = cameraJpeg();
    QMetaObject::invokeMethod(
        peer, [peer, &jpeg] { peer->photo = jpeg; }, Qt::BlockingQueuedConnection);
    const int photos = 20;
    // The cell is 80 logical pixels at the window's pixel ratio: 80 at a ratio of 1, 160 at 2.
    const qreal cell = 80 * window->devicePixelRatio();
    const double residentBefore = residentMiB();
    qint64 thumbnailBytes = 0;
    int thumbnails = 0;
    for (int i = 0; i < photos; ++i) {
        // Each index gives a different address, so every photo is requested separately even though
        // the bytes are the same.
        const QUrl url(QStringLiteral("https://localhost:%1/files/%2.jpg").arg(port).arg(i));
        const QString source = context.photoSource(url);
        QQuickImageResponse* response = provider->requestImageResponse(
            source.section(QLatin1Char('/'), 3), QSize(int(cell), int(cell)));
        QEventLoop wait;
        QObject::connect(response, &QQuickImageResponse::finished, &wait, &QEventLoop::quit,
                         Qt::QueuedConnection);
        wait.exec();
        // The benchmark asked for these directly rather than through the engine, so it deletes the
        // texture factory and the response itself after adding up the texture's bytes.
        if (QQuickTextureFactory* texture = response->textureFactory()) {
            thumbnailBytes += qint64(texture->textureByteCount());
            ++thumbnails;
            delete texture;
        }
        delete response;
    }
    const double residentAfter = residentMiB();
    // The full-size figure: 20 × 4000 × 3000 × 4 bytes is about 915.5 MiB.
    const double fullSizeMiB = double(photos) * 4000.0 * 3000.0 * 4.0 / (1024.0 * 1024.0);

    std::printf("Today's list, %d entries (%.0f kB of JSON) against a 50-entry reference, median "
                "of %d runs\n",
                entries, double(longBody.size()) / 1024.0, runs);
    std::printf("  reply to list shown: %7.1f ms = %5.2f frames  (reference %5.1f ms = %4.2f "
                "frames; ratio %.1f)\n",
                median(longShown), median(longShown) / frameMs, median(refShown),
                median(refShown) / frameMs, median(longShown) / median(refShown));
    std::printf("  longest main-thread stall: %7.1f ms = %5.2f frames  (reference %5.1f ms = %4.2f "
                "frames)\n",
                median(longStall), median(longStall) / frameMs, median(refStall),
                median(refStall) / frameMs);
    std::printf("  main thread's CPU time, request to list shown: %7.1f ms = %5.2f frames  "
                "(reference %5.1f ms)\n",
                median(longCpu), median(longCpu) / frameMs, median(refCpu));
    // The worst of the long runs, not a median.
    std::printf("  worst run's stall: %.1f ms = %.2f frames\n",
                *std::max_element(longStall.begin(), longStall.end()),
                *std::max_element(longStall.begin(), longStall.end()) / frameMs);
    std::printf("  rows alive while scrolling all %d entries: at most %d\n", entries, mostRows);
    std::printf(
        "A check's sheet with %d photographs of 4000x3000 (%.0f kB of JPEG each), %d decoded\n",
        photos, double(jpeg.size()) / 1024.0, thumbnails);
    std::printf("  thumbnails decoded at %.0f px: %.2f MiB in all, %.4f of the %.0f MiB that "
                "full-size decodes would take\n",
                cell, double(thumbnailBytes) / (1024.0 * 1024.0),
                double(thumbnailBytes) / (1024.0 * 1024.0) / fullSizeMiB, fullSizeMiB);
    std::printf("  resident memory grew by %.1f MiB (the cached JPEG bytes included)\n",
                residentAfter - residentBefore);

    stop();
    return 0;
}
