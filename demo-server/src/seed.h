#pragma once

#include "filestore.h"
#include "store.h"

#include <filesystem>
#include <string>

namespace demo {

inline constexpr const char *kDemoPassword = "demo1234";

// Fills a new database with the demo departments, accounts, inspections, completed checks,
// standard places and version records; the photographs of the seeded checks go into `files`.
void seedDemoData(Store &store, FileStore &files, int pbkdf2Iterations, std::int64_t versionNumber,
                  std::int64_t now);

// Writes one QR code per inspection (the JSON text {"key":"…"}) and one for the announcement
// page into `directory`, as PNG files; returns how many were written.
int writeQrCodes(Store &store, const std::filesystem::path &directory, const std::string &announcementUrl);

} // namespace demo
