/*
 * Writes files by way of a temporary file, fsync and rename, and removes the temporaries a crash
 * leaves. FileStore keeps uploads under random 32-hex names with a jpg or png extension. New
 * content is written in a sibling incoming directory first, so a rename is the only step that
 * makes a file visible. At start, removeUnfinished clears the incoming directory and any old
 * temporaries in the store.
 */
#include "filestore.h"

#include "crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace demo {

namespace {
[[noreturn]] void raiseErrno(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}
} // namespace

void writeFileAtomically(const std::filesystem::path &target, std::string_view content, unsigned mode,
                         const std::filesystem::path &tempDirectory)
{
    // The temporary name is a dot, the target's file name, ".tmp-" and 12 hex characters from 6
    // random bytes, for example ".a.jpg.tmp-0123456789ab". That is exactly the form
    // isUnfinishedWrite matches.
    const auto temp = (tempDirectory.empty() ? target.parent_path() : tempDirectory)
                      / ("." + target.filename().string() + ".tmp-" + randomHex(6));
    // O_EXCL makes open fail instead of reusing an existing file of the same name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) raiseErrno("cannot create " + temp.string());
    // open() honours the umask; set the exact mode so keys never end up wider than asked.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    const char *p = content.data();
    std::size_t left = content.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A write interrupted by a signal is retried. A zero-byte write counts as failure, so the
        // loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // fsync runs before the rename, so the target name never points at content that has not
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // errno is saved before close, which may change it, so the error reported is that of the
    // failing write or fsync.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        // When every write succeeded, the failure was the rename and errno is its error. Either
        // way the temporary file is unlinked before the throw.
        const int err = ok ? errno : savedErrno;
        ::unlink(temp.c_str());
        throw std::system_error(err, std::generic_category(), "cannot write " + target.string());
    }
}

namespace {
bool isUnfinishedWrite(const std::string &name)
{
    static const std::regex pattern("^\\..+\\.tmp-[0-9a-f]{12}$");
    return std::regex_match(name, pattern);
}

// Removes the regular files of `dir` that `which` picks; counts them and their bytes.
void removeFiles(const std::filesystem::path &dir, const std::function<bool(const std::string &)> &which,
                 std::size_t &count, std::uintmax_t &bytes)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        // Directories and anything whose type cannot be read are skipped. Errors are swallowed, so
        // a missing directory simply removes nothing.
        if (!entry.is_regular_file(ec) || !which(entry.path().filename().string())) continue;
        const auto size = entry.file_size(ec);
        // A file whose size cannot be read is still removed and counted, but adds no bytes.
        const bool sized = !ec;
        if (std::filesystem::remove(entry.path(), ec)) {
            ++count;
            bytes += sized ? size : 0;
        }
    }
}
} // namespace

std::size_t removeUnfinishedWrites(const std::filesystem::path &directory)
{
    std::size_t count = 0;
    std::uintmax_t bytes = 0;
    removeFiles(directory, isUnfinishedWrite, count, bytes);
    return count;
}

FileStore::FileStore(std::filesystem::path directory)
    : directory_(std::move(directory)), incoming_(directory_.parent_path() / (directory_.filename().string() + "-incoming"))
{
    std::filesystem::create_directories(directory_);
    std::filesystem::create_directories(incoming_);
}

std::pair<std::size_t, std::uintmax_t> FileStore::removeUnfinished()
{
    // Called at start, before this process writes anything: whatever is incoming is stale.
    std::size_t count = 0;
    std::uintmax_t bytes = 0;
    // Every regular file in the incoming directory goes, while the store itself loses only files
    // named like temporaries.
    removeFiles(incoming_, [](const std::string &) { return true; }, count, bytes);
    removeFiles(directory_, isUnfinishedWrite, count, bytes);
    return {count, bytes};
}

bool FileStore::isStoredName(std::string_view name)
{
    // 16 random bytes give the 32 hex characters this pattern needs. A name with a slash, ".." or
    // another extension never matches.
    static const std::regex pattern("^[0-9a-f]{32}\\.(jpg|png)$");
    return std::regex_match(name.begin(), name.end(), pattern);
}

std::string FileStore::store(std::string_view content, std::string_view extension)
{
    const std::string name = randomHex(16) + "." + std::string(extension);
    // The whole generated name is checked, so any extension other than jpg or png throws before
    // anything is written.
    if (!isStoredName(name)) {
        throw std::invalid_argument("unsupported file extension");
    }
    // The temporary file goes to the incoming directory, so a crash mid-write leaves it where the
    // next start sweeps everything.
    writeFileAtomically(directory_ / name, content, 0644, incoming_);
    return name;
}

std::pair<int, std::filesystem::path> FileStore::createIncoming()
{
    auto path = incoming_ / (randomHex(16) + ".part");
    // The caller gets the open descriptor and must write, sync and close it before passing the
    // path to adopt.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) raiseErrno("cannot create " + path.string());
    return {fd, std::move(path)};
}

std::string FileStore::adopt(const std::filesystem::path &incoming, std::string_view extension)
{
    const std::string name = randomHex(16) + "." + std::string(extension);
    if (!isStoredName(name)) throw std::invalid_argument("unsupported file extension");
    // rename replaces nothing here, since the name is new and random. A failure throws and leaves
    // the incoming file in place.
    if (::rename(incoming.c_str(), (directory_ / name).c_str()) != 0) raiseErrno("cannot store " + incoming.string());
    return name;
}

std::optional<std::filesystem::path> FileStore::find(std::string_view name) const
{
    // The name check comes before the path is joined, so a lookup can only reach a file directly
    // inside the store directory.
    if (!isStoredName(name)) return std::nullopt;
    auto path = directory_ / std::string(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

} // namespace demo
