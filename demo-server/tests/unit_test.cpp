// In-process tests of the pieces whose rules are easy to get subtly wrong: body decoding,
// typed member reads, the PNG/QR writer, the TLS material, options, and time-dependent
// account rules (driven by a fake clock instead of waiting).

#include "filestore.h"
#include "images.h"
#include "jpeg.h"
#include "log.h"
#include "options.h"
#include "params.h"
#include "seed.h"
#include "service.h"
#include "store.h"
#include "testjpeg.h"
#include "tls.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <fstream>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch directory, made by mkdtemp under the system temporary directory
// and deleted with everything in it when the test ends, so databases, stored files and TLS
// material never leak between tests.
struct TempDir {
    TempDir()
    {
        // mkdtemp rewrites the trailing six X characters in place, so the pattern has to live in a
        // mutable string whose buffer is passed by data().
        std::string pattern = (fs::temp_directory_path() / "veltrane-demo-unit-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    // remove_all takes the whole tree, including files the code under test created below the
    // directory.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// ---- body decoding ----

TEST(RequestBody, DecodesFormBodies)
{
    // One form body and the object it must decode to, or null when parseForm must refuse it.
    struct Case {
        std::string body;
        json expected; // null: refused
    };
    const Case cases[] = {
        {"a=1&b=two", {{"a", "1"}, {"b", "two"}}},
        {"name=%E5%BC%A0+%E4%BC%9F&x=", {{"name", "张 伟"}, {"x", ""}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"q=a%3Db%26c", {{"q", "a=b&c"}}},
        {"", json::object()},
        {"a", nullptr},
        {"=1", nullptr},
        {"a=%G1", nullptr},
        {"a=%4", nullptr},
        {"a=%FF", nullptr},         // not UTF-8
        {"a=%C0%AF", nullptr},      // overlong encoding of '/'
        {"a=%ED%A0%80", nullptr},   // surrogate
        {"a=1&a=2", nullptr},
    };
    // A refusal must both return nothing and explain itself in error. An accepted body is compared
    // as a whole object, so an extra or missing key fails too. By the cases: empty pairs from "&&"
    // or a trailing "&" are skipped, an empty body gives an empty object, a repeated key is
    // refused, and percent-decoded bytes must form valid UTF-8.
    for (const auto &c : cases) {
        std::string error;
        const auto parsed = demo::parseForm(c.body, error);
        if (c.expected.is_null()) {
            EXPECT_FALSE(parsed) << c.body;
            EXPECT_FALSE(error.empty()) << c.body;
        } else {
            ASSERT_TRUE(parsed) << c.body << ": " << error;
            EXPECT_EQ(*parsed, c.expected) << c.body;
        }
    }
}

// The declared content type does not choose the parser. A body is accepted if it reads as a JSON
// object or as a form, except that a declared JSON type refuses a form body. Arrays, bare numbers
// and 100 levels of nesting are refused.
TEST(RequestBody, AcceptsEitherEncodingWhateverTheContentType)
{
    struct Case {
        std::string type;
        std::string body;
        bool ok;
    };
    const Case cases[] = {
        {"application/json", R"({"a":"1"})", true},
        {"Application/JSON; charset=utf-8", R"({"a":"1"})", true},
        {"application/x-www-form-urlencoded; charset=utf-8", "a=1", true},
        {"", R"(  {"a":"1"})", true},
        {"", "a=1", true},
        {"text/plain", "a=1", true},
        {"application/json", "a=1", false},
        {"application/json", "[]", false},
        {"application/json", "1", false},
        {"application/json", std::string(100, '[') + std::string(100, ']'), false},
        {"application/json", R"({"a":"1","b":"\u0000"})", true}, // parses; reading "b" refuses the NUL
    };
    for (const auto &c : cases) {
        const auto parsed = demo::parseRequestBody(c.type, c.body);
        // Only the presence of params is checked; the prefix of 20 characters keeps the message
        // short for the deeply nested case.
        EXPECT_EQ(parsed.params.has_value(), c.ok) << c.type << " " << c.body.substr(0, 20);
        if (c.ok) {
            // Every accepted body carries a=1, so one check covers both encodings.
            EXPECT_EQ((*parsed.params)["a"], "1") << c.type;
        }
    }
}

// Depth counts open braces and brackets outside string literals. The first object nests four
// levels ({ [ { [), which is within 4. The second also nests four, which exceeds 3. In the third,
// every bracket sits inside the string, past an escaped quote as well, so the depth is 1.
TEST(RequestBody, MeasuresNestingOutsideStrings)
{
    EXPECT_TRUE(demo::jsonNestingWithin(R"({"a":[{"b":[]}]})", 4));
    EXPECT_FALSE(demo::jsonNestingWithin(R"({"a":[{"b":[1]}]})", 3));
    EXPECT_TRUE(demo::jsonNestingWithin(R"({"a":"[[[[[[\"[[[["})", 1));
}

// ---- typed member reads ----

TEST(Fields, ReadsOnlyTheTypesAsked)
{
    // One member of each awkward kind: text, whole and fractional numbers, null, an array, control
    // characters, and text whose length differs in bytes and characters.
    const json params = {{"text", "abc"},  {"number", 4},          {"whole", 4.0},      {"half", 1.5},
                         {"null", nullptr}, {"list", json::array()}, {"tab", "a\tb"},     {"newline", "a\nb"},
                         {"long", "123456"}, {"chinese", "六个汉字呀呀"}, {"huge", 1e300}};
    struct Case {
        std::function<void(demo::Fields &)> read;
        bool ok;
    };
    using L = demo::Fields::Lines;
    // By these cases, integer takes 4.0 but not 1.5, 1e300 or a value outside its bounds. text
    // refuses a tab, refuses a newline unless Lines::Multi is given, and checks its limit in
    // characters: six Chinese characters are eighteen UTF-8 bytes yet pass a limit of 6.
    // optionalText accepts null or absence but not a number.
    const std::vector<Case> cases = {
        {[](auto &f) { (void)f.text("text"); }, true},
        {[](auto &f) { (void)f.text("number"); }, false},
        {[](auto &f) { (void)f.text("missing"); }, false},
        {[](auto &f) { (void)f.text("null"); }, false},
        {[](auto &f) { (void)f.optionalText("null"); }, true},
        {[](auto &f) { (void)f.optionalText("missing"); }, true},
        {[](auto &f) { (void)f.optionalText("number"); }, false},
        {[](auto &f) { (void)f.integer("number", 0, 10); }, true},
        {[](auto &f) { (void)f.integer("whole", 0, 10); }, true},
        {[](auto &f) { (void)f.integer("half", 0, 10); }, false},
        {[](auto &f) { (void)f.integer("huge", 0, 10); }, false},
        {[](auto &f) { (void)f.integer("number", 5, 10); }, false},
        {[](auto &f) { (void)f.integer("text", 0, 10); }, false},
        {[](auto &f) { (void)f.array("list"); }, true},
        {[](auto &f) { (void)f.array("text"); }, false},
        {[](auto &f) { (void)f.text("tab"); }, false},
        {[](auto &f) { (void)f.text("newline", 10, L::Multi); }, true},
        {[](auto &f) { (void)f.text("long", 5); }, false},
        {[](auto &f) { (void)f.text("chinese", 6); }, true}, // counted in characters, not bytes
    };
    // Each case gets a new Fields, because the first error is kept and would spoil the following
    // reads.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        demo::Fields f(params);
        cases[i].read(f);
        EXPECT_EQ(f.ok(), cases[i].ok) << "case " << i << ": " << f.error();
    }
    // The first failed read sets the error; later reads, even of present members, return empty and
    // leave that first message unchanged.
    demo::Fields f(params);
    EXPECT_EQ(f.text("missing"), "");
    EXPECT_EQ(f.text("text"), "") << "after the first error every read is empty";
    EXPECT_EQ(f.error(), "缺少参数：missing");
}

// ---- images ----

// Enough of a PNG reader for what encodePng writes: 8-bit grey, filter type 0.
demo::Image decodeGreyPng(const std::string &png)
{
    // Walks the chunks after the eight-byte signature, checks each chunk's CRC, takes the size
    // from IHDR, joins all IDAT payloads, inflates them and strips the one filter byte that begins
    // each row.
    demo::Image image;
    std::string compressed;
    std::size_t pos = 8;
    // PNG stores lengths and sizes as big-endian 32-bit values; each byte is first widened through
    // unsigned char so a high byte cannot sign-extend.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24)
               | (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16)
               | (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8)
               | static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    // Twelve bytes are the fixed cost of every chunk (length, type and CRC), so the loop stops
    // once no full chunk header and CRC remain.
    while (pos + 12 <= png.size()) {
        const std::uint32_t length = be32(pos);
        const std::string type = png.substr(pos + 4, 4);
        const std::string payload = png.substr(pos + 8, length);
        // The CRC covers the four type bytes and the payload, length + 4 bytes in all, but not the
        // length field.
        const uLong crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(png.data() + pos + 4), length + 4);
        EXPECT_EQ(crc, be32(pos + 8 + length)) << type;
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(pos + 8));
            image.height = static_cast<int>(be32(pos + 12));
            // Payload bytes 8 and 9 of IHDR are bit depth and colour type; 8 and 0 mean 8-bit
            // grey, the only form this reader handles.
            EXPECT_EQ(payload[8], 8);
            EXPECT_EQ(payload[9], 0);
        } else if (type == "IDAT") {
            compressed += payload;
        }
        pos += 12 + length;
    }
    // Each row is one filter byte plus one byte per pixel: a 3 by 2 image inflates to (3 + 1) * 2
    // = 8 bytes.
    uLongf size = static_cast<uLongf>((image.width + 1) * image.height);
    std::string raw(size, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(raw.data()), &size, reinterpret_cast<const Bytef *>(compressed.data()),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    // Filter type 0 means the row bytes are the pixels unchanged, so they are copied as they are
    // after skipping the filter byte.
    for (int y = 0; y < image.height; ++y) {
        const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width + 1);
        EXPECT_EQ(raw[row], 0);
        image.pixels.insert(image.pixels.end(), raw.begin() + static_cast<long>(row) + 1,
                            raw.begin() + static_cast<long>(row) + 1 + image.width);
    }
    return image;
}

// A rendered code counts only if an independent reader, ZXing, reads the same text back from the
// decoded pixels, non-ASCII text included.
TEST(Images, QrCodePngsScanBackToTheirText)
{
    for (const std::string text : {R"({"key":"KS-A01"})", "http://127.0.0.1:50001/announcements/notice.html",
                                   R"({"key":"检查点-7"})"}) {
        const std::string png = demo::encodePng(demo::renderQrCode(text));
        // The eight-byte PNG signature must come first, or the chunk walk would begin in the wrong
        // place.
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const demo::Image image = decodeGreyPng(png);
        ASSERT_GT(image.width, 0);
        const auto result = ZXing::ReadBarcode(
            ZXing::ImageView(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum));
        ASSERT_TRUE(result.isValid()) << text;
        EXPECT_EQ(result.text(), text);
    }
}

TEST(Images, RefusesInconsistentImages)
{
    // Eleven pixel bytes where the first three fields multiply to twelve; encodePng must throw
    // rather than read past the buffer or write a short image.
    demo::Image image{2, 2, 3, std::vector<std::uint8_t>(11)};
    EXPECT_THROW((void)demo::encodePng(image), std::invalid_argument);
}

// Acceptance needs a full decode: a right header, a truncated scan, an absurd size or a scan
// script that is too costly are all refused.
TEST(Images, AcceptsOnlyWhatDecodesAsJpeg)
{
    const std::string good = testJpeg();
    std::string huge = good; // the same file claiming 65000 x 65000 pixels
    // In a baseline frame header, the two-byte marker is followed by a two-byte length and a
    // one-byte precision, so frame + 5 is where height and then width start, each 16 bits
    // big-endian; 0xFDE8 is 65000.
    const auto frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    huge.replace(frame + 5, 4, "\xFD\xE8\xFD\xE8");
    const auto scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Keeping the scan header and a few bytes before the end marker leaves every marker well
    // formed while the entropy-coded data is cut short.
    const std::string damaged = good.substr(0, scan + 12) + "\xFF\xD9"; // the image data ends early
    const struct {
        const char *what;
        std::string content;
        bool accepted;
    } cases[] = {
        {"a JPEG", good, true},
        {"a JPEG with comment segments", testJpeg(200000), true},
        {"its first bytes only", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(500, 'x'), false},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"without its end marker", good.substr(0, good.size() - 2), false},
        {"image data cut, end marker kept", damaged, false},
        {"too many pixels", huge, false},
        {"a progressive JPEG", progressiveJpeg(false), true},
        {"a progressive JPEG of 694 scans, each visiting every block", progressiveJpeg(true), false},
        {"a PNG", encodePng(demo::Image{2, 2, 1, {0, 1, 2, 3}}), false},
        {"nothing", "", false},
    };
    // The script in progressiveJpeg(true) has 1 DC scan plus, for each of 63 bands, one first scan
    // and ten refinements: 1 + 63 * 11 = 694 scans.
    for (const auto &c : cases) EXPECT_EQ(demo::decodesAsJpeg(c.content), c.accepted) << c.what;
}

// Writes go through a sibling "files-incoming" directory. removeUnfinished deletes leftover
// temporary files there and in the store directory itself, and leaves finished files and names
// that don't match alone.
TEST(FileStore, KeepsUnfinishedWritesOutOfTheStoreAndSweepsThem)
{
    TempDir dir;
    demo::FileStore store(dir.path / "files");
    // The name returned by store is the one find resolves later.
    const std::string kept = store.store(testJpeg(), "jpg");
    const auto incoming = dir.path / "files-incoming";
    EXPECT_TRUE(fs::is_empty(incoming)) << "a finished write leaves nothing behind";
    // A leftover keeps the pattern of a hidden dot, 32 hex digits, the extension and a ".tmp-"
    // suffix of 12 hex digits; notes.txt doesn't match and must stay.
    std::ofstream(incoming / ".0123456789abcdef0123456789abcdef.jpg.tmp-0123456789ab") << std::string(1000, 'x');
    std::ofstream(dir.path / "files" / ".fedcba9876543210fedcba9876543210.jpg.tmp-ba9876543210") << "y"; // older layout
    std::ofstream(dir.path / "files" / "notes.txt") << "not ours";

    // Two leftovers, of 1000 and 1 bytes, make the count 2 and the byte total 1001.
    const auto [count, bytes] = store.removeUnfinished();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes, 1001u);
    EXPECT_TRUE(fs::is_empty(incoming));
    EXPECT_TRUE(store.find(kept).has_value());
    EXPECT_TRUE(fs::exists(dir.path / "files" / "notes.txt"));
}

// ---- TLS material ----

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Yields a pointer holding null when the file can't be opened or holds no PEM certificate;
// X509_free is called as the deleter.
CertPtr readCert(const fs::path &file)
{
    FILE *f = std::fopen(file.c_str(), "r");
    X509 *cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return {cert, X509_free};
}

// Verifies the server certificate against the CA alone, for one host name or address.
bool verifies(const demo::TlsFiles &files, const std::string &host, bool isIp)
{
    // The trust store holds only the generated CA, with no system roots, and the check requires
    // the server purpose and an exact host or IP match, so a certificate for another name fails.
    auto ca = readCert(files.caCert);
    auto leaf = readCert(files.serverCert);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509_STORE_add_cert(store.get(), ca.get());
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr);
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (isIp) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
    return X509_verify_cert(ctx.get()) == 1;
}

TEST(Tls, CreatesACaAndAServerCertificateForTheLocalNames)
{
    TempDir dir;
    // DNS names first, then IP addresses; the server certificate must cover each of them and
    // nothing else.
    const demo::ServerNames names{{"localhost"}, {"127.0.0.1", "::1"}};
    const auto files = demo::ensureTlsMaterial(dir.path / "tls", names);
    EXPECT_TRUE(files.caCreated && files.serverCertCreated);
    EXPECT_TRUE(verifies(files, "localhost", false));
    EXPECT_TRUE(verifies(files, "127.0.0.1", true));
    EXPECT_TRUE(verifies(files, "::1", true));
    EXPECT_FALSE(verifies(files, "example.org", false));
    EXPECT_FALSE(verifies(files, "10.0.0.1", true));
    // Private keys must be readable and writable by the owner alone, mode 0600.
    for (const auto &key : {files.caKey, files.serverKey}) {
        EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write) << key;
    }

    // A second call with the same names reuses every file instead of minting new ones.
    const auto again = demo::ensureTlsMaterial(dir.path / "tls", names);
    EXPECT_FALSE(again.caCreated || again.serverCertCreated) << "what still fits is kept";

    // A new address needs a new server certificate, but the CA (which clients trust) stays.
    std::ifstream in(files.caCert);
    // The CA file's bytes are saved so that a reissue can be shown to leave the CA untouched.
    const std::string caBefore((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Adding an address that the current certificate lacks forces a new server certificate, signed
    // by the same CA.
    const auto wider = demo::ensureTlsMaterial(dir.path / "tls", {{"localhost"}, {"127.0.0.1", "192.0.2.7"}});
    EXPECT_FALSE(wider.caCreated);
    EXPECT_TRUE(wider.serverCertCreated);
    EXPECT_TRUE(verifies(wider, "192.0.2.7", true));
    std::ifstream after(files.caCert);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), caBefore);
}

// Overwriting the server key with the CA key leaves a server certificate that no longer matches
// its key; the next call must notice and issue a new one from the kept CA.
TEST(Tls, ReplacesAServerCertificateThatDoesNotMatchItsKey)
{
    TempDir dir;
    const demo::ServerNames names{{"localhost"}, {"127.0.0.1"}};
    const auto files = demo::ensureTlsMaterial(dir.path, names);
    fs::copy_file(files.caKey, files.serverKey, fs::copy_options::overwrite_existing);
    const auto repaired = demo::ensureTlsMaterial(dir.path, names);
    EXPECT_FALSE(repaired.caCreated);
    EXPECT_TRUE(repaired.serverCertCreated);
    EXPECT_TRUE(verifies(repaired, "localhost", false));
}

// ---- options ----

TEST(Options, ParsesTheCommandLine)
{
    // Values are taken both as a separate argument and after "=".
    const auto ok = demo::parseOptions({"--data", "/tmp/d", "--bind=0.0.0.0", "--port", "0", "--file-port", "8081",
                                        "--version-number", "2", "--token-ttl", "60"});
    ASSERT_TRUE(ok.options) << ok.error;
    EXPECT_EQ(ok.options->dataDir, fs::path("/tmp/d"));
    EXPECT_EQ(ok.options->bindAddress, "0.0.0.0");
    EXPECT_EQ(ok.options->port, 0);
    EXPECT_EQ(ok.options->filePort, 8081);
    EXPECT_EQ(ok.options->versionNumber, 2);
    EXPECT_EQ(ok.options->tokenTtlSeconds, 60);

    // Only --data is given, so every other field shows its default, and a relative directory comes
    // back absolute.
    const auto defaults = demo::parseOptions({"--data", "d"});
    ASSERT_TRUE(defaults.options);
    EXPECT_TRUE(defaults.options->dataDir.is_absolute());
    EXPECT_EQ(defaults.options->port, 50000);
    EXPECT_EQ(defaults.options->filePort, 50001);
    EXPECT_EQ(defaults.options->versionNumber, 1);
    EXPECT_EQ(defaults.options->tokenTtlSeconds, 8 * 3600);
    EXPECT_EQ(defaults.options->bindAddress, "127.0.0.1");

    EXPECT_TRUE(demo::parseOptions({"--help"}).helpRequested);
    // Refused by these cases: a port outside 0 to 65535 or with trailing characters, a flag
    // without its value, a zero TTL, a negative version number, an unknown flag, an empty data
    // directory and a stray positional argument.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--port", "65536"}, {"--port", "-1"}, {"--port", "80x"}, {"--port"},
          {"--token-ttl", "0"}, {"--version-number", "-2"}, {"--frobnicate"}, {"--data", ""}, {"stray"}}) {
        const auto parsed = demo::parseOptions(bad);
        // bad[0] names the failing case in the output.
        EXPECT_FALSE(parsed.options) << bad[0];
        EXPECT_FALSE(parsed.error.empty()) << bad[0];
    }
}

TEST(Options, DefaultDataDirectoryFollowsXdg)
{
    // The variable is saved and restored below so that later tests see the environment they
    // started with.
    const char *savedXdg = std::getenv("XDG_DATA_HOME");
    const std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(demo::defaultDataDir(), fs::path("/xdg/data/veltrane-demo-server"));
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share; that is checked only
    // when HOME is set and not empty.
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    if (const char *home = std::getenv("HOME"); home && *home) {
        EXPECT_EQ(demo::defaultDataDir(), fs::path(home) / ".local/share/veltrane-demo-server");
    }
    if (savedXdg) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// ---- log lines ----

TEST(Log, EscapesWhatCouldForgeOrHideALine)
{
    // Control bytes, DEL, C1 controls and bytes that are not valid UTF-8 become \xHH, and a
    // backslash is doubled, so no input can produce a line break, a terminal sequence or text that
    // looks like an escape. Valid printable UTF-8, U+00A0 included, passes as it is.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"GET /files/x SMS to 13999999999", "GET /files/x SMS to 13999999999"},
        {"x\nSMS to 13999999999: code 424242", "x\\x0ASMS to 13999999999: code 424242"},
        {std::string("a\0b\r\t", 5), "a\\x00b\\x0D\\x09"},
        {"\x1B[2Jclear", "\\x1B[2Jclear"},
        {"back\\slash\\x0A", "back\\\\slash\\\\x0A"}, // an escape cannot be faked
        {"del\x7F", "del\\x7F"},
        {"检查 KS-A01", "检查 KS-A01"},
        {"c1\xC2\x9B", "c1\\xC2\\x9B"},             // U+009B, a terminal's CSI
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},             // U+00A0 is text
        {"bad\xFF\xE4\xB8", "bad\\xFF\\xE4\\xB8"}, // not UTF-8, cut sequence
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},       // a surrogate
    };
    // The input is printed beside a failure, to show which case went wrong.
    for (const auto &c : cases) EXPECT_EQ(demo::escapeForLog(c.in), c.out) << c.in;
}

// ---- account rules over time ----

class ServiceClock : public ::testing::Test {
public:
    // Members are initialised in declaration order, so dir exists before the store and file store
    // use its path. The service reads the clock through now, so a test moves time by changing now,
    // and every code it would send by SMS is recorded in sent.
    ServiceClock()
        : store(dir.path / "db.sqlite"), files(dir.path / "files"),
          service(store, config(), [this] { return now; },
                  [this](const std::string &mobile, const std::string &code) { sent.emplace_back(mobile, code); })
    {
        // Seeding uses the fake clock as well, so seeded data is dated on the same time line that
        // the tests advance.
        demo::seedDemoData(store, files, 1000, 1, now);
    }

    // A low PBKDF2 count keeps each sign-in quick; the one-hour token lifetime is what the token
    // test counts down.
    static demo::ServiceConfig config()
    {
        demo::ServiceConfig c;
        c.pbkdf2Iterations = 1000;
        c.tokenTtlSeconds = 3600;
        return c;
    }

    json call(const std::string &path, json params) { return callFrom("192.0.2.1", path, std::move(params)); }
    json callFrom(const std::string &address, const std::string &path, json params)
    {
        // The third argument carries the base URL and the client address that the per-address
        // limits count by.
        return service.handle(path, params, {"http://h:1", address});
    }
    json signIn(const std::string &account, const std::string &password, const std::string &address = "192.0.2.1")
    {
        return callFrom(address, "/notes/NotesLogin", {{"mobile", account}, {"password", password}});
    }

    // Returns the code sent only when the reply reports success and a message was recorded, so an
    // empty string means the request was refused.
    std::string requestCode(const std::string &mobile)
    {
        const auto reply = call("/notes/verifyRegistReCode", {{"mobile", mobile}});
        return reply["code"] == 1 && !sent.empty() ? sent.back().second : std::string();
    }

    TempDir dir;
    // Fake Unix time in seconds; the tests only ever move it forward.
    std::int64_t now = 1'700'000'000;
    demo::Store store;
    demo::FileStore files;
    demo::Service service;
    // Each SMS as a mobile number and the code sent to it, in the order sent.
    std::vector<std::pair<std::string, std::string>> sent;
};

// A code fails once 300 seconds have passed and is still good at 299.
TEST_F(ServiceClock, VerificationCodesExpireAfterFiveMinutes)
{
    const std::string code = requestCode("13800000001");
    ASSERT_EQ(code.size(), 6u);
    // A code's validity ends exactly at the 300-second mark, not after it.
    now += 300;
    const auto reply = call("/notes/NotesForgetPassword", {{"code", code}, {"mobile", "13800000001"}, {"repassword", "new-password"}});
    EXPECT_EQ(reply["msg"], "验证码已过期，请重新获取");

    const std::string fresh = requestCode("13800000001");
    now += 299;
    EXPECT_EQ(call("/notes/NotesForgetPassword", {{"code", fresh}, {"mobile", "13800000001"}, {"repassword", "new-password"}})["code"],
              1);
}

// Five requests 30 seconds apart each succeed, and an immediate repeat of each is refused. The
// sixth, at 150 s, meets the hourly limit. After advancing a further 3480 s, the first request is
// over an hour old and one more goes through. Seven codes go out: five, one to the other number
// and this last one.
TEST_F(ServiceClock, CodesAreLimitedPerIntervalAndPerHour)
{
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(requestCode("13800000001").empty()) << i;
        EXPECT_EQ(call("/notes/verifyRegistReCode", {{"mobile", "13800000001"}})["code"], 0) << "within 30 s";
        now += 30;
    }
    EXPECT_EQ(call("/notes/verifyRegistReCode", {{"mobile", "13800000001"}})["msg"], "验证码获取次数过多，请一小时后再试");
    EXPECT_FALSE(requestCode("13800000002").empty()) << "other numbers are not affected";
    now += 3600 - 4 * 30;
    EXPECT_FALSE(requestCode("13800000001").empty()) << "the oldest request left the hour";
    EXPECT_EQ(sent.size(), 7u);
}

// A token is good for 3599 seconds and refused with code 9 at 3600.
TEST_F(ServiceClock, TokensAndBindingCredentialsLastTheirLifetime)
{
    const auto signIn = call("/notes/NotesLogin", {{"mobile", "liming"}, {"password", "demo1234"}});
    ASSERT_EQ(signIn["code"], 1);
    const json places = {{"db", "APDB13/vezira/SafetyCheck.nsf"}, {"db_vw", "vw-StandardPlace"}, {"server", "s"},
                         {"token", signIn["userinfo"]["token"]}};
    now += 3599;
    EXPECT_EQ(call("/notes/notesStandardPlace", places)["code"], 1);
    now += 1;
    EXPECT_EQ(call("/notes/notesStandardPlace", places)["code"], 9);

    // The credential handed out as "password" expired with the sign-in.
    const auto reply = call("/notes/verifyRegistCode", {{"mobile", "13900000001"}});
    ASSERT_EQ(reply["code"], 1);
    const auto bind = call("/notes/NotesTellNo", {{"code", sent.back().second},
                                                  {"username", "liming"},
                                                  {"password", signIn["userinfo"]["password"]},
                                                  {"mobile", "13900000001"}});
    EXPECT_EQ(bind["msg"], "用户名或密码错误");
}

// Five wrong passwords lock the account for 30 s, whether it is named by user name or by phone
// number. The next wrong password after the lock locks it for 60 s, and a success resets the
// count.
TEST_F(ServiceClock, WrongPasswordsLockTheAccountForAGrowingDelay)
{
    for (int i = 0; i < 5; ++i) EXPECT_EQ(signIn("liming", "guess" + std::to_string(i))["msg"], "用户名或密码错误") << i;
    // Locked whichever way the account is named, the right password included.
    const auto locked = call("/notes/MobileLogin", {{"mobile", "13800000001"}, {"password", "demo1234"}});
    EXPECT_EQ(locked["code"], 0);
    EXPECT_EQ(locked["msg"], "密码错误次数过多，请30秒后再试");
    // Another account signing in from the same address shows that five wrong passwords don't yet
    // hold the address.
    EXPECT_EQ(signIn("wangfang", "demo1234")["code"], 1) << "other accounts are not affected";
    now += 29;
    EXPECT_EQ(signIn("liming", "demo1234")["code"], 0);
    now += 1;
    // A wrong password after the delay locks again, for twice as long.
    EXPECT_EQ(signIn("liming", "guess5")["msg"], "用户名或密码错误");
    EXPECT_EQ(signIn("liming", "demo1234")["msg"], "密码错误次数过多，请1分钟后再试");
    now += 60;
    EXPECT_EQ(signIn("liming", "demo1234")["code"], 1);
    EXPECT_EQ(signIn("liming", "guess6")["msg"], "用户名或密码错误") << "a success starts the count afresh";
    EXPECT_EQ(signIn("liming", "demo1234")["code"], 1);

    // Binding a phone checks the password too, under the same count.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(signIn("zhaolei", "guess", "192.0.2.2")["msg"], "用户名或密码错误");
    ASSERT_EQ(call("/notes/verifyRegistCode", {{"mobile", "13900000005"}})["code"], 1);
    const auto bind = callFrom("192.0.2.9", "/notes/NotesTellNo",
                               {{"code", sent.back().second}, {"username", "zhaolei"}, {"password", "demo1234"}, {"mobile", "13900000005"}});
    EXPECT_EQ(bind["msg"], "密码错误次数过多，请30秒后再试");
}

// Ten names, one wrong password each, all from one address: the address is held for 30 s, for any
// account, while other addresses get in.
TEST_F(ServiceClock, WrongPasswordsAreCountedPerClientAddress)
{
    // Ten names, none guessed more than its own limit allows, all from one address.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(signIn("user" + std::to_string(i), "x", "198.51.100.7")["msg"], "用户名或密码错误");
    EXPECT_EQ(signIn("liming", "demo1234", "198.51.100.7")["msg"], "密码错误次数过多，请30秒后再试");
    EXPECT_EQ(signIn("liming", "demo1234", "198.51.100.8")["code"], 1) << "other addresses are not affected";
    now += 30;
    EXPECT_EQ(signIn("liming", "demo1234", "198.51.100.7")["code"], 1);
}

// What a guesser learnt or caused before: each row starts from a fresh service and clock.
TEST(GuessingLimits, NeitherLinkNamesNorShutAccountsForGood)
{
    const struct {
        const char *what;
        std::function<void(ServiceClock &)> run;
    } rows[] = {
        {"a lock on an account's name says nothing about its number",
         [](ServiceClock &t) {
             for (int i = 0; i < 5; ++i) t.signIn("liming", "guess", "198.51.100.1");
             const auto known = t.call("/notes/MobileLogin", {{"mobile", "13800000001"}, {"password", "guess"}});
             const auto unknown = t.call("/notes/MobileLogin", {{"mobile", "13899999999"}, {"password", "guess"}});
             EXPECT_EQ(known, unknown);
         }},
        {"a wrong password an hour leaves the owner a way in",
         [](ServiceClock &t) {
             for (int i = 0; i < 5; ++i) t.signIn("liming", "guess", "198.51.100.1");
             for (int hour = 1; hour <= 5; ++hour) {
                 t.now += 3600;
                 t.signIn("liming", "guess", "198.51.100.1");
                 t.now += 30;
                 EXPECT_EQ(t.signIn("liming", "demo1234")["code"], 1) << "hour " << hour;
                 t.now += 60;
             }
         }},
        {"a lock ends within 15 minutes however often it was renewed",
         [](ServiceClock &t) {
             for (int i = 0; i < 12; ++i) {
                 t.signIn("liming", "guess", "198.51.100." + std::to_string(i));
                 t.now += 15 * 60;
             }
             EXPECT_EQ(t.signIn("liming", "demo1234")["code"], 1);
         }},
        {"a password reset by SMS lifts the lock",
         [](ServiceClock &t) {
             for (int i = 0; i < 5; ++i) t.signIn("liming", "guess", "198.51.100.1");
             const std::string code = t.requestCode("13800000001");
             ASSERT_EQ(t.call("/notes/NotesForgetPassword",
                              {{"code", code}, {"mobile", "13800000001"}, {"repassword", "fresh-password"}})["code"],
                       1);
             EXPECT_EQ(t.signIn("liming", "fresh-password")["code"], 1);
         }},
        {"wrong guesses from one address only slow the others behind it",
         [](ServiceClock &t) {
             const std::string site = "203.0.113.77";
             for (int i = 0; i < 10; ++i) t.signIn("user" + std::to_string(i), "x", site);
             // The guesser goes on whenever it may; a colleague at the same site still gets in.
             for (int i = 0; i < 6; ++i) {
                 t.now += 30;
                 EXPECT_EQ(t.signIn("other" + std::to_string(i), "x", site)["msg"], "用户名或密码错误");
             }
             t.now += 30;
             EXPECT_EQ(t.signIn("wangfang", "demo1234", site)["code"], 1);
         }},
    };
    // A gtest Test leaves TestBody to its subclasses, so this subclass gives it an empty body,
    // which lets each row build its own fixture with a fresh directory, store, clock and sent
    // list.
    struct Fresh : ServiceClock {
        void TestBody() override {}
    };
    for (const auto &row : rows) {
        // Failures inside a row are labelled with its description.
        SCOPED_TRACE(row.what);
        Fresh fresh;
        row.run(fresh);
    }
}

// Asking for a code for an unbound number and sending a wrong code both count as refusals against
// the address. After five of each, the address is held for one minute, no code is sent, and other
// addresses carry on.
TEST_F(ServiceClock, RefusalsOnTheCodePathsAreCountedPerClientAddress)
{
    const std::string prober = "203.0.113.5";
    // Probing which numbers are bound, and guessing codes for a number: both are refusals.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(callFrom(prober, "/notes/verifyRegistReCode", {{"mobile", "1390000001" + std::to_string(i)}})["msg"],
                  "该手机号未绑定账号");
        EXPECT_EQ(callFrom(prober, "/notes/NotesForgetPassword",
                           {{"code", "000000"}, {"mobile", "13800000002"}, {"repassword", "new-password"}})["code"],
                  0);
    }
    const auto held = callFrom(prober, "/notes/verifyRegistReCode", {{"mobile", "13800000001"}});
    EXPECT_EQ(held["code"], 0);
    EXPECT_EQ(held["msg"], "操作过于频繁，请1分钟后再试");
    EXPECT_TRUE(sent.empty()) << "no code goes out while the address is held";
    EXPECT_EQ(callFrom("203.0.113.6", "/notes/verifyRegistReCode", {{"mobile", "13800000001"}})["code"], 1);
    now += 60;
    EXPECT_EQ(callFrom(prober, "/notes/verifyRegistReCode", {{"mobile", "13800000002"}})["code"], 1);
}

// Each path gets null, an array, a string, an empty object and a token of the wrong type. Every
// reply must carry an integer code other than 1, and a throw would fail the test.
TEST_F(ServiceClock, NeverThrowsOnAnyParameterShape)
{
    for (const char *path : {"/notes/MobileLogin", "/notes/NotesTellNo", "/notes/notescreate", "/notes/notescreateDanger",
                             "/notes/QueryVersion2", "/notes/none"}) {
        for (const json &params : {json(nullptr), json::array(), json("x"), json::object(), json{{"token", 1}}}) {
            const auto reply = call(path, params);
            EXPECT_TRUE(reply["code"].is_number_integer());
            EXPECT_NE(reply["code"], 1) << path << " " << params.dump();
        }
    }
}

} // namespace
