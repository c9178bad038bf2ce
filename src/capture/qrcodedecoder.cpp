/*
 * Decodes QR codes from still images and camera frames with ZXing. Both entry points reduce their
 * input to a ZXing::ImageView over pixels already in memory and hand it to decodeView, which looks
 * for QR codes only. It returns the text, or nothing when no code is found or the content is
 * empty. Images in layouts ZXing cannot read are first converted to 8-bit grayscale. Video frames
 * are read in place when they map and their layout is known; otherwise Qt converts them to a
 * QImage.
 */
#include "capture/qrcodedecoder.h"

#include <ZXing/ReadBarcode.h>

#include <QStringDecoder>

namespace veltrane {

namespace {

std::optional<QString> decodeView(const ZXing::ImageView& view)
{
    ZXing::DecodeHints hints;
    // Only QR codes are searched; tryHarder makes ZXing spend more time before giving up.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    switch (result.contentType()) {
    case ZXing::ContentType::Binary:
    case ZXing::ContentType::UnknownECI: {
        // A tab or a line break is enough for the detector to call the content binary; what
        // matters is whether it reads as text.
        const ZXing::ByteArray& bytes = result.bytes();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // Bytes that are not valid UTF-8, or that decode to nothing, count as no result.
        if (utf8.hasError() || text.isEmpty())
            return std::nullopt;
        return text;
    }
    default:
        break;
    }
    // Other content types use ZXing's own text, and an empty text also counts as no result.
    const std::string text = result.text();
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

// The pixel layout of a QImage format as zxing reads it; None when it needs converting.
ZXing::ImageFormat zxingFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        return ZXing::ImageFormat::Lum;
    case QImage::Format_RGB888:
        return ZXing::ImageFormat::RGB;
    case QImage::Format_BGR888:
        return ZXing::ImageFormat::BGR;
    // These store R, G, B, A bytes in memory order, so the alpha or padding byte is read as
    // ZXing's ignored X.
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return ZXing::ImageFormat::RGBX;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX
                                               : ZXing::ImageFormat::XRGB;
    default:
        return ZXing::ImageFormat::None;
    }
}

// A view of the mapped frame's luminance (or colour channels) where its layout allows one.
std::optional<ZXing::ImageView> frameView(const QVideoFrame& frame)
{
    const int width = frame.width();
    const int height = frame.height();
    // bits(0) is null unless the frame is mapped; the caller checks it after the view is built.
    const uchar* data = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    using PF = QVideoFrameFormat::PixelFormat;
    using ZXing::ImageFormat;
    switch (frame.pixelFormat()) {
    case PF::Format_NV12:
    case PF::Format_NV21:
    case PF::Format_YUV420P:
    case PF::Format_YUV422P:
    case PF::Format_YV12:
    case PF::Format_IMC1:
    case PF::Format_IMC2:
    case PF::Format_IMC3:
    case PF::Format_IMC4:
    // These formats keep Y as a full-resolution first plane, so luminance is read straight from it
    // with a pixel stride of 1.
    case PF::Format_Y8:
        // The first plane is the luminance itself.
        return ZXing::ImageView(data, width, height, ImageFormat::Lum, stride, 1);
    case PF::Format_AYUV:
    case PF::Format_AYUV_Premultiplied:
        // AYUV packs A, Y, U, V per pixel: byte offset 1 with a pixel stride of 4 picks each Y.
        return ZXing::ImageView(data + 1, width, height, ImageFormat::Lum, stride, 4);
    case PF::Format_YUYV:
        // YUYV packs Y, U, Y, V, so every other byte from the first is luminance.
        return ZXing::ImageView(data, width, height, ImageFormat::Lum, stride, 2);
    case PF::Format_UYVY:
        // UYVY packs U, Y, V, Y, so luminance starts at byte 1.
        return ZXing::ImageView(data + 1, width, height, ImageFormat::Lum, stride, 2);
    case PF::Format_ARGB8888:
    case PF::Format_ARGB8888_Premultiplied:
    case PF::Format_XRGB8888:
        return ZXing::ImageView(data, width, height, ImageFormat::XRGB, stride);
    case PF::Format_BGRA8888:
    case PF::Format_BGRA8888_Premultiplied:
    case PF::Format_BGRX8888:
        return ZXing::ImageView(data, width, height, ImageFormat::BGRX, stride);
    case PF::Format_ABGR8888:
    case PF::Format_XBGR8888:
        return ZXing::ImageView(data, width, height, ImageFormat::XBGR, stride);
    case PF::Format_RGBA8888:
    case PF::Format_RGBX8888:
        return ZXing::ImageView(data, width, height, ImageFormat::RGBX, stride);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> decodeQrCode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage source = image;
    // e.g. an indexed or 16-bit image is converted to Format_Grayscale8, which maps to Lum;
    // formats zxingFormat knows are read as they are.
    if (zxingFormat(source.format()) == ZXing::ImageFormat::None)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    // source holds the pixels for the whole call, so the view's pointer stays valid while
    // decoding.
    return decodeView({source.constBits(), source.width(), source.height(),
                       zxingFormat(source.format()), int(source.bytesPerLine())});
}

std::optional<QString> decodeQrCode(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return std::nullopt;
    // Mapping a copy leaves the caller's frame as it was.
    QVideoFrame mapped = frame;
    if (mapped.map(QVideoFrame::ReadOnly)) {
        const std::optional<ZXing::ImageView> view = frameView(mapped);
        if (view && mapped.bits(0)) {
            std::optional<QString> text = decodeView(*view);
            // unmap comes only after decoding, because the view points into the mapped memory.
            mapped.unmap();
            return text;
        }
        mapped.unmap();
    }
    // Compressed or exotic layouts (a camera's MJPEG, 10-bit formats): let Qt convert.
    return decodeQrCode(frame.toImage());
}

} // namespace veltrane
