/*
 * Drives UploadProgress with scripted events and checks its bar and its text. start() sets the
 * total and the number already stored, sent() reports one photo's bytes, and finished() marks one
 * photo as stored or failed. Each data row writes its events in a short code that the loop parses.
 * Every changed fraction is recorded to prove that the bar never falls. The completed signal is
 * counted, and it must fire once, and only when every photo is stored.
 */
#include "photos/uploadprogress.h"

#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

class TestUploadProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Events: "s<photo>:<sent>/<total>" (bytes sent), "f<photo>+" (stored), "f<photo>-" (failed).
    void barNeverGoesBackAndEndsOncePerBatch_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("alreadyStored");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("completions");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<double>("finalBar");

        // This row mixes in awkward reports: a total of -1, a closing 0/0, and photo 1 finishing
        // twice. None of these may move the bar back or complete the batch a second time.
        QTest::newRow("all stored, sizes learnt late, Qt's closing (0, 0)")
            << 3 << 0 << QStringList{"s0:500/1000", "s1:0/-1",      "s1:200/800",   "s0:1000/1000",
                                     "s0:0/0",      "f0+",          "s2:1200/1200", "s1:800/800",
                                     "f2+",         "s2:1200/1200", "f1+",          "s1:800/800",
                                     "f1+"}
            << 1 << "正在上传照片 3/3" << 1.0;
        QTest::newRow("a small photo finishes before a big one's size is known")
            << 2 << 0 << QStringList{"s0:10/10", "f0+", "s1:5000/100000", "s1:100000/100000", "f1+"}
            << 1 << "正在上传照片 2/2" << 1.0;
        // With one photo failed, the bar must stay below 1; this row expects it to end at 0.99.
        QTest::newRow("one fails: the end is never reached")
            << 3 << 0
            << QStringList{"s0:1000/1000", "s1:1000/1000", "s2:1000/1000", "f0+", "f1-", "f2+"} << 0
            << "正在上传照片 2/3" << 0.99;
        QTest::newRow("retry sends only what is missing")
            << 8 << 5 << QStringList{"s5:100/400", "s6:400/400", "f6+", "s5:400/400",
                                     "f5+",        "s7:50/50",   "f7+"}
            << 1 << "正在上传照片 8/8" << 1.0;
        // With everything already stored, start() alone must complete the batch.
        QTest::newRow("nothing left to send")
            << 3 << 3 << QStringList{} << 1 << "正在上传照片 3/3" << 1.0;
        // The bar counts photos, as the text does: a big one half sent is half a photo.
        QTest::newRow("each photo weighs the same")
            << 4 << 1 << QStringList{"s1:10/10", "f1+", "s2:50000/100000", "s3:0/-1"} << 0
            << "正在上传照片 2/4" << 0.625;
        // One of two photos is stored with no byte report at all, so the count alone moves the bar
        // to 0.5.
        QTest::newRow("stored without any news of its bytes")
            << 2 << 0 << QStringList{"f1+"} << 0 << "正在上传照片 1/2" << 0.5;
    }
    void barNeverGoesBackAndEndsOncePerBatch()
    {
        QFETCH(int, total);
        QFETCH(int, alreadyStored);
        QFETCH(QStringList, events);
        QFETCH(int, completions);
        QFETCH(QString, finalText);
        QFETCH(double, finalBar);

        UploadProgress progress;
        QList<double> seen;
        connect(&progress, &UploadProgress::changed, this,
                [&] { seen.append(progress.fraction()); });
        QSignalSpy completed(&progress, &UploadProgress::completed);

        progress.start(total, alreadyStored);
        QCOMPARE(progress.text(),
                 QStringLiteral("正在上传照片 %1/%2").arg(alreadyStored).arg(total));
        // A retry's bar starts where its count does.
        QCOMPARE(progress.fraction(), alreadyStored == total ? 1.0 : double(alreadyStored) / total);
        for (const QString& event : events) {
            // The photo index is the digits between the leading letter and the first ':', '+' or
            // '-'. For example, "s12:5/10" gives 12 and "f1-" gives 1; the '-' in "s1:0/-1" comes
            // after the ':' and is never reached.
            const int photo = event.mid(1, event.indexOf(QRegularExpression("[:+-]")) - 1).toInt();
            if (event.startsWith(u'f')) {
                progress.finished(photo, event.endsWith(u'+'));
            } else {
                // The two numbers after ':' are bytes sent and total bytes, and the total may be
                // -1 or 0.
                const QStringList bytes = event.mid(event.indexOf(u':') + 1).split(u'/');
                progress.sent(photo, bytes[0].toLongLong(), bytes[1].toLongLong());
            }
        }

        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] >= seen[i - 1], qPrintable(QStringLiteral("step %1").arg(i)));
        QCOMPARE(completed.size(), completions);
        QCOMPARE(seen.count(1.0), completions);
        // The bar stands at exactly 1.0 only in the rows that complete.
        QCOMPARE(progress.fraction() == 1.0, completions == 1);
        QCOMPARE(progress.text(), finalText);
        QCOMPARE(progress.fraction(), finalBar);
        // The tracker stays active after completing, and only stop() ends it.
        QVERIFY(progress.isActive());
        progress.stop();
        QVERIFY(!progress.isActive());
    }
};

QTEST_GUILESS_MAIN(TestUploadProgress)
#include "tst_uploadprogress.moc"
