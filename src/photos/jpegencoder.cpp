#include "photos/jpegencoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <turbojpeg.h>

#include <climits>
#include <cmath>

namespace veltrane {

namespace {

// One compressor and one output buffer per thread, kept between photos: the buffer's pages
// stay mapped, and a batch does not pay for fresh ones with every photo.
class Compressor
{
public:
    Compressor()
        : m_handle(tjInitCompress())
    {
    }
    ~Compressor()
    {
        tjFree(m_buffer);
        if (m_handle)
            tjDestroy(m_handle);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    QByteArray compress(const uchar* pixels, int width, int stride, int height, int pixelFormat,
                        int quality, QString* error)
    {
        if (!m_handle) {
            *error = QStringLiteral("no JPEG compressor");
            return {};
        }
        const unsigned long bound = tjBufSize(width, height, TJSAMP_420);
        if (bound == static_cast<unsigned long>(-1)) {
            *error = QString::fromLocal8Bit(tjGetErrorStr2(m_handle));
            return {};
        }
        if (bound > m_capacity) {
            tjFree(m_buffer);
            m_buffer = tjAlloc(int(qMin<unsigned long>(bound, INT_MAX)));
            m_capacity = m_buffer ? bound : 0;
            if (!m_buffer) {
                *error = QStringLiteral("out of memory for the JPEG buffer");
                return {};
            }
        }
        unsigned long size = m_capacity;
        // Accurate DCT: the integer transform libjpeg uses by default, hence Qt's bytes.
        if (tjCompress2(m_handle, pixels, width, stride, height, pixelFormat, &m_buffer, &size,
                        TJSAMP_420, quality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC)
            != 0) {
            *error = QString::fromLocal8Bit(tjGetErrorStr2(m_handle));
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(m_buffer), qsizetype(size));
    }

private:
    tjhandle m_handle;
    unsigned char* m_buffer = nullptr;
    unsigned long m_capacity = 0;
};

// Formats Qt's writer stores as grayscale, and images whose text it stores as comments: both
// are rare for photos, so they keep going through the writer itself.
bool needsQtWriter(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return true;
    default:
        return !image.textKeys().isEmpty();
    }
}

QByteArray encodeWithQtWriter(const QImage& image, int quality, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return {};
    }
    return bytes;
}

// The JFIF density Qt's writer records: dots per inch when the resolution is closer to a
// whole number of those, else dots per centimetre.
void writeDensity(QByteArray& jpeg, const QImage& image)
{
    static const QByteArray jfif("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
    if (!jpeg.startsWith(jfif) || jpeg.size() < 20)
        return;
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    const double inchX = dpmX * 2.54 / 100.;
    const double inchY = dpmY * 2.54 / 100.;
    const double diffInch = std::abs(inchX - qRound(inchX)) + std::abs(inchY - qRound(inchY));
    const double diffCm =
        (std::abs(dpmX / 100. - qRound(dpmX / 100.)) + std::abs(dpmY / 100. - qRound(dpmY / 100.)))
        * 2.54;
    quint8 unit;
    quint16 x;
    quint16 y;
    if (diffInch < diffCm) {
        unit = 1;
        x = quint16(qRound(inchX));
        y = quint16(qRound(inchY));
    } else {
        unit = 2;
        x = quint16((dpmX + 50) / 100);
        y = quint16((dpmY + 50) / 100);
    }
    char* header = jpeg.data();
    header[13] = char(unit);
    qToBigEndian(x, header + 14);
    qToBigEndian(y, header + 16);
}

// The image's colour profile in APP2 markers right after the JFIF header, as Qt writes it.
void insertIccProfile(QByteArray& jpeg, const QImage& image)
{
    if (!image.colorSpace().isValid())
        return;
    const QByteArray profile = image.colorSpace().iccProfile();
    if (profile.isEmpty())
        return;
    static const QByteArray signature("ICC_PROFILE", 12);
    constexpr qsizetype maxMarkerSize = 65533;
    const qsizetype maxChunk = maxMarkerSize - (signature.size() + 2);
    const qsizetype count = (profile.size() + maxChunk - 1) / maxChunk;
    if (count > 255)
        return;
    QByteArray markers;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray chunk = profile.mid(i * maxChunk, maxChunk);
        const auto length = quint16(2 + signature.size() + 2 + chunk.size());
        markers += "\xff\xe2";
        char lengthBytes[2];
        qToBigEndian(length, lengthBytes);
        markers += QByteArray(lengthBytes, 2);
        markers += signature;
        markers += char(i + 1);
        markers += char(count);
        markers += chunk;
    }
    jpeg.insert(20, markers);
}

} // namespace

QByteArray encodeJpeg(const QImage& image, int quality, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (image.isNull()) {
        *error = QStringLiteral("no image");
        return {};
    }
    if (needsQtWriter(image))
        return encodeWithQtWriter(image, quality, error);

    QImage pixels = image;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The writer takes the colour channels as they are and ignores alpha; so do we.
        break;
    default:
        pixels = image.convertToFormat(QImage::Format_RGB32);
        if (pixels.isNull()) {
            *error = QStringLiteral("the image cannot be converted for encoding");
            return {};
        }
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr int pixelFormat = TJPF_BGRX;
#else
    constexpr int pixelFormat = TJPF_XRGB;
#endif
    static thread_local Compressor compressor;
    QByteArray jpeg =
        compressor.compress(pixels.constBits(), pixels.width(), int(pixels.bytesPerLine()),
                            pixels.height(), pixelFormat, quality, error);
    if (jpeg.isEmpty())
        return jpeg;
    writeDensity(jpeg, image);
    insertIccProfile(jpeg, image);
    return jpeg;
}

} // namespace veltrane
