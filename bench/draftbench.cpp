// Draft keeping on an on-site sheet of 50 items with 8 photos of 12 megapixels.
//
// 1. The longest main-thread stall while judging the 50 items quickly and adding the photos
//    with every change saved, against the same script with nothing saved (the reference run
//    in this process) and against one frame at 60 Hz.
// 2. Restoring such a draft: the time until the sheet holds it again, photos decoded, against
//    decoding the same photo files one after another on the main thread (a plain load).
//
//   veltrane_bench_drafts [--photos N] [--width W --height H] [--tap-ms T]

#include "capture/photolist.h"
#include "drafts/draftstore.h"
#include "drafts/formdraft.h"
#include "hazard/photoledger.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace veltrane;

namespace {

constexpr double frameMs = 1000.0 / 60.0;
constexpr int itemCount = 50;

QImage makePhoto(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QRandomGenerator random(seed);
    QLinearGradient light(0, 0, 0, size.height());
    light.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 90, 230));
    light.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 70));
    painter.fillRect(image.rect(), light);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(255)),
                                         int(random.bounded(255))));
        const int w = int(random.bounded(size.width() / 3)) + 10;
        const int h = int(random.bounded(size.height() / 3)) + 10;
        painter.drawRoundedRect(int(random.bounded(size.width())) - w / 2,
                                int(random.bounded(size.height())) - h / 2, w, h, 20, 20);
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(33)) - 16;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                           qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// The sheet's state as far as its draft is concerned.
struct Sheet
{
    QStringList judgements = QStringList(itemCount);
    PhotoList items;
    PhotoLedger ledger{items, QStringLiteral("items")};

    QJsonObject fields() const
    {
        QJsonArray rows;
        for (int i = 0; i < itemCount; ++i) {
            rows.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("item-%1").arg(i)},
                {QStringLiteral("isapprove"), judgements[i]},
                {QStringLiteral("distription"),
                 judgements[i] == QStringLiteral("1") ? QStringLiteral("检查项 %1 不合格").arg(i)
                                                      : QString()},
            });
        }
        return QJsonObject{{QStringLiteral("rows"), rows},
                           {QStringLiteral("allapprove"), QStringLiteral("1")}};
    }

    FormDraft::Screen hooks()
    {
        return FormDraft::Screen{
            [] { return true; },
            [this] { return fields(); },
            [this] { return ledger.draftPhotos(); },
            [this](const Draft& draft) {
                const QJsonArray rows = draft.fields.value(QStringLiteral("rows")).toArray();
                for (int i = 0; i < itemCount && i < rows.size(); ++i)
                    judgements[i] = rows[i].toObject().value(QStringLiteral("isapprove")).toString();
                ledger.restore(draft.photos);
            },
            [] {},
        };
    }
};

// Watches the event loop with a 1 ms timer; the longest gap beyond the tick is the stall.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_sinceTick.nsecsElapsed() / 1e6 - 1.0);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return qMax(m_longest, 0.0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Judges every item and adds the photos at a quick tap's pace; returns the longest stall.
double judgeAndAddPhotos(DraftStore* store, const QList<QImage>& photos, int tapMs)
{
    Sheet sheet;
    FormDraft draft(store, {QStringLiteral("u:bench"), DraftKey::onsite, QStringLiteral("K")},
                    sheet.hooks());
    QObject::connect(&sheet.ledger, &PhotoLedger::changed, &draft, &FormDraft::changed);
    QSignalSpy settled(&draft, &FormDraft::settled);
    draft.ready();
    settled.wait(10'000);

    StallMeter meter;
    meter.start();
    int photo = 0;
    for (int i = 0; i < itemCount; ++i) {
        sheet.judgements[i] = i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0");
        draft.changed();
        if (i % 6 == 5 && photo < photos.size())
            sheet.items.append(photos[photo++]);
        runFor(tapMs);
    }
    while (photo < photos.size()) {
        sheet.items.append(photos[photo++]);
        runFor(tapMs);
    }
    // Keep watching while the writer thread finishes the photos.
    if (store) {
        std::atomic<bool> done = false;
        std::thread flusher([store, &done] {
            store->flush();
            done = true;
        });
        while (!done)
            runFor(20);
        flusher.join();
    }
    return meter.stop();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("photos"), QStringLiteral("photos"), QStringLiteral("N"),
                      QStringLiteral("8")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("width"), QStringLiteral("W"),
                      QStringLiteral("4000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("height"), QStringLiteral("H"),
                      QStringLiteral("3000")});
    parser.addOption({QStringLiteral("tap-ms"), QStringLiteral("pause between taps"),
                      QStringLiteral("T"), QStringLiteral("40")});
    parser.process(app);
    const int count = parser.value(QStringLiteral("photos")).toInt();
    const QSize size(parser.value(QStringLiteral("width")).toInt(),
                     parser.value(QStringLiteral("height")).toInt());
    const int tapMs = parser.value(QStringLiteral("tap-ms")).toInt();

    std::printf("making %d photos of %dx%d...\n", count, size.width(), size.height());
    QList<QImage> photos;
    for (int i = 0; i < count; ++i)
        photos.append(makePhoto(size, quint32(i + 1)));

    QTemporaryDir dir;
    const double reference = judgeAndAddPhotos(nullptr, photos, tapMs);
    double withDrafts = 0;
    {
        DraftStore store(dir.path());
        withDrafts = judgeAndAddPhotos(&store, photos, tapMs);
    }

    // What the machine alone costs the event loop over a second, for the restore's stall.
    double idleStall = 0;
    {
        StallMeter meter;
        meter.start();
        runFor(1000);
        idleStall = meter.stop();
    }

    // Restore, in a store opened afresh as after a restart.
    double restoreMs = 0;
    double restoreStall = 0;
    {
        DraftStore store(dir.path());
        Sheet sheet;
        FormDraft draft(&store, {QStringLiteral("u:bench"), DraftKey::onsite, QStringLiteral("K")},
                        sheet.hooks());
        QSignalSpy restored(&draft, &FormDraft::restored);
        StallMeter meter;
        QElapsedTimer clock;
        meter.start();
        clock.start();
        draft.ready();
        restored.wait(120'000);
        restoreMs = clock.nsecsElapsed() / 1e6;
        restoreStall = meter.stop();
        if (sheet.items.count() != count)
            std::printf("restore brought back %d of %d photos!\n", sheet.items.count(), count);
        draft.discardRestored();
        store.flush();
    }
    // The plain load: the same pictures, as files of the same quality, decoded one after
    // another.
    double plainMs = 0;
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("plain-%1.jpg").arg(i));
            photos[i].save(path, "jpeg", 95);
            files << path;
        }
        QElapsedTimer clock;
        clock.start();
        for (const QString& file : std::as_const(files))
            QImageReader(file).read();
        plainMs = clock.nsecsElapsed() / 1e6;
    }

    std::printf("\nlongest main-thread stall, judging %d items and adding %d photos:\n", itemCount,
                count);
    std::printf("  drafts kept      %7.1f ms = %.2f frames of %.1f ms\n", withDrafts,
                withDrafts / frameMs, frameMs);
    std::printf("  nothing kept     %7.1f ms (reference run), ratio %.2f\n", reference,
                reference > 0 ? withDrafts / reference : 0.0);
    std::printf("restoring %d items and %d photos:\n", itemCount, count);
    std::printf("  time to content  %7.1f ms = %.2f x a plain load of the photos (%.1f ms)\n",
                restoreMs, restoreMs / plainMs, plainMs);
    std::printf("  longest stall    %7.1f ms = %.2f frames; idle for a second: %.1f ms\n",
                restoreStall, restoreStall / frameMs, idleStall);
    return 0;
}
