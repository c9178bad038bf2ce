#pragma once

#include "filestore.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct MHD_Connection;
struct MHD_PostProcessor;

namespace demo {

// One photograph upload as it arrives: a multipart body whose single part named "file" is
// written straight to an incoming file, never held in memory. Once the body is in, finish()
// says whether there is a picture to check; checkAndStore() (slow, for a background thread)
// checks it and moves it into the store. An upload that is not stored leaves nothing behind.
class UploadReceiver {
public:
    UploadReceiver(MHD_Connection *connection, std::string_view contentType, FileStore &files,
                   std::size_t maxFileBytes);
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver &) = delete;
    UploadReceiver &operator=(const UploadReceiver &) = delete;

    void feed(const char *data, std::size_t size);
    // Drops what came so far and ignores what follows (the server had no room for it).
    void discard();
    // The refusal for the client when the body holds no single acceptable file; nullopt when
    // the file is ready for checkAndStore().
    [[nodiscard]] std::optional<std::string> finish();

    enum class Outcome { Pending, Stored, NotAPicture, Busy, Failed };
    // Syncs, checks and stores the file; the outcome and the stored name are kept.
    void checkAndStore();
    void giveUp() { outcome_ = Outcome::Busy; }
    [[nodiscard]] Outcome outcome() const { return outcome_; }
    [[nodiscard]] const std::string &storedName() const { return storedName_; }

    // One piece of a part, from the multipart parser.
    void takePart(const char *key, const char *filename, const char *data, unsigned long long offset,
                  std::size_t size);

private:
    bool write(const char *data, std::size_t size);
    void closeFile();

    FileStore &files_;
    std::size_t maxFileBytes_;
    MHD_PostProcessor *parser_ = nullptr;
    bool multipart_ = false;
    bool complete_ = false;
    bool discarded_ = false;
    bool writeFailed_ = false;
    int parts_ = 0;
    std::string key_;
    std::optional<std::string> filename_;
    std::size_t fileBytes_ = 0;
    int fd_ = -1;
    std::filesystem::path incoming_;
    Outcome outcome_ = Outcome::Pending;
    std::string storedName_;
};

} // namespace demo
