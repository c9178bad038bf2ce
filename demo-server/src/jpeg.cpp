#include "jpeg.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <ctime>

#include <jpeglib.h>

namespace demo {

namespace {

constexpr unsigned long kMaxPixels = 64UL * 1000 * 1000;
constexpr long kMaxDecoderMemory = 48L * 1024 * 1024;
// Encoders write about ten scans; thousands of tiny ones only make every block be visited again.
constexpr int kMaxScans = 64;
constexpr long long kMaxCpuNanoseconds = 2'000'000'000;

struct ErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to this
    std::jmp_buf escape;
    bool warned;
};

// Called by the decoder row by row, also while it takes in the scans of a progressive file.
struct Budget {
    jpeg_progress_mgr base; // first, as above
    long long cpuDeadline;
};

long long threadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning: the data is damaged and the decoder made something up.
    if (level < 0) reinterpret_cast<ErrorManager *>(info->err)->warned = true;
}

void onProgress(j_common_ptr info)
{
    const auto *budget = reinterpret_cast<Budget *>(info->progress);
    const auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans || threadCpuNanoseconds() > budget->cpuDeadline) onError(info);
}

// Kept free of objects with destructors: the error path leaves it through longjmp.
bool decode(jpeg_decompress_struct &info, ErrorManager &errors, Budget &budget, const unsigned char *data,
            unsigned long size, std::FILE *file)
{
    if (setjmp(errors.escape) != 0) return false;
    jpeg_create_decompress(&info); // clears every field but the error manager
    info.progress = &budget.base;
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    if (file) {
        jpeg_stdio_src(&info, file);
    } else {
        jpeg_mem_src(&info, data, size);
    }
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

bool check(const unsigned char *data, unsigned long size, std::FILE *file)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.warned = false;
    Budget budget{};
    budget.base.progress_monitor = onProgress;
    budget.cpuDeadline = threadCpuNanoseconds() + kMaxCpuNanoseconds;
    const bool ok = decode(info, errors, budget, data, size, file);
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

bool decodesAsJpeg(std::string_view content)
{
    if (content.size() < 4) return false;
    return check(reinterpret_cast<const unsigned char *>(content.data()), static_cast<unsigned long>(content.size()),
                 nullptr);
}

bool decodesAsJpegFile(const std::filesystem::path &file)
{
    std::FILE *in = std::fopen(file.c_str(), "rbe");
    if (!in) return false;
    // A file of a few bytes is no picture; libjpeg would only warn about the missing end.
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::rewind(in);
    const bool ok = size >= 4 && check(nullptr, 0, in);
    std::fclose(in);
    return ok;
}

} // namespace demo
