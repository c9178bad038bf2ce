/*
 * Receives one photo upload from a multipart body while it streams in, and stores it once it
 * checks out. The library's post processor exists only for multipart content types. It hands each
 * piece of each part to onPart, which forwards it to takePart. Only a single part named "file"
 * that has a filename is written, piece by piece, to an incoming file that FileStore creates.
 * After the body ends, finish() either picks the refusal or leaves the file for checkAndStore(),
 * which syncs it, checks that it decodes as JPEG and adopts it into the store. The destructor
 * removes the incoming file unless it was stored.
 */
#include "uploads.h"

#include "jpeg.h"
#include "log.h"
#include "params.h"

#include <microhttpd.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>

namespace demo {

namespace {

// Working buffer size handed to the library's post processor. The size limit for the file itself
// is maxFileBytes_.
constexpr std::size_t kParserBuffer = 16 * 1024;

// cls is the receiver given at creation. This always returns MHD_YES, so parsing never stops here;
// the limits are applied in takePart and finish.
MHD_Result onPart(void *cls, MHD_ValueKind, const char *key, const char *filename, const char *, const char *,
                  const char *data, uint64_t offset, size_t size)
{
    static_cast<UploadReceiver *>(cls)->takePart(key, filename, data, offset, size);
    return MHD_YES;
}

// Compares only a case-insensitive prefix, so parameters may follow: "Multipart/Form-Data;
// boundary=x" passes, "text/plain" does not.
bool isMultipart(std::string_view contentType)
{
    constexpr std::string_view kType = "multipart/form-data";
    if (contentType.size() < kType.size()) return false;
    return std::equal(kType.begin(), kType.end(), contentType.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

UploadReceiver::UploadReceiver(MHD_Connection *connection, std::string_view contentType, FileStore &files,
                               std::size_t maxFileBytes)
    : files_(files), maxFileBytes_(maxFileBytes)
{
    // The library's parser also takes form bodies; only multipart ones carry a file.
    multipart_ = isMultipart(contentType);
    // For any other type parser_ stays null, so feed ignores the body and finish gives the
    // not-multipart refusal.
    if (multipart_) parser_ = MHD_create_post_processor(connection, kParserBuffer, &onPart, this);
}

UploadReceiver::~UploadReceiver()
{
    if (parser_) MHD_destroy_post_processor(parser_);
    closeFile();
    // Stored means adopt has taken the file into the store. After any other outcome, including a
    // refusal from finish, the incoming file is removed.
    if (!incoming_.empty() && outcome_ != Outcome::Stored) ::unlink(incoming_.c_str());
}

void UploadReceiver::closeFile()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void UploadReceiver::feed(const char *data, std::size_t size)
{
    if (!parser_ || discarded_) return;
    if (MHD_post_process(parser_, data, size) != MHD_YES) {
        // Broken framing: nothing more of it is worth parsing.
        MHD_destroy_post_processor(parser_);
        parser_ = nullptr;
        // Clearing multipart_ makes finish answer with the not-multipart refusal rather than a
        // parts or completeness one.
        multipart_ = false;
    }
}

void UploadReceiver::discard()
{
    // feed returns early from now on and takePart writes nothing more. With no open file, finish
    // later ends on the internal-error refusal unless an earlier check refuses first.
    discarded_ = true;
    closeFile();
}

void UploadReceiver::takePart(const char *key, const char *filename, const char *data, unsigned long long offset,
                              std::size_t size)
{
    const std::string_view name = key ? key : "";
    // A repeated offset-0 call for the same key and filename, with no bytes counted yet, is not a
    // new part. For example, ("file", "a.jpg", 0 bytes) followed by ("file", "a.jpg", 100 bytes)
    // both at offset 0 stay part 1.
    const bool samePart = parts_ > 0 && name == key_ && (filename ? filename_ && *filename_ == filename : !filename_);
    if (offset == 0 && !(samePart && fileBytes_ == 0)) {
        ++parts_;
        key_ = name;
        filename_ = filename ? std::optional<std::string>(filename) : std::nullopt;
        fileBytes_ = 0;
        closeFile(); // only a single part is ever kept
    }
    fileBytes_ += size;
    // fileBytes_ keeps counting past the limit, so finish can report an oversized file even though
    // writing stopped. Any second part makes parts_ 2, and nothing of it is written.
    if (parts_ != 1 || key_ != "file" || !filename_ || fileBytes_ > maxFileBytes_ || size == 0 || discarded_) return;
    // The incoming file is created at most once. incoming_ stays set after the file closes, so the
    // destructor can still remove it.
    if (fd_ < 0 && incoming_.empty()) {
        try {
            std::tie(fd_, incoming_) = files_.createIncoming();
        } catch (const std::exception &e) {
            logLine(std::string("error: upload: ") + e.what());
            writeFailed_ = true;
            return;
        }
    }
    // A failed write is only recorded here. Later pieces still try to write, and finish refuses
    // with the internal error.
    if (fd_ >= 0 && !write(data, size)) writeFailed_ = true;
}

// Loops until every byte is written, retrying after EINTR. A zero-length or failed write returns
// false.
bool UploadReceiver::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> UploadReceiver::finish()
{
    if (parser_) {
        // MHD_YES means the body ended where its multipart framing says it should; a truncated
        // body leaves complete_ false.
        complete_ = MHD_destroy_post_processor(parser_) == MHD_YES;
        parser_ = nullptr;
    }
    // Checks run in this order, so a body with two parts gets the one-file refusal even if its
    // first part is fine.
    if (!multipart_) return "请以 multipart/form-data 上传文件";
    if (parts_ != 1) return "每次只能上传一个文件，字段名为 file";
    if (key_ != "file" || !filename_ || filename_->empty()) return "缺少文件：字段名应为 file";
    if (!complete_) return "上传内容不完整";
    const std::string &name = *filename_;
    // At most 255 bytes, not ".", and no "..", control byte, slash or backslash. For example,
    // "a..b.jpg" is refused.
    const bool plain = name.size() <= 255 && name != "." && name.find("..") == std::string::npos
                       && std::none_of(name.begin(), name.end(), [](char c) {
                              const auto u = static_cast<unsigned char>(c);
                              return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
                          });
    if (!plain || !isValidUtf8(name)) return "文件名无效";
    if (fileBytes_ == 0) return "文件为空";
    if (fileBytes_ > maxFileBytes_) return "文件过大";
    // fd_ is negative when the file could not be created or the upload was discarded.
    if (writeFailed_ || fd_ < 0) return "服务器内部错误";
    return std::nullopt;
}

void UploadReceiver::checkAndStore()
{
    try {
        // The picture must be on disk before the store names it to anyone.
        const bool synced = ::fdatasync(fd_) == 0;
        closeFile();
        if (!synced) {
            outcome_ = Outcome::Failed;
        } else if (!decodesAsJpegFile(incoming_)) {
            outcome_ = Outcome::NotAPicture;
        } else {
            // adopt returns the name the file is served under. Storing it before setting outcome_
            // keeps an exception from leaving Stored with no name.
            storedName_ = files_.adopt(incoming_, "jpg");
            outcome_ = Outcome::Stored;
        }
    } catch (const std::exception &e) {
        logLine(std::string("error: upload: ") + e.what());
        outcome_ = Outcome::Failed;
    }
}

} // namespace demo
