#pragma once

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <string>
#include <vector>

// A real baseline JPEG (a grey gradient, varied by `seed`) of at least `size` bytes: comment
// segments after the start marker pad it, so tests can ask for any size of valid file.
inline std::string testJpeg(std::size_t size = 0, char seed = 'x', int width = 32, int height = 24)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(x * 7 + seed + static_cast<int>(info.next_scanline) * 3);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string jpeg(reinterpret_cast<const char *>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);

    std::string padding;
    while (jpeg.size() + padding.size() < size) {
        const std::size_t room = size - jpeg.size() - padding.size();
        const std::size_t body = std::clamp<std::size_t>(room > 4 ? room - 4 : 0, 1, 65533);
        padding += "\xFF\xFE";
        padding += static_cast<char>((body + 2) >> 8);
        padding += static_cast<char>((body + 2) & 0xFF);
        padding.append(body, seed);
    }
    return jpeg.insert(2, padding);
}

// A valid progressive grey JPEG: the encoder's usual few scans, or, with `scanEveryBit`, a
// script that sends every coefficient band on its own and then refines it bit by bit (694
// scans, each visiting every block). Such a file costs a decoder far more than its size says.
inline std::string progressiveJpeg(bool scanEveryBit, int width = 64, int height = 64)
{
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int band = 1; band <= 63; ++band) {
        script.push_back({1, {0, 0, 0, 0}, band, band, 0, 10});
        for (int bit = 9; bit >= 0; --bit) script.push_back({1, {0, 0, 0, 0}, band, band, bit + 1, bit});
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    if (scanEveryBit) {
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    } else {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = static_cast<unsigned char>((x * 37) ^ (static_cast<int>(info.next_scanline) * 11));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string jpeg(reinterpret_cast<const char *>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return jpeg;
}
