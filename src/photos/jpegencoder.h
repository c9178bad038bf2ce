#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veltrane {

// A photo as a baseline JPEG (4:2:0), the same bytes Qt's JPEG writer gives at that quality.
// 32-bit images are compressed straight from their own pixels; other formats are converted
// once first. Call it on a worker thread: a 12-megapixel photo takes tens of milliseconds.
// Returns the empty array, with the reason in `error`, when the image cannot be encoded.
[[nodiscard]] QByteArray encodeJpeg(const QImage& image, int quality, QString* error = nullptr);

} // namespace veltrane
