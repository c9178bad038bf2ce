#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// Qt's own JPEG encoding at quality 50: what an uploaded photo must carry, byte for byte.
inline QByteArray jpegAtHalfQuality(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    writer.write(image);
    return bytes;
}
