/*
 * Tests PhotoSubmission, which uploads the missing photos of several PhotoLists to a TestResponder
 * and reports on one shared UploadProgress. It also tests the helpers photosToUpload and
 * photoTextInOrder. The main test makes three attempts on the same lists. In the first, the second
 * photo's connection is dropped. The retry sends only that photo, with the bar resuming at two
 * thirds. The third attempt sends nothing. Each attempt's result is written by the completion
 * callback into an Attempt, and the test spins the event loop until that is set.
 */
#include "capture/photolist.h"
#include "photos/photosubmission.h"
#include "photos/uploadprogress.h"
#include "service/networkaccess.h"
#include "testresponder.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace veltrane;

namespace {

QImage photo(const QColor& colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Which of the test colours the request's single part shows.
QString colourOf(const TestResponder::Request& request)
{
    // The JPEG lies between the part's blank header line (+4 skips the "\r\n\r\n") and the closing
    // boundary line. This assumes the body holds exactly one part.
    const qsizetype start = request.body.indexOf("\r\n\r\n") + 4;
    const qsizetype end = request.body.lastIndexOf("\r\n--");
    const QImage image = QImage::fromData(request.body.mid(start, end - start), "JPEG");
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // The centre pixel tells the three test colours apart: a high red channel means red, a high
    // green channel means Qt::green, and anything else is taken as blue. Thresholds rather than
    // exact values absorb the JPEG loss.
    if (centre.red() > 128)
        return QStringLiteral("red");
    if (centre.green() > 100)
        return QStringLiteral("green");
    return QStringLiteral("blue");
}

// The completion callback fills this in. It is reached through a shared_ptr, so the callback can
// write to it whenever it fires without touching a finished stack frame.
struct Attempt
{
    bool done = false;
    bool allStored = false;
    FailureCause cause;
};

} // namespace

class TestPhotoSubmission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QList<int>>("toUpload");
        QTest::addColumn<QString>("text"); // "?" while photos are missing

        QTest::newRow("none") << QStringList{} << QList<int>{} << "";
        // Stored addresses are joined with four dashes, in list order.
        QTest::newRow("all stored") << QStringList{"u1", "u2"} << QList<int>{} << "u1----u2";
        QTest::newRow("the middle one missing")
            << QStringList{"u1", "", "u3"} << QList<int>{1} << "?";
        QTest::newRow("all missing") << QStringList{"", ""} << QList<int>{0, 1} << "?";
    }
    void plan()
    {
        QFETCH(QStringList, urls);
        QFETCH(QList<int>, toUpload);
        QFETCH(QString, text);
        // photosToUpload gives the indexes of the empty addresses. photoTextInOrder gives no value
        // while any address is empty, and value_or turns that into "?".
        QCOMPARE(photosToUpload(urls), toUpload);
        QCOMPARE(photoTextInOrder(urls).value_or(QStringLiteral("?")), text);
    }

    // Three photos, the second one's upload fails: the retry sends that one alone, and the
    // text lists the photos in their own order whatever order the store answered in.
    void retrySendsOnlyWhatFailed()
    {
        TestResponder responder;
        bool secondFails = true;
        responder.setHandler([&](const TestResponder::Request& request) {
            const QString colour = colourOf(request);
            TestResponder::Response response;
            if (colour == QStringLiteral("green") && secondFails) {
                // Dropping the connection makes the green upload fail. The first run expects this
                // to surface as the cause text checked below.
                response.dropConnection = true;
                return response;
            }
            response.body =
                R"({"success":true,"httpUrl":"files.test/)" + colour.toUtf8() + R"(.jpg"})";
            // The first photo's answer comes last.
            response.delayMs = colour == QStringLiteral("red") ? 300 : 0;
            return response;
        });
        Configuration config;
        config.serviceHost = QStringLiteral("localhost");
        config.servicePort = responder.port();
        config.caFile = responder.caFile();
        NetworkAccess network(config);

        // A screen with two lists, as the on-site sheet has: the place, then the items.
        PhotoList place;
        PhotoList items;
        place.append(photo(Qt::red));
        items.append(photo(Qt::green));
        items.append(photo(Qt::blue));
        // progress() belongs to the submission, which is reused for every run, so the bar carries
        // over from one attempt to the next.
        PhotoSubmission submission(network);
        UploadProgress& progress = *submission.progress();
        QList<double> fractions;
        // Each change records the current fraction, so the test can check that the bar never moves
        // back within a run.
        connect(&progress, &UploadProgress::changed, this,
                [&] { fractions.append(progress.fraction()); });
        QSignalSpy completed(&progress, &UploadProgress::completed);

        auto run = [&] {
            fractions.clear();
            // Each run gets a fresh Attempt, so a stale completion from an earlier run cannot mark
            // this one done.
            auto attempt = std::make_shared<Attempt>();
            submission.start({&place, &items},
                             [attempt](bool allStored, const FailureCause& cause) {
                                 attempt->done = true;
                                 attempt->allStored = allStored;
                                 attempt->cause = cause;
                             });
            // qWaitFor spins the event loop so that the responder and the network replies can make
            // progress; 20 seconds is generous for three small uploads.
            if (!QTest::qWaitFor([&] { return attempt->done; }, 20'000))
                qFatal("the upload never finished");
            return *attempt;
        };

        const Attempt first = run();
        // The bar only rises, even though the red reply arrives last.
        QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
        QVERIFY(!first.allStored);
        QCOMPARE(first.cause.text(), QStringLiteral("连接超时"));
        // All three photos were sent: one failure does not cancel the others.
        QCOMPARE(responder.requests().size(), 3);
        QCOMPARE(place.urls(), QStringList{"http://files.test/red.jpg"});
        QCOMPARE(items.urls(), (QStringList{"", "http://files.test/blue.jpg"}));
        // With one photo failed, no completion is signalled, and the count text stops at 2/3.
        QCOMPARE(completed.size(), 0);
        QCOMPARE(progress.text(), QStringLiteral("正在上传照片 2/3"));

        secondFails = false;
        const Attempt second = run();
        QVERIFY(second.allStored);
        // Exactly one more request is made, carrying the green photo.
        QCOMPARE(responder.requests().size(), 4);
        QCOMPARE(colourOf(responder.requests().last()), QStringLiteral("green"));
        QCOMPARE(photoTextInOrder(place.urls()), QStringLiteral("http://files.test/red.jpg"));
        QCOMPARE(photoTextInOrder(items.urls()),
                 QStringLiteral("http://files.test/green.jpg----http://files.test/blue.jpg"));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(progress.text(), QStringLiteral("正在上传照片 3/3"));
        // The fractions are cleared at the start of each run, so this checks that the retry's bar
        // reaches 1.0 exactly once.
        QCOMPARE(fractions.count(1.0), 1);
        // One bar over both lists: the retry's starts at the two photos kept.
        QCOMPARE(fractions.first(), 2.0 / 3);
        QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));

        // Nothing left to send: no request at all.
        const Attempt third = run();
        QVERIFY(third.allStored);
        // The count stays at four, so the third attempt made no request.
        QCOMPARE(responder.requests().size(), 4);
    }
};

QTEST_MAIN(TestPhotoSubmission)
#include "tst_photosubmission.moc"
