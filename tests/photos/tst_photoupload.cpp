/*
 * Tests uploadPhotos against a local TestResponder. Each photo goes out as a one-part multipart
 * POST whose body is first staged in a temporary file. Each reply is judged on its JSON, and one
 * failure fails the batch without stopping the rest. Addresses are listed in arrival order, and
 * destroying the network session mid-batch reports nothing and leaves no file. init() gives every
 * test a fresh responder and NetworkAccess, and cleanup() requires the staging directory to be
 * empty before tearing them down. start() hands a shared Outcome to the completion callback, and
 * upload() waits for it.
 */
#include "expectedjpeg.h"
#include "photos/photoupload.h"
#include "service/networkaccess.h"
#include "testresponder.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace veltrane;

namespace {

// Records what the completion callback saw. calls counts invocations so that a double report shows
// up. onMainThread is cleared if any call ran off the application thread.
struct Outcome
{
    int calls = 0;
    bool allSucceeded = false;
    QStringList urls;
    bool onMainThread = true;
};

QImage testImage(const QColor& color, QSize size = {160, 120})
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, color);
    // A gradient rather than a flat fill gives the encoder some detail, while the centre pixel
    // stays clearly in the named colour for colourOf.
    gradient.setColorAt(1, color.darker(130));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The picture carried by the request's single part.
QImage sentImage(const TestResponder::Request& request)
{
    // The part's header ends at the first blank line (+4 skips "\r\n\r\n"), and the JPEG runs up
    // to the final boundary line. Only a single-part body is handled.
    const qsizetype start = request.body.indexOf("\r\n\r\n") + 4;
    const qsizetype end = request.body.lastIndexOf("\r\n--");
    return QImage::fromData(request.body.mid(start, end - start), "JPEG");
}

// Which of the test colours a sent picture shows.
QString colourOf(const TestResponder::Request& request)
{
    const QImage image = sentImage(request);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // Each colour must be strong in its own channel and weak in another. An image that is broken
    // or off-colour therefore reads as "unknown" rather than passing as one of the three.
    if (centre.red() > 128 && centre.green() < 100)
        return QStringLiteral("red");
    if (centre.green() > 128 && centre.red() < 100)
        return QStringLiteral("green");
    if (centre.blue() > 128 && centre.green() < 100)
        return QStringLiteral("blue");
    return QStringLiteral("unknown");
}

TestResponder::Response stored(const QString& name, int delayMs = 0)
{
    TestResponder::Response response;
    response.body = R"({"success":true,"httpUrl":"files.test/)" + name.toUtf8() + R"(.jpg"})";
    response.delayMs = delayMs;
    return response;
}

} // namespace

class TestPhotoUpload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tempDir;
    std::unique_ptr<TestResponder> m_responder;
    std::unique_ptr<NetworkAccess> m_network;

    // The callback owns a share of the Outcome, so it stays valid however late the callback fires.
    // This includes the case where start() has returned or the test has gone on without waiting.
    std::shared_ptr<Outcome> start(const QList<QImage>& images)
    {
        auto outcome = std::make_shared<Outcome>();
        uploadPhotos(*m_network, images, [outcome](bool allSucceeded, const QStringList& urls) {
            ++outcome->calls;
            outcome->allSucceeded = allSucceeded;
            outcome->urls = urls;
            outcome->onMainThread = QThread::currentThread() == qApp->thread();
        });
        return outcome;
    }

    Outcome upload(const QList<QImage>& images)
    {
        const std::shared_ptr<Outcome> outcome = start(images);
        // QTRY_COMPARE returns from the enclosing function on failure, which only works in a void
        // function. The immediately called lambda supplies one inside a function that returns
        // Outcome.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 20000); }();
        // A second completion, were there one, would follow soon after the first.
        QTest::qWait(50);
        return *outcome;
    }

    [[nodiscard]] QStringList stagedFiles() const
    {
        // Hidden files are listed too, so a staged body whose name starts with a dot still counts.
        return QDir(m_tempDir.path()).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tempDir.isValid());
        // Staged bodies go to the temporary directory: give them one of their own to inspect.
        qputenv("TMPDIR", QFile::encodeName(m_tempDir.path()));
        // Qt must now report this directory as its temporary path. Otherwise staged bodies would
        // land elsewhere, and the empty-directory checks would prove nothing.
        QCOMPARE(QDir::tempPath(), QDir(m_tempDir.path()).canonicalPath());
    }

    void init()
    {
        // A new responder and network for every test mean that request counts and handlers never
        // carry over between tests.
        m_responder = std::make_unique<TestResponder>();
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = m_responder->port();
        config.caFile = m_responder->caFile();
        m_network = std::make_unique<NetworkAccess>(config);
    }

    void cleanup()
    {
        // This runs before the network is torn down, so a body left behind by a finished upload
        // fails the test that left it.
        QVERIFY2(stagedFiles().isEmpty(), qPrintable(stagedFiles().join(u' ')));
        m_network.reset();
        m_responder.reset();
    }

    void sendsOneMultipartPartPerPhoto()
    {
        const QImage photo = testImage(Qt::darkCyan, {321, 203});
        qint64 stagedSizeAtRequest = -1;
        m_responder->setHandler([&](const TestResponder::Request&) {
            // The body was staged on disk before it was sent.
            const QStringList staged = stagedFiles();
            if (staged.size() == 1)
                stagedSizeAtRequest =
                    QFileInfo(QDir(m_tempDir.path()).filePath(staged.first())).size();
            return stored(QStringLiteral("a/b"));
        });

        const Outcome outcome = upload({photo});

        QCOMPARE(outcome.allSucceeded, true);
        QCOMPARE(outcome.urls, QStringList{QStringLiteral("http://files.test/a/b.jpg")});
        QCOMPARE(joinPhotoUrls(outcome.urls), QStringLiteral("http://files.test/a/b.jpg"));
        QVERIFY(outcome.onMainThread);
        QCOMPARE(m_responder->requests().size(), 1);
        const TestResponder::Request& request = m_responder->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/scfastdfs/fastdfs/upload/file/sample"));
        // The upload request must carry no cookie header.
        QVERIFY(!request.headers.contains("cookie"));

        const QRegularExpression contentType(
            QStringLiteral("^multipart/form-data; boundary=([0-9A-Za-z'()+_,./:=?-]{1,70})$"));
        const QRegularExpressionMatch match =
            contentType.match(QString::fromLatin1(request.headers.value("content-type")));
        QVERIFY2(match.hasMatch(), request.headers.value("content-type").constData());
        const QByteArray boundary = match.captured(1).toLatin1();

        const QByteArray expected =
            "--" + boundary
            + "\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n"
              "Content-Type: image/*\r\n"
              "\r\n"
            + jpegAtHalfQuality(photo) + "\r\n--" + boundary + "--\r\n";
        QCOMPARE(request.body.size(), expected.size());
        QVERIFY(request.body == expected);
        // The staged file is as large as the whole multipart body, not just the JPEG, so the
        // complete body was written to disk before it was sent.
        QCOMPARE(stagedSizeAtRequest, qint64(expected.size()));
    }

    void judgesEachReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("dropConnection");
        QTest::addColumn<QStringList>("urls");

        const QStringList none;
        // A reply counts as stored only when "success" is the boolean true and "httpUrl" is a
        // string. The status code plays no part, as the 500 row shows, and extra keys are ignored.
        QTest::newRow("stored") << 200 << QByteArray(R"({"success":true,"httpUrl":"a/b.jpg"})")
                                << false << QStringList{QStringLiteral("http://a/b.jpg")};
        QTest::newRow("stored, error status")
            << 500 << QByteArray(R"({"success":true,"httpUrl":"h:1/x.jpg","other":1})") << false
            << QStringList{QStringLiteral("http://h:1/x.jpg")};
        QTest::newRow("success false")
            << 200 << QByteArray(R"({"success":false,"httpUrl":"a/b.jpg"})") << false << none;
        QTest::newRow("success missing")
            << 200 << QByteArray(R"({"httpUrl":"a/b.jpg"})") << false << none;
        QTest::newRow("success as text")
            << 200 << QByteArray(R"({"success":"true","httpUrl":"a/b.jpg"})") << false << none;
        QTest::newRow("success as 1")
            << 200 << QByteArray(R"({"success":1,"httpUrl":"a/b.jpg"})") << false << none;
        QTest::newRow("httpUrl missing")
            << 200 << QByteArray(R"({"success":true})") << false << none;
        QTest::newRow("httpUrl a number")
            << 200 << QByteArray(R"({"success":true,"httpUrl":7})") << false << none;
        QTest::newRow("httpUrl null")
            << 200 << QByteArray(R"({"success":true,"httpUrl":null})") << false << none;
        QTest::newRow("not JSON") << 200 << QByteArray("<html><body>Bad Gateway</body></html>")
                                  << false << none;
        QTest::newRow("empty body") << 200 << QByteArray() << false << none;
        QTest::newRow("JSON array")
            << 200 << QByteArray(R"([{"success":true,"httpUrl":"a"}])") << false << none;
        QTest::newRow("JSON text") << 200 << QByteArray(R"("a/b.jpg")") << false << none;
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << none;
    }

    void judgesEachReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, dropConnection);
        QFETCH(QStringList, urls);
        // The fields are, in order: status, body, content type, whether to drop the connection,
        // and a delay of 0 ms.
        m_responder->respondWith({status, body, "application/json", dropConnection, 0});

        const Outcome outcome = upload({testImage(Qt::red)});

        // allSucceeded is true exactly when the row expects an address.
        QCOMPARE(outcome.allSucceeded, !urls.isEmpty());
        QCOMPARE(outcome.urls, urls);
        QVERIFY(outcome.onMainThread);
        // A dropped connection is not silently sent again.
        QCOMPARE(m_responder->requests().size(), 1);
    }

    void oneFailureFailsTheBatch_data()
    {
        QTest::addColumn<bool>("secondEncodable");
        QTest::newRow("the store refuses the second") << true;
        QTest::newRow("the second cannot be encoded") << false;
    }

    void oneFailureFailsTheBatch()
    {
        QFETCH(bool, secondEncodable);
        m_responder->setHandler([](const TestResponder::Request& request) {
            const QString colour = colourOf(request);
            if (colour == QLatin1String("green"))
                return TestResponder::Response{200, R"({"success":false,"httpUrl":"x"})"};
            return stored(colour);
        });

        // A null QImage cannot be encoded. In that row only the red and blue photos reach the
        // store, which is why two requests are expected instead of three.
        const QImage second = secondEncodable ? testImage(Qt::green) : QImage();
        const Outcome outcome = upload({testImage(Qt::red), second, testImage(Qt::blue)});

        QCOMPARE(outcome.allSucceeded, false);
        QStringList urls = outcome.urls;
        // The addresses come back in arrival order, which is not fixed, so they are sorted before
        // comparing.
        urls.sort();
        QCOMPARE(urls, (QStringList{QStringLiteral("http://files.test/blue.jpg"),
                                    QStringLiteral("http://files.test/red.jpg")}));
        // The others were neither held back nor cancelled.
        QCOMPARE(m_responder->requests().size(), secondEncodable ? 3 : 2);
    }

    void listsUrlsInArrivalOrder()
    {
        // The first photo's reply comes last, the last photo's first.
        m_responder->setHandler([](const TestResponder::Request& request) {
            const QString colour = colourOf(request);
            // Delays of 1200, 600 and 0 ms reverse the arrival order: blue answers first and red
            // last.
            const int delay = colour == QLatin1String("red")     ? 1200
                              : colour == QLatin1String("green") ? 600
                                                                 : 0;
            return stored(colour, delay);
        });

        const Outcome outcome =
            upload({testImage(Qt::red), testImage(Qt::green), testImage(Qt::blue)});

        QCOMPARE(outcome.allSucceeded, true);
        QCOMPARE(outcome.urls, (QStringList{QStringLiteral("http://files.test/blue.jpg"),
                                            QStringLiteral("http://files.test/green.jpg"),
                                            QStringLiteral("http://files.test/red.jpg")}));
        // joinPhotoUrls keeps the list's order and separates the addresses with four dashes.
        QCOMPARE(joinPhotoUrls(outcome.urls),
                 QStringLiteral("http://files.test/blue.jpg----http://files.test/green.jpg"
                                "----http://files.test/red.jpg"));
    }

    // Uploads run on a thread of the HTTP session: ending the session mid-batch must stop them,
    // report nothing and leave no staged body behind.
    void endingTheSessionMidBatchLeavesNoFiles()
    {
        m_responder->setHandler(
            [](const TestResponder::Request&) { return stored(QStringLiteral("late"), 10000); });
        // This uses start() rather than upload(), because the test must act while both replies are
        // still held back for ten seconds.
        const std::shared_ptr<Outcome> outcome = start({testImage(Qt::red), testImage(Qt::blue)});
        // Both requests must have reached the responder, so the two uploads are really in flight
        // when the session ends.
        QTRY_COMPARE_WITH_TIMEOUT(m_responder->requests().size(), 2, 20000);

        // Destroying NetworkAccess ends the session while both replies are outstanding.
        m_network.reset();
        // The short wait gives any stray completion or file removal a chance to happen before the
        // checks.
        QTest::qWait(50);
        QCOMPARE(outcome->calls, 0);
        QVERIFY2(stagedFiles().isEmpty(), qPrintable(stagedFiles().join(u' ')));
    }

    void emptyListCompletesWithoutTraffic()
    {
        // An empty list makes no request. The completion still arrives, but only later through the
        // event loop.
        const std::shared_ptr<Outcome> outcome = start({});
        // Never inside the call itself, so callers need not guard against re-entry.
        QCOMPARE(outcome->calls, 0);
        QTRY_COMPARE(outcome->calls, 1);
        QTest::qWait(50);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->allSucceeded, true);
        QCOMPARE(outcome->urls, QStringList());
        QVERIFY(outcome->onMainThread);
        QCOMPARE(m_responder->requests().size(), 0);
        // Joining no addresses gives an empty string.
        QCOMPARE(joinPhotoUrls(outcome->urls), QString());
    }
};

QTEST_MAIN(TestPhotoUpload)
#include "tst_photoupload.moc"
