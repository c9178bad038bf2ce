#pragma once

#include <filesystem>
#include <string_view>

namespace demo {

// True when the bytes decode as a JPEG image from start to end, without the decoder having
// to warn or guess (a cut file, a broken entropy stream or junk between segments all fail).
// A small file must not buy a large share of the machine, so the check also fails a picture
// over 64 megapixels, one that would need more than 48 MiB to decode, a progressive one with
// more than 64 scans, and any that takes more than 2 s of the checking thread's CPU time.
[[nodiscard]] bool decodesAsJpeg(std::string_view content);
// The same check on a file, read as it decodes.
[[nodiscard]] bool decodesAsJpegFile(const std::filesystem::path &file);

} // namespace demo
