#pragma once

#include <QImage>
#include <QString>
#include <QVideoFrame>

#include <optional>

namespace veltrane {

// Finds a QR code in a picture and returns its text; nothing when there is no code or its
// content cannot be read as text (bytes that are not UTF-8). Heavy: call it off the main thread.
// Camera frames and still images end in the same detector.
[[nodiscard]] std::optional<QString> decodeQrCode(const QImage& image);
[[nodiscard]] std::optional<QString> decodeQrCode(const QVideoFrame& frame);

} // namespace veltrane
