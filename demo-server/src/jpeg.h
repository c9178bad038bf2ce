#pragma once

#include <string_view>

namespace demo {

// True when the bytes decode as a JPEG image from start to end, without the decoder having
// to warn or guess (a cut file, a broken entropy stream or junk between segments all fail).
// Pictures over 64 megapixels, and those that would need more than 64 MiB to decode, fail
// too, so a small file cannot make the decoder take the machine's memory.
[[nodiscard]] bool decodesAsJpeg(std::string_view content);

} // namespace demo
