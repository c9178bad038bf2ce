#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// Writes `content` to `target` through a temporary file in the same directory and a rename,
// so a reader never sees half a file. `mode` is applied before any byte is written.
void writeFileAtomically(const std::filesystem::path &target, std::string_view content,
                         unsigned mode = 0644);

// Uploaded photographs. Names are chosen here (random, fixed extension); a client's file
// name never reaches the file system.
class FileStore {
public:
    explicit FileStore(std::filesystem::path directory);

    // Stores the content and returns its new name, e.g. "3f2a…9c.jpg".
    [[nodiscard]] std::string store(std::string_view content, std::string_view extension);
    // The file for a name this store could have produced, if it exists.
    [[nodiscard]] std::optional<std::filesystem::path> find(std::string_view name) const;
    [[nodiscard]] static bool isStoredName(std::string_view name);

    [[nodiscard]] const std::filesystem::path &directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

} // namespace demo
