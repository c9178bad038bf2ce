#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct Options {
    std::filesystem::path dataDir;
    std::string bindAddress = "127.0.0.1";
    int port = 50000;
    int filePort = 50001;
    std::int64_t versionNumber = 1;
    std::int64_t tokenTtlSeconds = 8 * 60 * 60;
    // Not in --help: knobs that make test runs fast and repeatable.
    int pbkdf2Iterations = 100000;
    std::int64_t codeIntervalSeconds = 30;
    int codesPerHour = 5;
};

struct ParsedOptions {
    std::optional<Options> options; // absent when help was asked for or on error
    bool helpRequested = false;
    std::string error;
};

[[nodiscard]] ParsedOptions parseOptions(const std::vector<std::string> &args);
[[nodiscard]] std::string usageText();

// $XDG_DATA_HOME/veltrane-demo-server, else ~/.local/share/veltrane-demo-server.
[[nodiscard]] std::optional<std::filesystem::path> defaultDataDir();

} // namespace demo
