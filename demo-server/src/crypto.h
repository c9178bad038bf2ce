#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demo {

// Cryptographic randomness from OpenSSL; throws std::runtime_error if the generator fails.
[[nodiscard]] std::string randomBytes(std::size_t count);
[[nodiscard]] std::string randomHex(std::size_t byteCount);
// Uniformly distributed decimal digits (no modulo bias).
[[nodiscard]] std::string randomDigits(std::size_t count);

[[nodiscard]] std::string sha256(std::string_view data);
[[nodiscard]] std::string toHex(std::string_view bytes);
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

// A password stored as PBKDF2-HMAC-SHA256 with its own salt and iteration count, so that
// the count can be raised later without invalidating existing hashes.
struct PasswordHash {
    std::string salt;
    std::string hash;
    int iterations = 0;
};

[[nodiscard]] PasswordHash hashPassword(std::string_view password, int iterations);
[[nodiscard]] bool verifyPassword(std::string_view password, const PasswordHash &stored);

} // namespace demo
