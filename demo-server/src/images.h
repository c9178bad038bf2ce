#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// 8-bit pixels, row by row; channels is 1 (grey) or 3 (RGB).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> pixels;
};

// A complete PNG file (no filtering, zlib-compressed image data).
[[nodiscard]] std::string encodePng(const Image &image);

// A QR code of the UTF-8 text, black on white with a quiet zone, each module
// moduleSize pixels wide, large enough to scan from a screen or a printout.
[[nodiscard]] Image renderQrCode(std::string_view text, int moduleSize = 10);

// A simple picture standing in for a photograph of an inspected place: a sky/ground
// gradient with a warning sign; the hue varies with the seed so photos differ.
[[nodiscard]] Image renderPlacePhoto(int width, int height, unsigned seed);

} // namespace demo
