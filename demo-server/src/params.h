#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

// The parameters of one request as a JSON object, whichever body encoding carried them.
struct ParsedBody {
    std::optional<nlohmann::json> params;
    std::string error; // why the body was refused, when params is absent
};

// Accepts application/json and application/x-www-form-urlencoded bodies on every path;
// without a usable content type the body's first byte decides.
[[nodiscard]] ParsedBody parseRequestBody(std::string_view contentType, std::string_view body);

// key=value&... with percent escapes and '+' for space; duplicate keys are refused.
[[nodiscard]] std::optional<nlohmann::json> parseForm(std::string_view body, std::string &error);

[[nodiscard]] bool isValidUtf8(std::string_view text);
[[nodiscard]] std::size_t codePointCount(std::string_view utf8);
// Bracket depth of a JSON text outside strings, so absurdly nested input is refused before
// a parser has to build it.
[[nodiscard]] bool jsonNestingWithin(std::string_view body, int maxDepth);

// Reads typed members out of a parameter object. The first problem is remembered and every
// later read returns an empty value, so handlers read everything and check ok() once.
class Fields {
public:
    explicit Fields(const nlohmann::json &object, std::string prefix = {});

    enum class Lines { Single, Multi };

    [[nodiscard]] std::string text(const char *key, std::size_t maxChars = 200,
                                   Lines lines = Lines::Single);
    // Absent or null gives nullopt; any other non-text is an error.
    [[nodiscard]] std::optional<std::string> optionalText(const char *key, std::size_t maxChars = 200,
                                                          Lines lines = Lines::Single);
    [[nodiscard]] std::int64_t integer(const char *key, std::int64_t min, std::int64_t max);
    // The member when it is an array, else nullptr (and an error).
    [[nodiscard]] const nlohmann::json *array(const char *key);

    void fail(std::string message);
    [[nodiscard]] bool ok() const { return error_.empty(); }
    [[nodiscard]] const std::string &error() const { return error_; }

private:
    const nlohmann::json *member(const char *key, bool required);
    std::optional<std::string> checkedText(const char *key, const nlohmann::json &value,
                                           std::size_t maxChars, Lines lines);
    std::string name(const char *key) const;

    const nlohmann::json &object_;
    std::string prefix_;
    std::string error_;
};

} // namespace demo
