// Draft keeping on the on-site sheet with 50 items and 8 photos of 12 megapixels, the sheet's
// items served by an in-process HTTPS peer.
//
// 1. The longest main-thread stall while judging the 50 items quickly and adding the photos
//    with every change kept, against the same script with nothing kept (the reference run in
//    this process) and against one frame at 60 Hz.
// 2. Reopening the sheet over such a draft: the time until it holds everything again, photos
//    decoded, against opening it with no draft (a plain load of the same sheet).
//
//   veltrane_bench_drafts [--photos N] [--width W --height H] [--tap-ms T]

#include "benchsupport.h"
#include "capture/photolist.h"
#include "drafts/draftstore.h"
#include "drafts/formdraft.h"
#include "fakes.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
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

// The on-site sheet in front of an in-test service that serves 50 check items.
struct Rig
{
    TestSession session;
    TestResponder responder;
    FakeDeviceInfo device;
    NetworkAccess network;
    ServiceClient client;

    Rig()
        : network([this] {
            Configuration config;
            config.servicePort = responder.port();
            config.caFile = responder.caFile();
            return config;
        }())
        , client(network, device)
    {
        QJsonArray items;
        for (int i = 0; i < itemCount; ++i) {
            items.append(QJsonObject{
                {QStringLiteral("id"), QString::number(i + 1)},
                {QStringLiteral("projectitem"), QStringLiteral("检查项 %1").arg(i + 1)}});
        }
        const QByteArray reply =
            QJsonDocument(QJsonObject{{QStringLiteral("code"), 1},
                                      {QStringLiteral("key"), QStringLiteral("K")},
                                      {QStringLiteral("checkitems"), items}})
                .toJson(QJsonDocument::Compact);
        responder.respondWith({200, reply});
    }

    std::unique_ptr<DetailedOnspectionListViewModel> open(DraftStore* store, const QImage& place)
    {
        return std::make_unique<DetailedOnspectionListViewModel>(client, QStringLiteral("K"),
                                                                 QList<QImage>{place}, false, store,
                                                                 QStringLiteral("u:bench"));
    }
};

// The longest gap between the 1 ms timer's ticks, less the tick itself, is the stall.
class StallMeter
{
public:
    void start() { m_sampler.start(); }
    double stop() { return std::max(m_sampler.stop() - 1.0, 0.0); }

private:
    bench::StallSampler m_sampler;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the sheet and waits until its items, and its draft if any, are on it; the time it took.
// With a draft, `contentMs` is when its judgements were back, before its photos.
double openSheet(DetailedOnspectionListViewModel& sheet, double* contentMs = nullptr)
{
    QSignalSpy settled(sheet.formDraft(), &FormDraft::settled);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(sheet.formDraft(), &FormDraft::restored, [&] {
        if (contentMs)
            *contentMs = clock.nsecsElapsed() / 1e6;
    });
    sheet.appeared();
    settled.wait(120'000);
    return clock.nsecsElapsed() / 1e6;
}

// Judges every item and adds the photos at a quick tap's pace; returns the longest stall.
double judgeAndAddPhotos(Rig& rig, DraftStore* store, const QList<QImage>& photos, int tapMs)
{
    const auto sheet = rig.open(store, photos.value(0));
    openSheet(*sheet);

    StallMeter meter;
    meter.start();
    int photo = 0;
    for (int i = 0; i < itemCount; ++i) {
        sheet->judge(i, i % 3 != 0);
        if (i % 6 == 5 && photo < photos.size())
            sheet->selectedImages()->append(photos[photo++]);
        runFor(tapMs);
    }
    while (photo < photos.size()) {
        sheet->selectedImages()->append(photos[photo++]);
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
    Rig rig;
    const double reference = judgeAndAddPhotos(rig, nullptr, photos, tapMs);
    double withDrafts = 0;
    {
        DraftStore store(dir.path());
        withDrafts = judgeAndAddPhotos(rig, &store, photos, tapMs);
    }

    // What the machine alone costs the event loop over a second, for the reopening's stall.
    double idleStall = 0;
    {
        StallMeter meter;
        meter.start();
        runFor(1000);
        idleStall = meter.stop();
    }

    // Reopening over the draft, in a store opened afresh as after a restart, against opening
    // the same sheet with nothing kept.
    double plainMs = 0;
    {
        const auto sheet = rig.open(nullptr, photos.value(0));
        plainMs = openSheet(*sheet);
    }
    double restoreMs = 0;
    double contentMs = 0;
    double restoreStall = 0;
    {
        DraftStore store(dir.path());
        const auto sheet = rig.open(&store, photos.value(0));
        StallMeter meter;
        meter.start();
        restoreMs = openSheet(*sheet, &contentMs);
        restoreStall = meter.stop();
        if (sheet->selectedImages()->count() != count || !sheet->formDraft()->showRestoredNotice())
            std::printf("the sheet came back with %d of %d photos!\n",
                        sheet->selectedImages()->count(), count);
        sheet->formDraft()->discardRestored();
        store.flush();
    }

    std::printf("\nlongest main-thread stall, judging %d items and adding %d photos:\n", itemCount,
                count);
    std::printf("  drafts kept      %7.1f ms = %.2f frames of %.1f ms\n", withDrafts,
                withDrafts / frameMs, frameMs);
    std::printf("  nothing kept     %7.1f ms (reference run), ratio %.2f\n", reference,
                reference > 0 ? withDrafts / reference : 0.0);
    std::printf("reopening the sheet over a draft of %d items and %d photos:\n", itemCount, count);
    std::printf("  judgements back  %7.1f ms = %.2f x opening it with nothing kept (%.1f ms)\n",
                contentMs, contentMs / plainMs, plainMs);
    std::printf("  photos back too  %7.1f ms = %.2f x opening it with nothing kept\n", restoreMs,
                restoreMs / plainMs);
    std::printf("  longest stall    %7.1f ms = %.2f frames; idle for a second: %.1f ms\n",
                restoreStall, restoreStall / frameMs, idleStall);
    return 0;
}
