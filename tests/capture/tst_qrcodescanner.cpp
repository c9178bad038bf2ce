/*
 * Tests QRCodeScannerViewModel's decoding through every input it takes: frames set on a
 * QVideoSink, frames submitted directly in YUYV, BGRA or NV12, image files and in-memory images.
 * Each picture is a QR code made by zxing-cpp's encoder, drawn small on a larger gradient photo,
 * then turned into the wanted frame format by frameOf. Decoding ends after the call returns, so
 * the tests wait up to 10 seconds for didFindCode and then compare the haptics double's
 * vibrations, one per report. Pictures without a readable text code set noCodeInImage when given
 * as images and give no report when given as frames.
 */
#include "capture/qrcodescannerviewmodel.h"
#include "capturedoubles.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>

using namespace veltrane;

namespace {

// A QR code of `text` as a grey picture, drawn by zxing-cpp's own encoder.
QImage qrImage(const std::wstring& text, ZXing::CharacterSet encoding = ZXing::CharacterSet::UTF8)
{
    // The margin of 4 modules is the quiet zone; 360 by 360 is the size asked for, and the image
    // takes whatever size the matrix has.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(encoding)
                                        .setMargin(4)
                                        .encode(text, 360, 360);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

// The code photographed: small, off-centre, on a textured colour background.
QImage inPhoto(const QImage& code)
{
    QImage photo(1280, 720, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient background(0, 0, 1280, 720);
    background.setColorAt(0, QColor(150, 120, 90));
    background.setColorAt(1, QColor(60, 80, 70));
    painter.fillRect(photo.rect(), background);
    // Scaled into a 300 by 300 square right of centre, so the decoder must find it inside a 1280
    // by 720 frame.
    painter.drawImage(QRect(700, 200, 300, 300), code);
    return photo;
}

QVideoFrame frameOf(const QImage& picture, QVideoFrameFormat::PixelFormat format)
{
    // The format fixes the frame's planes and strides; rows are written at bytesPerLine steps
    // because a plane's rows may be longer than the pixel data.
    QVideoFrame frame(QVideoFrameFormat(picture.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    if (format == QVideoFrameFormat::Format_BGRA8888) {
        // Byte order B, G, R, A: what ARGB32 words look like in little-endian memory.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), argb.constScanLine(y),
                        std::size_t(argb.width()) * 4);
    } else {
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            uchar* luma = frame.bits(0) + y * frame.bytesPerLine(0);
            // YUYV packs two bytes per pixel, luma then a chroma byte; 128 is neutral chroma, so
            // the frame stays grey.
            if (format == QVideoFrameFormat::Format_YUYV) {
                for (int x = 0; x < grey.width(); ++x) {
                    luma[2 * x] = grey.constScanLine(y)[x];
                    luma[2 * x + 1] = 128;
                }
            } else {
                std::memcpy(luma, grey.constScanLine(y), std::size_t(grey.width()));
            }
        }
        // NV12 keeps luma in plane 0 and interleaved chroma in plane 1; filling the whole second
        // plane with 128 leaves no colour.
        if (format == QVideoFrameFormat::Format_NV12)
            std::memset(frame.bits(1), 128, std::size_t(frame.mappedBytes(1)));
    }
    frame.unmap();
    return frame;
}

// Three texts the scanner must report as text: JSON with a non-ASCII value, a URL, and Chinese
// with full-width brackets.
const std::wstring keyText = LR"({"key":"7D3F0A19C2E64B8F","place":"2号井口"})";
const std::wstring urlText = L"https://notice.example.com/announce?place=A-17&lang=zh";
const std::wstring chineseText = L"一号矿井 通风设施检查点（东翼）";
// Text with a tab and a unit separator, which zxing reports as binary content.
const std::wstring controlText = L"A-17\t2号井口\x1f";

} // namespace

class TestQRCodeScanner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void findsTheCodeThroughEveryFrameSource_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");

        // 4 texts times 5 sources make 20 rows, named like "URL via frame BGRA".
        const QList<std::pair<const char*, std::wstring>> texts{
            {"key JSON", keyText},
            {"URL", urlText},
            {"Chinese", chineseText},
            {"control characters", controlText}};
        const QStringList sources{QStringLiteral("video sink NV12"), QStringLiteral("frame YUYV"),
                                  QStringLiteral("frame BGRA"), QStringLiteral("image file"),
                                  QStringLiteral("image")};
        for (const auto& [name, text] : texts) {
            for (const QString& source : sources)
                QTest::addRow("%s via %s", name, qPrintable(source))
                    << QString::fromStdWString(text) << source;
        }
    }

    void findsTheCodeThroughEveryFrameSource()
    {
        QFETCH(QString, text);
        QFETCH(QString, source);
        CaptureDoubles doubles;
        QRCodeScannerViewModel scanner(doubles.services());
        QSignalSpy found(&scanner, &QRCodeScannerViewModel::didFindCode);
        const QImage picture = inPhoto(qrImage(text.toStdWString()));

        QVideoSink sink;
        // Only this source goes through setVideoSink; the scanner gets the frame set on the sink.
        if (source == QLatin1String("video sink NV12")) {
            scanner.setVideoSink(&sink);
            sink.setVideoFrame(frameOf(picture, QVideoFrameFormat::Format_NV12));
        } else if (source == QLatin1String("frame YUYV")) {
            scanner.submitFrame(frameOf(picture, QVideoFrameFormat::Format_YUYV));
        } else if (source == QLatin1String("frame BGRA")) {
            scanner.submitFrame(frameOf(picture, QVideoFrameFormat::Format_BGRA8888));
        } else if (source == QLatin1String("image file")) {
            const QString file = m_dir.filePath(QStringLiteral("code.png"));
            QVERIFY(picture.save(file));
            scanner.scanImageFile(QUrl::fromLocalFile(file));
        } else {
            scanner.submitImage(picture);
        }

        // Exactly one report with the encoded text, one vibration, and noCodeInImage left false.
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QCOMPARE(found.first().first().toString(), text);
        QCOMPARE(doubles.haptics->vibrations, 1);
        QVERIFY(!scanner.noCodeInImage());
    }

    void reportsNothingWithoutAReadableCode_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<bool>("asFrame");
        // fill paints over the whole photo, gradient included, leaving a plain light grey picture.
        QImage plain = inPhoto(QImage(300, 300, QImage::Format_Grayscale8));
        plain.fill(Qt::lightGray);
        // 48 code units from (i*37+11) % 256, e.g. 11, 48, 85 for i = 0, 1, 2, encoded as BINARY
        // so the code holds bytes rather than text.
        std::wstring bytes;
        for (int i = 0; i < 48; ++i)
            bytes.push_back(wchar_t((i * 37 + 11) % 256));
        const QImage binary = inPhoto(qrImage(bytes, ZXing::CharacterSet::BINARY));
        // Binary content counts as no readable code, the same as a picture with no code at all.
        QTest::newRow("no code, image") << plain << false;
        QTest::newRow("no code, frame") << plain << true;
        QTest::newRow("binary content, image") << binary << false;
        QTest::newRow("binary content, frame") << binary << true;
    }

    void reportsNothingWithoutAReadableCode()
    {
        QFETCH(QImage, picture);
        QFETCH(bool, asFrame);
        CaptureDoubles doubles;
        QRCodeScannerViewModel scanner(doubles.services());
        QSignalSpy found(&scanner, &QRCodeScannerViewModel::didFindCode);

        if (!asFrame) {
            scanner.submitImage(picture);
            QTRY_VERIFY_WITH_TIMEOUT(scanner.noCodeInImage(), 10000);
            QCOMPARE(found.size(), 0);
            QCOMPARE(doubles.haptics->vibrations, 0);
            return;
        }
        // A frame says nothing when it has nothing to say, so follow it with frames that hold a
        // code: the camera's frames are taken one at a time, so the first report comes after the
        // frame under test was done, and every report must be the later code's.
        scanner.submitFrame(frameOf(picture, QVideoFrameFormat::Format_NV12));
        const QVideoFrame withCode =
            frameOf(inPhoto(qrImage(urlText)), QVideoFrameFormat::Format_NV12);
        // The comma expression submits another code frame on every poll and then tests for a
        // report, until one arrives or 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT((scanner.submitFrame(withCode), !found.isEmpty()), 10000);
        // Every report, however many came, must carry the URL text, each with its own vibration.
        for (const QList<QVariant>& report : std::as_const(found))
            QCOMPARE(report.first().toString(), QString::fromStdWString(urlText));
        QCOMPARE(doubles.haptics->vibrations, found.size());
    }

    void dropsFramesWhileDecodingAndKeepsReporting()
    {
        CaptureDoubles doubles;
        QRCodeScannerViewModel scanner(doubles.services());
        QSignalSpy found(&scanner, &QRCodeScannerViewModel::didFindCode);
        const QVideoFrame frame =
            frameOf(inPhoto(qrImage(urlText)), QVideoFrameFormat::Format_NV12);

        // A burst: only the first frame is decoded, the rest arrive while it is.
        for (int i = 0; i < 5; ++i)
            scanner.submitFrame(frame);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        // Half a second more brings no second report from the burst.
        QTest::qWait(500);
        QCOMPARE(found.size(), 1);

        // The code held in front of the camera goes on being reported, each with a vibration.
        scanner.submitFrame(frame);
        // The same code is reported again, with its own vibration: repeats are not held back.
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 10000);
        QCOMPARE(doubles.haptics->vibrations, 2);
    }

    void anUnreadableFileReportsNothing()
    {
        CaptureDoubles doubles;
        QRCodeScannerViewModel scanner(doubles.services());
        QSignalSpy found(&scanner, &QRCodeScannerViewModel::didFindCode);

        // A file that does not exist ends decoding with noCodeInImage set and no report or
        // vibration.
        scanner.scanImageFile(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.png"))));
        QTRY_VERIFY(scanner.noCodeInImage());
        QTRY_VERIFY(!scanner.decodingImage());
        QCOMPARE(found.size(), 0);
        QCOMPARE(doubles.haptics->vibrations, 0);
    }
};

QTEST_GUILESS_MAIN(TestQRCodeScanner)
#include "tst_qrcodescanner.moc"
