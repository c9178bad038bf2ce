/*
 * Checks that encodeJpeg at quality 50 produces exactly the bytes that jpegAtHalfQuality gives for
 * the same image, and that a null image yields an empty result with an error message. The data
 * table covers pixel formats, tiny and odd sizes, colour spaces, resolutions and text metadata.
 * Each row is derived from the image that picture() draws, by converting or annotating it before
 * the byte-for-byte comparison.
 */
#include "expectedjpeg.h"
#include "photos/jpegencoder.h"

#include <QColorSpace>
#include <QPainter>
#include <QTest>

using namespace veltrane;

namespace {

// Gradients, hard edges and fine detail, so every stage of the encoder has work to do.
QImage picture(QSize size = {321, 203})
{
    // The image starts fully transparent, and the gradient below covers only the left three
    // quarters. The right quarter keeps alpha zero except where the ring and the dots land.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 140, 160, 255));
    // The end colour has alpha 120, so much of the gradient is translucent and the premultiplied
    // and straight-alpha rows hold different pixel data.
    gradient.setColorAt(1, QColor(230, 60, 30, 120));
    painter.fillRect(image.rect().adjusted(0, 0, -size.width() / 4, 0), gradient);
    painter.setPen(QPen(Qt::yellow, 3));
    painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    painter.end();
    // Every third row gets a dot at every fifth pixel, starting at (y * 7) % 5: y = 3 starts at x
    // = 1, and y = 6 starts at x = 2. The taking of each channel modulo 256 keeps every value in
    // range for any size.
    for (int y = 0; y < size.height(); y += 3) {
        for (int x = (y * 7) % 5; x < size.width(); x += 5)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x * y) % 256, 255));
    }
    return image;
}

} // namespace

class TestJpegEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever the image's format and metadata, the photo goes out as Qt's writer encodes it.
    void encodesAsQtsWriter_data()
    {
        QTest::addColumn<QImage>("image");
        const QImage base = picture();
        QTest::newRow("RGB32") << base.convertToFormat(QImage::Format_RGB32);
        QTest::newRow("ARGB32, partly transparent") << base;
        QTest::newRow("ARGB32 premultiplied")
            << base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("RGB888") << base.convertToFormat(QImage::Format_RGB888);
        QTest::newRow("RGBX8888") << base.convertToFormat(QImage::Format_RGBX8888);
        QTest::newRow("RGBA8888") << base.convertToFormat(QImage::Format_RGBA8888);
        QTest::newRow("RGB16") << base.convertToFormat(QImage::Format_RGB16);
        QTest::newRow("indexed colours") << base.convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("grayscale") << base.convertToFormat(QImage::Format_Grayscale8);
        // The 1x1 and 17x9 images have sides that are not whole multiples of the 8-pixel JPEG
        // block, so the edge blocks must be padded.
        QTest::newRow("one pixel") << picture({1, 1}).convertToFormat(QImage::Format_RGB32);
        QTest::newRow("odd size") << picture({17, 9}).convertToFormat(QImage::Format_RGB32);

        QImage srgb = base.convertToFormat(QImage::Format_RGB32);
        srgb.setColorSpace(QColorSpace::SRgb);
        QTest::newRow("sRGB profile") << srgb;
        QImage displayP3 = srgb;
        displayP3.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("Display P3 profile") << displayP3;

        QImage perInch = base.convertToFormat(QImage::Format_RGB32);
        perInch.setDotsPerMeterX(11811); // 300 dpi
        perInch.setDotsPerMeterY(5906); // 150 dpi
        QTest::newRow("300 by 150 dpi") << perInch;
        QImage perCm = perInch;
        // 4000 dots per metre is a whole 40 per centimetre but not a whole number per inch (about
        // 101.6).
        perCm.setDotsPerMeterX(4000);
        perCm.setDotsPerMeterY(4000);
        QTest::newRow("40 dots per cm") << perCm;

        QImage described = base.convertToFormat(QImage::Format_RGB32);
        described.setText(QStringLiteral("Description"), QStringLiteral("site photo"));
        QTest::newRow("with text") << described;
    }

    void encodesAsQtsWriter()
    {
        QFETCH(QImage, image);
        QString error;
        const QByteArray jpeg = encodeJpeg(image, 50, &error);
        QVERIFY2(!jpeg.isEmpty(), qPrintable(error));
        const QByteArray expected = jpegAtHalfQuality(image);
        // The sizes are compared first so that a mismatch reports two lengths; the equality check
        // then avoids printing large byte arrays.
        QCOMPARE(jpeg.size(), expected.size());
        QVERIFY(jpeg == expected);
    }

    void nullImageFails()
    {
        QString error;
        // A null image must give an empty array and also fill in the error text.
        QVERIFY(encodeJpeg(QImage(), 50, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestJpegEncoder)
#include "tst_jpegencoder.moc"
