#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace demo {

// Writes `content` to `target` through a temporary file and a rename, so a reader never sees
// half a file. The temporary file goes to `tempDirectory` (same file system as the target)
// or, when that is empty, beside the target. `mode` is applied before any byte is written.
void writeFileAtomically(const std::filesystem::path &target, std::string_view content,
                         unsigned mode = 0644, const std::filesystem::path &tempDirectory = {});

// Removes what writeFileAtomically leaves behind when the process dies mid-write:
// files named ".NAME.tmp-XXXXXXXXXXXX" in `directory`. Returns how many went.
std::size_t removeUnfinishedWrites(const std::filesystem::path &directory);

// Uploaded photographs. Names are chosen here (random, fixed extension); a client's file
// name never reaches the file system. Files being written live in a sibling directory
// ("files-incoming" beside "files") until their rename, so a crash mid-upload leaves nothing
// in the store itself, and what it left is swept at the next start.
class FileStore {
public:
    explicit FileStore(std::filesystem::path directory);

    // Removes unfinished uploads (the incoming directory, and temporary files an older layout
    // left in the store); returns the number of files and their total size in bytes.
    std::pair<std::size_t, std::uintmax_t> removeUnfinished();

    // Stores the content and returns its new name, e.g. "3f2a…9c.jpg".
    [[nodiscard]] std::string store(std::string_view content, std::string_view extension);
    // A new, empty file in the incoming directory for content that arrives in pieces; the
    // descriptor is open for writing. Throws std::system_error.
    [[nodiscard]] std::pair<int, std::filesystem::path> createIncoming();
    // Moves a finished incoming file (written, synced and closed) into the store under a new
    // name, which it returns.
    [[nodiscard]] std::string adopt(const std::filesystem::path &incoming, std::string_view extension);
    // The file for a name this store could have produced, if it exists.
    [[nodiscard]] std::optional<std::filesystem::path> find(std::string_view name) const;
    [[nodiscard]] static bool isStoredName(std::string_view name);

    [[nodiscard]] const std::filesystem::path &directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path incoming_;
};

} // namespace demo
