#include "jpeg.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace demo {

namespace {

constexpr unsigned long kMaxPixels = 64UL * 1000 * 1000;
constexpr long kMaxDecoderMemory = 64L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to this
    std::jmp_buf escape;
    bool warned;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: the data is damaged and the decoder made something up.
    if (level < 0) reinterpret_cast<ErrorManager *>(info->err)->warned = true;
}

// Kept free of objects with destructors: the error path leaves it through longjmp.
bool decode(jpeg_decompress_struct &info, ErrorManager &errors, const unsigned char *data, unsigned long size)
{
    if (setjmp(errors.escape) != 0) return false;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.image_width == 0 || info.image_height == 0
        || static_cast<unsigned long>(info.image_width) * info.image_height > kMaxPixels) {
        return false;
    }
    // Every coefficient is still read and checked; only the picture itself comes out small.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const JDIMENSION rowBytes = info.output_width * static_cast<JDIMENSION>(info.output_components);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, rowBytes, 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
        if (errors.warned) return false;
    }
    jpeg_finish_decompress(&info);
    return !errors.warned;
}

} // namespace

bool decodesAsJpeg(std::string_view content)
{
    if (content.size() < 4) return false;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.warned = false;
    const bool ok = decode(info, errors, reinterpret_cast<const unsigned char *>(content.data()),
                           static_cast<unsigned long>(content.size()));
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace demo
