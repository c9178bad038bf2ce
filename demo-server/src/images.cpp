/*
 * Draws grey or RGB images and serialises them as PNG files. renderQrCode and renderPlacePhoto
 * each fill an Image, and encodePng accepts any Image whose buffer matches its size. The PNG
 * consists of the signature, an IHDR chunk, one IDAT chunk holding the whole zlib stream, and
 * IEND. appendChunk frames each chunk with its length and CRC, and rows are stored unfiltered.
 */
#include "images.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace demo {

namespace {

// PNG stores every integer with the most significant byte first.
void appendBigEndian(std::string &out, std::uint32_t value)
{
    out.push_back(static_cast<char>((value >> 24) & 0xff));
    out.push_back(static_cast<char>((value >> 16) & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

void appendChunk(std::string &out, const char type[4], std::string_view data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.append(type, 4);
    out.append(data);
    // The CRC covers the chunk type and data but not the length field, so it starts at typeStart.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(out.data() + typeStart),
                static_cast<uInt>(4 + data.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::string encodePng(const Image &image)
{
    // Requires exactly width × height × channels bytes, for example 18 for a 3×2 RGB image, so the
    // row copy below never reads past the buffer.
    if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3)
        || image.pixels.size()
               != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)
                      * static_cast<std::size_t>(image.channels)) {
        throw std::invalid_argument("bad image for PNG");
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
    // Every row starts with its filter type; 0 (none) keeps the encoder trivial.
    std::string raw;
    // Each row gains one leading filter byte, so a 3-pixel RGB row of 9 bytes takes 10.
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');
        const auto *row = image.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        raw.append(reinterpret_cast<const char *>(row), rowBytes);
    }
    // compressBound gives the worst-case output size, so compress2 cannot run out of room; it then
    // sets compressedSize to the bytes actually written, which the resize keeps.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 9)
        != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    compressed.resize(compressedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(image.width));
    appendBigEndian(header, static_cast<std::uint32_t>(image.height));
    header.push_back(8);                                  // bit depth
    // Colour type 0 is grey and 2 is RGB, matching the channels values of 1 and 3 accepted above.
    header.push_back(image.channels == 1 ? 0 : 2);        // grey or truecolour
    header.append(std::string(3, '\0'));                  // deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

Image renderQrCode(std::string_view text, int moduleSize)
{
    // Each matrix cell is treated as one module with no margin; the quiet zone is added in pixels
    // below.
    const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                            .setEncoding(ZXing::CharacterSet::UTF8)
                            .setMargin(0)
                            .encode(std::string(text), 0, 0);
    constexpr int quietModules = 4;
    const int modules = matrix.width();
    Image image;
    // Four white modules on every side: a 21-module code at moduleSize 10 becomes (21 + 8) × 10 =
    // 290 pixels square.
    image.width = image.height = (modules + 2 * quietModules) * moduleSize;
    image.channels = 1;
    // Starts all white; only dark modules are painted, each as moduleSize rows of moduleSize black
    // pixels.
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
    for (int my = 0; my < modules; ++my) {
        for (int mx = 0; mx < modules; ++mx) {
            if (!matrix.get(mx, my)) continue;
            for (int dy = 0; dy < moduleSize; ++dy) {
                const int y = (my + quietModules) * moduleSize + dy;
                auto *row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
                std::fill_n(row + (mx + quietModules) * moduleSize, moduleSize, std::uint8_t{0});
            }
        }
    }
    return image;
}

Image renderPlacePhoto(int width, int height, unsigned seed)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The seed selects one of seven tints from 0 to 6/7; for example, seed 10 gives 3/7.
    const double tint = static_cast<double>(seed % 7) / 7.0;
    const double cx = width / 2.0;
    const double top = height * 0.25;
    const double bottom = height * 0.75;
    // A triangle of height h with half-base h/√3 has all three sides equal to 2h/√3.
    const double halfBase = (bottom - top) / std::sqrt(3.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fy = static_cast<double>(y) / height;
            double r, g, b;
            if (fy < 0.6) { // sky
                r = 120 + 80 * fy;
                g = 170 + 60 * fy;
                b = 230 - 40 * tint;
            } else { // ground
                r = 140 + 60 * tint;
                g = 110 + 20 * tint;
                b = 80;
            }
            // A yellow warning triangle with a dark border in the middle.
            const double t = (y - top) / (bottom - top);
            if (t >= 0 && t <= 1) {
                const double half = t * halfBase;
                const double dx = std::abs(x - cx);
                if (dx <= half) {
                    // The border is 8 pixels inside the sloped sides and the bottom edge; the mark
                    // is a bar and a dot 12 pixels wide, drawn at two bands of t.
                    const bool border = dx > half - 8 || y > bottom - 8;
                    const bool mark = dx < 6 && ((t > 0.35 && t < 0.75) || (t > 0.82 && t < 0.9));
                    if (border || mark) {
                        r = g = b = 30;
                    } else {
                        r = 250;
                        g = 200;
                        b = 40;
                    }
                }
            }
            auto *px = image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
            // Clamping keeps each value inside 0..255 before the narrowing cast.
            px[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            px[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        }
    }
    return image;
}

} // namespace demo
