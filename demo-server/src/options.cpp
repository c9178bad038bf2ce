/*
 * Turns the command-line arguments into either an Options value, a help request or an error
 * message. parseOptions looks each argument up in a table of setter lambdas. Each lambda checks
 * its own value, mostly through parseInt, and writes it straight into a local Options or
 * data-directory slot. The first bad argument ends parsing with an error. After all arguments are
 * used, the data directory falls back to defaultDataDir and is made absolute, and only then is
 * result.options filled. usageText is the matching help text, which leaves out the three test-only
 * settings.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace demo {

namespace {

// Accepts only a whole decimal number within [min, max]. from_chars must consume every character,
// so "12x", " 12" and "" all fail, and "70000" fails the 0..65535 port range. out is left
// untouched on failure, so the default stays. Int is deduced from min, max and out together, which
// is why callers whose bounds are plain int literals name std::int64_t explicitly.
template <typename Int>
bool parseInt(const std::string &text, Int min, Int max, Int &out)
{
    Int value{};
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

std::string usageText()
{
    return "usage: veltrane-demo-server [--data DIR] [--bind ADDR] [--port N] [--file-port N]\n"
           "                            [--version-number N] [--token-ttl SECONDS]\n"
           "\n"
           "  --data DIR             data directory (database, TLS files, uploads, QR codes);\n"
           "                         default $XDG_DATA_HOME/veltrane-demo-server or\n"
           "                         ~/.local/share/veltrane-demo-server\n"
           "  --bind ADDR            address to listen on (default 127.0.0.1)\n"
           "  --port N               HTTPS port of the service and upload (default 50000, 0 = any free)\n"
           "  --file-port N          plain HTTP port serving stored files (default 50001, 0 = any free)\n"
           "  --version-number N     build number announced by the version query (default 1)\n"
           "  --token-ttl SECONDS    lifetime of a sign-in token (default 28800 = 8 h)\n"
           "  --help                 show this text\n";
}

ParsedOptions parseOptions(const std::vector<std::string> &args)
{
    ParsedOptions result;
    Options options;
    std::optional<std::filesystem::path> data;

    using Setter = std::function<bool(const std::string &)>;
    // The lambdas capture options and data by reference, so a setter writes the parsed value
    // directly. Repeating an option overwrites the earlier value, so the last one wins. A false
    // return becomes the "invalid value" error. --pbkdf2-iterations, --code-interval and
    // --codes-per-hour are accepted here although usageText does not list them.
    const std::map<std::string, Setter> setters = {
        {"--data", [&](const std::string &v) {
             if (v.empty()) return false;
             data = std::filesystem::path(v);
             return true;
         }},
        {"--bind", [&](const std::string &v) {
             // The address is stored before the emptiness check. An empty value still aborts
             // parsing, and result.options is never set in that case.
             options.bindAddress = v;
             return !v.empty();
         }},
        {"--port", [&](const std::string &v) { return parseInt(v, 0, 65535, options.port); }},
        {"--file-port", [&](const std::string &v) { return parseInt(v, 0, 65535, options.filePort); }},
        {"--version-number", [&](const std::string &v) {
             return parseInt<std::int64_t>(v, 0, 2147483647, options.versionNumber);
         }},
        {"--token-ttl", [&](const std::string &v) {
             // The upper bound is ten 365-day years in seconds: 10 × 365 × 24 × 3600 =
             // 315,360,000. A lifetime of 0 is refused.
             return parseInt<std::int64_t>(v, 1, 10LL * 365 * 24 * 3600, options.tokenTtlSeconds);
         }},
        {"--pbkdf2-iterations", [&](const std::string &v) {
             return parseInt(v, 1, 10000000, options.pbkdf2Iterations);
         }},
        {"--code-interval", [&](const std::string &v) {
             return parseInt<std::int64_t>(v, 0, 3600, options.codeIntervalSeconds);
         }},
        {"--codes-per-hour", [&](const std::string &v) { return parseInt(v, 1, 100000, options.codesPerHour); }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Returns at once with helpRequested set and no error, so any arguments after it are never
        // examined.
        if (name == "--help" || name == "-h") {
            result.helpRequested = true;
            return result;
        }
        // Only a "--name=value" argument is split, and only at the first '='. "--port=8080" gives
        // name "--port" and value "8080", while "--data=a=b" keeps "a=b" as the value.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const auto setter = setters.find(name);
        if (setter == setters.end()) {
            result.error = "unknown option: " + args[i];
            return result;
        }
        // Without '=', the next argument is taken as the value whatever it looks like, so "--bind
        // --port" sets the bind address to "--port".
        if (!value) {
            if (i + 1 >= args.size()) {
                result.error = "missing value for " + name;
                return result;
            }
            value = args[++i];
        }
        if (!setter->second(*value)) {
            result.error = "invalid value for " + name + ": " + *value;
            return result;
        }
    }

    // The fallback is consulted only when --data was not given, so an explicit directory works
    // even when neither HOME nor XDG_DATA_HOME is set.
    if (!data) {
        data = defaultDataDir();
        if (!data) {
            result.error = "no data directory: set HOME or XDG_DATA_HOME, or pass --data DIR";
            return result;
        }
    }
    std::error_code ec;
    // A relative path is resolved against the current working directory at parse time, so a later
    // change of directory does not move the data directory.
    options.dataDir = std::filesystem::absolute(*data, ec);
    if (ec) {
        result.error = "invalid data directory: " + data->string();
        return result;
    }
    result.options = options;
    return result;
}

// XDG_DATA_HOME counts only when it is set, non-empty and absolute. A relative value falls through
// to HOME rather than being used.
std::optional<std::filesystem::path> defaultDataDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / "veltrane-demo-server";
    }
    const char *home = std::getenv("HOME");
    if (home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "veltrane-demo-server";
    }
    return std::nullopt;
}

} // namespace demo
