/*
 * Thin wrappers over OpenSSL for random bytes, hex text, uniform digits, SHA-256, constant-time
 * comparison and PBKDF2-HMAC-SHA256 password hashes. Every OpenSSL failure becomes a
 * std::runtime_error instead of a return value. hashPassword draws a fresh 16-byte salt and keeps
 * the iteration count beside the 32-byte hash. verifyPassword recomputes with the stored salt and
 * count.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace demo {

namespace {
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations)
{
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}
} // namespace

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // A count of zero skips RAND_bytes and returns an empty string.
    if (count > 0
        && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count))
            != 1) {
        throw std::runtime_error("random generator failed");
    }
    return out;
}

std::string randomHex(std::size_t byteCount)
{
    return toHex(randomBytes(byteCount));
}

std::string randomDigits(std::size_t count)
{
    std::string out;
    out.reserve(count);
    while (out.size() < count) {
        const std::string raw = randomBytes(1);
        // One byte at a time: 123 gives '3', while 250 to 255 are drawn again. On average each
        // digit takes about 1.02 bytes.
        const auto value = static_cast<unsigned char>(raw[0]);
        if (value < 250) { // 250 = 25 * 10: reject the tail so every digit is equally likely
            out.push_back(static_cast<char>('0' + value % 10));
        }
    }
    return out;
}

std::string sha256(std::string_view data)
{
    // The buffer is sized for the largest digest and then cut to the real length, 32 bytes for
    // SHA-256. The result is raw bytes, not hex.
    std::string out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char *>(out.data()),
                   &length, EVP_sha256(), nullptr)
        != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    out.resize(length);
    return out;
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first, so the byte 0xA7 becomes "a7".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so only the length can show in timing. Equal-length contents are
    // compared without an early exit.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordHash hashPassword(std::string_view password, int iterations)
{
    PasswordHash result;
    result.salt = randomBytes(kSaltBytes);
    result.iterations = iterations;
    result.hash = pbkdf2(password, result.salt, iterations);
    return result;
}

bool verifyPassword(std::string_view password, const PasswordHash &stored)
{
    // A record with no salt, no hash or a count of zero matches no password, including the empty
    // one.
    if (stored.iterations <= 0 || stored.salt.empty() || stored.hash.empty()) {
        return false;
    }
    return constantTimeEquals(pbkdf2(password, stored.salt, stored.iterations), stored.hash);
}

} // namespace demo
