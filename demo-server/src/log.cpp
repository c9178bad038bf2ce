/*
 * Escapes text for the log and writes it as one line. escapeForLog walks the bytes, copying
 * printable ASCII and well-formed UTF-8, and writes everything else as \xNN. logLine escapes first
 * and only then takes a process-wide mutex, so only the write itself is serialised.
 */
#include "log.h"

#include <cstdio>
#include <mutex>

namespace demo {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    std::size_t length = 0;
    // Narrowing the second byte's range rejects overlong forms and code points above U+10FFFF:
    // after E0 the second byte must be at least A0, and after F4 at most 8F.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length check comes first, so a sequence cut short at the end of the text is rejected
    // without reading past it.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

} // namespace

std::string escapeForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Doubling the backslash keeps a literal \x41 in the input distinct from an escape.
        if (b == '\\') {
            out += "\\\\";
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            escape(b);
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = utf8Length(text, i); n == 0) {
            escape(b);
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080..U+009F: C1 controls, which some terminals act on.
            escape(b);
            escape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

void logLine(std::string_view line)
{
    // Escaping outside the lock keeps the critical section down to the write itself.
    const std::string escaped = escapeForLog(line);
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fwrite(escaped.data(), 1, escaped.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace demo
