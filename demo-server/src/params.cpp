/*
 * Turns a request body into a JSON object of parameters and reads typed, bounded values out of it.
 * parseRequestBody chooses JSON or form decoding from the content type or, failing that, from the
 * first non-blank byte. JSON first passes a bracket-depth scan and is then parsed by
 * nlohmann::json. Form pairs are percent-decoded and checked for valid UTF-8. Handlers wrap the
 * resulting object in Fields, whose readers all go through member and share one error slot: the
 * first failure is kept, and every later read returns an empty value.
 */
#include "params.h"

#include <algorithm>
#include <cctype>

namespace demo {

namespace {

// Depth limit for parseJsonObject: 16 nested objects or arrays pass, and a 17th opening bracket
// refuses the body.
constexpr int kMaxJsonDepth = 16;

std::string lowerAscii(std::string_view text)
{
    // Each byte is cast to unsigned char before tolower, because passing a negative char is
    // undefined behaviour.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding turns '+' into a space and "%HH" into one byte, so "a%20b+c" becomes "a b c". A
// '%' without two hex digits after it, as in "%4" or "%zz", makes the whole value invalid. The
// decoded bytes may be anything; the caller checks UTF-8 validity.
std::optional<std::string> percentDecode(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= in.size()) return std::nullopt;
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<nlohmann::json> parseJsonObject(std::string_view body, std::string &error)
{
    // The depth scan runs before parsing, so a deeply nested body is refused without the parser
    // having to build it.
    if (!jsonNestingWithin(body, kMaxJsonDepth)) {
        error = "请求数据嵌套过深";
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
    auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        error = "请求数据不是有效的JSON";
        return std::nullopt;
    }
    if (!value.is_object()) {
        error = "请求数据应为JSON对象";
        return std::nullopt;
    }
    return value;
}

} // namespace

ParsedBody parseRequestBody(std::string_view contentType, std::string_view body)
{
    ParsedBody result;
    // Anything after ';', such as a charset, is dropped, and the rest is lower-cased and trimmed.
    // For example, "Application/JSON ; charset=utf-8" is compared as "application/json".
    const std::string type = lowerAscii(contentType.substr(0, contentType.find(';')));
    const auto trimmed = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
        return s;
    }(type);

    bool asJson = false;
    // Any type ending in "+json" is read as JSON too. With any other content type, or none, a body
    // whose first non-blank byte is '{' is parsed as JSON. Everything else, including an empty
    // body, goes to form decoding.
    if (trimmed == "application/json" || trimmed.ends_with("+json")) {
        asJson = true;
    } else if (trimmed == "application/x-www-form-urlencoded") {
        asJson = false;
    } else {
        const auto first = body.find_first_not_of(" \t\r\n");
        asJson = first != std::string_view::npos && body[first] == '{';
    }

    if (asJson) {
        result.params = parseJsonObject(body, result.error);
    } else {
        result.params = parseForm(body, result.error);
    }
    return result;
}

std::optional<nlohmann::json> parseForm(std::string_view body, std::string &error)
{
    nlohmann::json out = nlohmann::json::object();
    std::size_t pos = 0;
    // Each pass takes the text up to the next '&'. After the last pair, pos is set to size + 1,
    // which ends the loop. An empty body therefore yields an empty object, and "a=1&&b=2" yields
    // {"a":"1","b":"2"}.
    while (pos <= body.size()) {
        const auto amp = body.find('&', pos);
        const std::string_view pair =
            body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        pos = amp == std::string_view::npos ? body.size() + 1 : amp + 1;
        if (pair.empty()) {
            continue; // tolerate "a=1&&b=2" and a trailing '&'
        }
        const auto eq = pair.find('=');
        // A pair without '=' is refused, while "a=" gives key a an empty string.
        if (eq == std::string_view::npos) {
            error = "表单参数格式错误";
            return std::nullopt;
        }
        const auto key = percentDecode(pair.substr(0, eq));
        const auto value = percentDecode(pair.substr(eq + 1));
        if (!key || !value) {
            error = "表单参数编码错误";
            return std::nullopt;
        }
        // Empty keys are refused. Both key and value must be valid UTF-8 after decoding, since
        // %-escapes can produce arbitrary bytes.
        if (key->empty() || !isValidUtf8(*key) || !isValidUtf8(*value)) {
            error = "表单参数编码错误";
            return std::nullopt;
        }
        if (out.contains(*key)) {
            error = "表单参数重复：" + *key;
            return std::nullopt;
        }
        out[*key] = *value;
    }
    return out;
}

// Walks the text one sequence at a time. The lead byte fixes the length (2 to 4) and supplies the
// first payload bits; each continuation byte must match 10xxxxxx and adds six more bits. For
// example, E2 82 AC builds 0x2, then 0x82, then 0x20AC, which needs three bytes and passes.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms such as C0 80 (U+0000 in two bytes), values above U+10FFFF, and
        // the UTF-16 surrogate range. Lead bytes 80–BF and F8–FF were already refused above.
        const bool overlong = (length == 2 && cp < 0x80) || (length == 3 && cp < 0x800)
                              || (length == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Counts every byte that is not a continuation byte, so "é" (C3 A9) counts as one. The count is
// only meaningful for text that is already valid UTF-8.
std::size_t codePointCount(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Brackets inside strings are ignored, and a backslash inside a string skips the next character,
// so an escaped quote does not end the string. Only opening brackets are limited: "[[1]]" reaches
// depth 2. Syntax is not checked here; the parser does that afterwards.
bool jsonNestingWithin(std::string_view body, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Holds a reference to object, which must outlive this Fields. A non-object sets the error at
// once, so every reader afterwards returns an empty value.
Fields::Fields(const nlohmann::json &object, std::string prefix)
    : object_(object), prefix_(std::move(prefix))
{
    if (!object_.is_object()) {
        error_ = "参数格式错误：" + (prefix_.empty() ? std::string("请求") : prefix_) + " 应为对象";
    }
}

std::string Fields::name(const char *key) const
{
    return prefix_.empty() ? std::string(key) : prefix_ + "." + key;
}

// Only the first message is kept. Later failures, including a caller's own calls to fail, are
// dropped, so error() names the earliest problem.
void Fields::fail(std::string message)
{
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

// A member that is null is treated as missing, so {"x": null} fails a required read and gives
// nullopt to optionalText. Once an error exists, no further lookups happen.
const nlohmann::json *Fields::member(const char *key, bool required)
{
    if (!ok()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        if (required) fail("缺少参数：" + name(key));
        return nullptr;
    }
    return &*it;
}

std::optional<std::string> Fields::checkedText(const char *key, const nlohmann::json &value,
                                               std::size_t maxChars, Lines lines)
{
    if (!value.is_string()) {
        fail("参数类型错误：" + name(key) + " 应为文本");
        return std::nullopt;
    }
    const auto &text = value.get_ref<const std::string &>();
    // The limit is in code points, not bytes: 200 Chinese characters of three bytes each still
    // pass a maxChars of 200.
    if (codePointCount(text) > maxChars) {
        fail("参数过长：" + name(key));
        return std::nullopt;
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Single-line text refuses every byte below 0x20 and DEL (0x7F). Multi additionally lets
        // newline, carriage return and tab through. Bytes of 0x80 and above pass unchanged.
        const bool allowedControl = lines == Lines::Multi && (c == '\n' || c == '\r' || c == '\t');
        if ((c < 0x20 && !allowedControl) || c == 0x7F) {
            fail("参数含有非法字符：" + name(key));
            return std::nullopt;
        }
    }
    return text;
}

std::string Fields::text(const char *key, std::size_t maxChars, Lines lines)
{
    const auto *value = member(key, true);
    if (!value) return {};
    // A failed check returns an empty string, which looks the same as a real empty value, so
    // callers must check ok().
    return checkedText(key, *value, maxChars, lines).value_or(std::string());
}

std::optional<std::string> Fields::optionalText(const char *key, std::size_t maxChars, Lines lines)
{
    const auto *value = member(key, false);
    if (!value) return std::nullopt;
    return checkedText(key, *value, maxChars, lines);
}

// Accepts an integral JSON number, or a float with no fractional part. 3.0 gives 3, 3.5 is refused
// as not an integer, and the string "3" is refused as not a number. Every failure records the
// error and returns 0.
std::int64_t Fields::integer(const char *key, std::int64_t min, std::int64_t max)
{
    const auto *value = member(key, true);
    if (!value) return 0;
    std::int64_t number = 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            // Unsigned values are compared before the cast, because a value above INT64_MAX would
            // turn negative after the cast and pass the max check below.
            if (u > static_cast<std::uint64_t>(max)) {
                fail("参数超出范围：" + name(key));
                return 0;
            }
            number = static_cast<std::int64_t>(u);
        } else {
            number = value->get<std::int64_t>();
        }
    } else if (value->is_number_float()) {
        const double d = value->get<double>();
        // Range first: converting an out-of-range double to an integer is undefined.
        if (!(d >= -9.0e18 && d <= 9.0e18) || d != static_cast<double>(static_cast<std::int64_t>(d))) {
            fail("参数类型错误：" + name(key) + " 应为整数");
            return 0;
        }
        number = static_cast<std::int64_t>(d);
    } else {
        fail("参数类型错误：" + name(key) + " 应为数字");
        return 0;
    }
    if (number < min || number > max) {
        fail("参数超出范围：" + name(key));
        return 0;
    }
    return number;
}

const nlohmann::json *Fields::array(const char *key)
{
    const auto *value = member(key, true);
    if (!value) return nullptr;
    if (!value->is_array()) {
        fail("参数类型错误：" + name(key) + " 应为数组");
        return nullptr;
    }
    return value;
}

} // namespace demo
