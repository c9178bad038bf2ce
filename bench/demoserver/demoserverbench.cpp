// Figures for the demo server: two builds of it (this one and an older one) and a minimal TLS
// server as the reference, measured in one run on loopback. Prints ratios and the runs behind
// them; never part of the test suite.
//
//   veltrane_bench_demoserver --new BIN --old BIN [--reference BIN] [--seconds S]

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio> // jpeglib.h needs FILE first
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process environment, handed to posix_spawn so that each server starts with the benchmark's
// own variables.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Seconds on the steady clock as a double, so sub-millisecond upload times keep their fraction.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's runs in the order they ran. For
// {3,1,2} the result is 2, for {4,1,3,2} it is (2+3)/2 = 2.5, and an empty vector gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Joins the runs with single spaces in fixed notation. With decimals 3, {0.5, 1.25} prints as
// "0.500 1.250"; decimals 0 rounds request rates to whole numbers.
std::string runs(const std::vector<double>& values, int decimals = 3)
{
    std::ostringstream out;
    out.precision(decimals);
    out << std::fixed;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

// ---- servers ----

struct Server
{
    // "new", "old" or "reference". It keys the result maps and lets stop and uploadSeconds treat
    // the reference differently.
    std::string kind;
    // -1 while not running or once reaped; stop resets it, so a second stop returns at once.
    pid_t pid = -1;
    // The TLS service port read back from the server. 0 means it never reported one, which main
    // checks.
    int port = 0;
    // The plain HTTP file port, only read from a demo server's state file.
    int filePort = 0;
    std::string caFile;
    // The demo server's data directory; the reference leaves it empty.
    fs::path dataDir;
};

// Runs args[0] as a path, without a PATH search, with both stdout and stderr on stdoutFd; returns
// -1 when posix_spawn fails. The argv pointers borrow from args for the duration of the call.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Server startDemo(const std::string& kind, const std::string& binary)
{
    Server s;
    s.kind = kind;
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "veltrane-bench-XXXXXX").string();
    s.dataDir = ::mkdtemp(pattern.data());
    // The log sits beside the data directory, named after it. O_CLOEXEC keeps it out of later
    // children; spawn duplicates it onto the child's output, so the parent's copy is closed right
    // after.
    const int log = ::open((s.dataDir.string() + ".log").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    s.pid = spawn({binary, "--data", s.dataDir.string(), "--port", "0", "--file-port", "0",
                   "--pbkdf2-iterations", "1000"},
                  log);
    ::close(log);
    // The server writes server.json once it listens. Polling every 10 ms for up to 3000 tries
    // waits about 30 s, after which the ports stay 0.
    const auto state = s.dataDir / "server.json";
    for (int i = 0; i < 3000 && !fs::exists(state); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(state);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    // Plain regexes over the JSON text expect no space after each colon; a key that is not found
    // leaves its field at zero or empty.
    if (std::regex_search(text, m, std::regex("\"port\":([0-9]+)")))
        s.port = std::stoi(m[1]);
    if (std::regex_search(text, m, std::regex("\"filePort\":([0-9]+)")))
        s.filePort = std::stoi(m[1]);
    if (std::regex_search(text, m, std::regex("\"caFile\":\"([^\"]+)\"")))
        s.caFile = m[1];
    return s;
}

// The reference uses the certificate a demo server made, so one client setup fits both.
Server startReference(const std::string& binary, const Server& certificateFrom)
{
    Server s;
    s.kind = "reference";
    s.caFile = certificateFrom.caFile;
    // The pipe carries the reference's stdout back, and its port line is read from it.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return s;
    // Certificate and key come from the tls folder in the demo server's data directory.
    const auto tls = certificateFrom.dataDir / "tls";
    s.pid = spawn({binary, (tls / "server.pem").string(), (tls / "server-key.pem").string()},
                  pipeFds[1]);
    ::close(pipeFds[1]);
    // Reads until a newline arrives or 63 bytes are held; the last byte stays zero as the
    // terminator for sscanf.
    char line[64] = {};
    std::size_t got = 0;
    while (got < sizeof line - 1 && !std::memchr(line, '\n', got)) {
        const ssize_t n = ::read(pipeFds[0], line + got, sizeof line - 1 - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeFds[0]);
    // The reference prints "port N". If nothing matches, port stays 0 and main reports that a
    // server did not start.
    std::sscanf(line, "port %d", &s.port);
    return s;
}

// Sends SIGTERM, then polls up to 500 times 10 ms apart (about 5 s) for the exit, then sends
// SIGKILL and waits blocking. Either way the child is reaped.
void stop(Server& s)
{
    if (s.pid <= 0)
        return;
    ::kill(s.pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(s.pid, nullptr, WNOHANG) == s.pid) {
            s.pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (s.pid > 0) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, nullptr, 0);
        s.pid = -1;
    }
    std::error_code ec;
    // The reference has no data directory of its own, so only demo servers lose theirs; ec absorbs
    // removal errors.
    if (!s.dataDir.empty() && s.kind != "reference")
        fs::remove_all(s.dataDir, ec);
}

bool alive(const Server& s)
{
    // A WNOHANG wait returns 0 while the child still runs.
    return s.pid > 0 && ::waitpid(s.pid, nullptr, WNOHANG) == 0;
}

// Reads VmHWM, the resident-set high-water mark in KiB, from the server's /proc status. Returns 0
// when the file or the line is absent.
long peakKiB(const Server& s)
{
    std::ifstream status("/proc/" + std::to_string(s.pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// ---- a client ----

int connectTo(int port, int receiveBuffer = 0)
{
    // A blocking loopback socket. The receive buffer is set before connect, so the small windows
    // of Siege's slow readers apply from the start.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 30 s timeouts bound every read and write, so a stuck server makes a call fail instead of
    // hang.
    const timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Nagle is off so small requests leave at once.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One connection, TLS when the server is the service port.
class Connection
{
public:
    // The server argument supplies only the CA file; port picks the listener. A plain connection
    // stops after connect. For TLS the peer must verify against that CA with SNI "localhost". A
    // failed handshake clears OpenSSL's error queue and marks the object not ok, leaving ctx_ and
    // ssl_ for the destructor.
    Connection(const Server& server, bool tls, int port, int receiveBuffer = 0)
    {
        fd_ = connectTo(port, receiveBuffer);
        if (fd_ < 0 || !tls)
            return;
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(ctx_, server.caFile.c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, "localhost");
        if (SSL_connect(ssl_) != 1) {
            ERR_clear_error();
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Frees in reverse order of creation: the SSL, then its context, then the socket.
    ~Connection()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False when the connect or the handshake failed.
    [[nodiscard]] bool ok() const { return fd_ >= 0; }

    // Sends slices of at most 1 MiB, so the int length SSL_write takes cannot overflow. It loops
    // over partial writes and returns false on the first error or timeout. MSG_NOSIGNAL keeps a
    // closed plain peer from raising SIGPIPE.
    bool write(const std::string& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - sent, 1 << 20);
            const long n = ssl_ ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(chunk))
                                : ::send(fd_, bytes.data() + sent, chunk, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One answer, framed by its Content-Length; its status (0 when none came) and body.
    std::pair<int, std::string> answer()
    {
        // Reads until the blank line after the head, then until Content-Length body bytes are
        // held. Anything beyond stays in held_ for the next answer on a kept-alive connection.
        std::size_t end;
        while ((end = held_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return {0, {}};
        }
        const std::string head = held_.substr(0, end);
        std::size_t length = 0;
        std::smatch m;
        // A head without Content-Length counts as an empty body.
        if (std::regex_search(head, m, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)")))
            length = std::stoul(m[1]);
        while (held_.size() < end + 4 + length) {
            if (!fill())
                return {0, {}};
        }
        // The status follows "HTTP/1.1 " at offset 9, so "HTTP/1.1 200 OK" gives 200. A head of 12
        // characters or fewer gives 0.
        const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        std::string body = held_.substr(end + 4, length);
        held_.erase(0, end + 4 + length);
        return {status, body};
    }

    std::pair<int, std::string> exchange(const std::string& request)
    {
        if (!write(request))
            return {0, {}};
        return answer();
    }

private:
    // One read of up to 16 KiB appended to held_. It returns false on close, error or the 30 s
    // timeout.
    bool fill()
    {
        char buffer[16384];
        const long n =
            ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        held_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    // Bytes read but not yet consumed by answer.
    std::string held_;
};

// Builds a POST with Host, Content-Type and Content-Length. extra must be whole header lines, each
// ending in CRLF; they go before the blank line.
std::string post(const std::string& path, const std::string& type, const std::string& body,
                 const std::string& extra = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + type
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The small request behind the throughput figures. It has no Connection: close, so many go down
// one connection.
const std::string kVersionQuery =
    post("/VeltraneServer/notes/QueryVersion2", "application/x-www-form-urlencoded",
         "PhoneAppType=ios&edition=ios");
// Carries Connection: close, so each sign-in ends its connection.
const std::string kSignIn =
    post("/VeltraneServer/notes/NotesLogin", "application/x-www-form-urlencoded",
         "mobile=wangfang&password=demo1234", "Connection: close\r\n");

// Wraps the JPEG as the single part of a multipart body with boundary "bench", ending with the
// closing delimiter.
std::string uploadRequest(const std::string& jpeg)
{
    const std::string body =
        "--bench\r\nContent-Disposition: form-data; name=\"file\"; filename=\"image.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n"
        + jpeg + "\r\n--bench--\r\n";
    return post("/scfastdfs/fastdfs/upload/file/sample", "multipart/form-data; boundary=bench",
                body, "Connection: close\r\n");
}

// ---- pictures ----

// A 12-megapixel colour photograph stand-in: gradients with grain, about 3 MB at quality 85.
std::string photo(int seed, int width = 4000, int height = 3000, bool progressiveEveryBit = false)
{
    // libjpeg writes into a buffer that jpeg_mem_dest allocates and grows. It is copied into the
    // string and then freed.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // The progressive variant is grayscale, so its scan script names only component 0.
    info.input_components = progressiveEveryBit ? 1 : 3;
    info.in_color_space = progressiveEveryBit ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    std::vector<jpeg_scan_info> script;
    if (progressiveEveryBit) {
        // Every coefficient band on its own, then refined bit by bit: 694 scans.
        script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
        // Each AC band gets a first pass at bit 10 and ten refinements, 11 scans, so the DC scan
        // plus 63 × 11 gives the total.
        for (int band = 1; band <= 63; ++band) {
            script.push_back({1, {0, 0, 0, 0}, band, band, 0, 10});
            for (int bit = 9; bit >= 0; --bit)
                script.push_back({1, {0, 0, 0, 0}, band, band, bit + 1, bit});
        }
        // libjpeg keeps this pointer while compressing, so script must live until
        // jpeg_finish_compress; it lasts to the end of the function.
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // Seeded per call, so equal arguments yield equal bytes.
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<unsigned char> row(static_cast<std::size_t>(width)
                                   * static_cast<std::size_t>(info.input_components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<int>(i) / info.input_components;
            const int c = static_cast<int>(i) % info.input_components;
            // Each channel slopes differently across x and y, and the seed shifts the pattern. For
            // x=100, y=0, c=0 and seed 1, base is (300+40)/16 = 21. Noise of -20 to 19, clamped to
            // 0..255, adds the grain.
            const int base = (x * (3 + c) + y * (2 + c) + seed * 40) / 16;
            row[i] = static_cast<unsigned char>(
                std::clamp(base % 256 + static_cast<int>(random() % 40) - 20, 0, 255));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// ---- measurements ----

// Small requests per second over `connections` kept-alive connections.
double requestsPerSecond(const Server& s, int connections, double seconds)
{
    // Each thread holds one kept-alive TLS connection and counts exchanges that answer 200; any
    // other answer ends that thread.
    std::atomic<long> done{0};
    std::atomic<bool> stopFlag{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&] {
            Connection c(s, true, s.port);
            while (c.ok() && !stopFlag) {
                if (c.exchange(kVersionQuery).first != 200)
                    break;
                ++done;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // handshakes out of the count
    // Only requests inside the window count: the counter is sampled at its start and end, and the
    // rate divides by the measured span, not the requested one.
    const long before = done;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long counted = done - before;
    const double elapsed = secondsSince(start);
    // Threads see the flag after their current exchange, so each join waits at most one round
    // trip.
    stopFlag = true;
    for (auto& t : threads)
        t.join();
    return static_cast<double>(counted) / elapsed;
}

// One upload on a fresh connection (handshake included, as the client does): seconds, or -1.
double uploadSeconds(const Server& s, const std::string& request)
{
    const auto start = Clock::now();
    Connection c(s, true, s.port);
    const auto [status, body] = c.exchange(request);
    const double elapsed = secondsSince(start);
    // The reference always returns the same JSON, so only a demo server's reply is checked for
    // success.
    const bool stored =
        status == 200
        && (s.kind == "reference" || body.find("\"success\":true") != std::string::npos);
    return stored ? elapsed : -1;
}

// Starts every upload at once, each on its own thread and fresh connection, and times the whole
// batch. A single failed upload makes the figure -1.
double batchSeconds(const Server& s, const std::vector<std::string>& requests)
{
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (const auto& r : requests) {
        // The init-capture ties each thread to its own element of requests.
        threads.emplace_back([&, &request = r] {
            if (uploadSeconds(s, request) < 0)
                ++failed;
        });
    }
    for (auto& t : threads)
        t.join();
    return failed ? -1 : secondsSince(start);
}

// Uses a fresh TLS connection per sign-in. Only a 200 whose body holds "code":1 counts; anything
// else gives -1.
double signInSeconds(const Server& s)
{
    const auto start = Clock::now();
    Connection c(s, true, s.port);
    const auto [status, body] = c.exchange(kSignIn);
    return status == 200 && body.find("\"code\":1") != std::string::npos ? secondsSince(start) : -1;
}

// The first /files/ path of 32 hex digits and .jpg in a reply, or empty when none is present.
std::string storedPath(const std::string& uploadReply)
{
    std::smatch m;
    return std::regex_search(uploadReply, m, std::regex("(/files/[0-9a-f]{32}\\.jpg)"))
               ? m[1].str()
               : std::string();
}

// The connections that once took the servers down: 64 slow peers, two idle upload heads and six
// slow readers of a 30 MiB photo. Held until destroyed.
struct Siege
{
    // The owning pointers keep every connection open until the Siege is destroyed, which closes
    // them all.
    std::vector<std::unique_ptr<Connection>> held;

    // Sixteen rounds of four plain connections, 64 in all. One is silent on the service port, and
    // one there sends a partial handshake prefix. On the file port, one sends a head cut after its
    // request line, and one declares a 100-byte body but sends 1 byte. Then come two TLS heads
    // announcing 24 MiB uploads and six 4 KiB-window readers of the big photo.
    explicit Siege(const Server& s, const std::string& bigPhotoPath)
    {
        // The length is given explicitly because the literal holds zero bytes that would otherwise
        // end it.
        const std::string partialHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
        for (int i = 0; i < 16; ++i) {
            held.push_back(std::make_unique<Connection>(s, false, s.port));
            held.push_back(std::make_unique<Connection>(s, false, s.port));
            held.back()->write(partialHello);
            held.push_back(std::make_unique<Connection>(s, false, s.filePort));
            held.back()->write("GET / HTTP/1.1\r\n");
            held.push_back(std::make_unique<Connection>(s, false, s.filePort));
            held.back()->write("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nx");
        }
        const std::string head =
            "POST /scfastdfs/fastdfs/upload/file/sample HTTP/1.1\r\nHost: localhost\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 25165824\r\n\r\n";
        for (int i = 0; i < 2; ++i) {
            held.push_back(std::make_unique<Connection>(s, true, s.port));
            held.back()->write(head);
        }
        for (int i = 0; i < 6; ++i) {
            held.push_back(std::make_unique<Connection>(s, false, s.filePort, 4096));
            held.back()->write("GET " + bigPhotoPath + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        }
    }
};

// Inserts comment segments (FF FE marker, then a two-byte length counting itself) right after the
// two-byte start-of-image marker until the data reaches size. Each pass adds its payload plus 4
// bytes. Payloads stop at 65533, so the length field stays within 65535.
std::string padded(std::string jpeg, std::size_t size)
{
    std::string padding;
    while (jpeg.size() + padding.size() < size) {
        const std::size_t body = std::min<std::size_t>(65533, size - jpeg.size() - padding.size());
        padding += "\xFF\xFE";
        padding += static_cast<char>((body + 2) >> 8);
        padding += static_cast<char>((body + 2) & 0xFF);
        padding.append(body, 'p');
    }
    return jpeg.insert(2, padding);
}

// The holes of before, one after the other on one server: its peak memory over them, in MiB.
std::string abusePeak(const Server& s, const std::string& bigUpload, const std::string& bomb)
{
    std::ostringstream out;
    // The progressive bomb goes up first; its reply is not checked.
    Connection(s, true, s.port).exchange(uploadRequest(bomb));
    // The stored path of the 30 MiB upload is what the siege's slow readers request.
    const std::string big = storedPath(Connection(s, true, s.port).exchange(bigUpload).second);
    {
        // The siege stands for 3 s, with one sign-in through it, before its destructor closes
        // every connection.
        Siege siege(s, big);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        (void)signInSeconds(s);
    }
    {
        std::atomic<bool> stopFlag{false};
        // For 2 s this thread opens plain connections to the service port as fast as it can. It
        // keeps the newest 1500 and closes the oldest beyond that; failed connects are kept as -1
        // and skipped when closing.
        std::thread flood([&] {
            std::deque<int> open;
            while (!stopFlag) {
                open.push_back(connectTo(s.port));
                if (open.size() > 1500) {
                    if (open.front() >= 0)
                        ::close(open.front());
                    open.pop_front();
                }
            }
            for (const int fd : open) {
                if (fd >= 0)
                    ::close(fd);
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stopFlag = true;
        flood.join();
    }
    // A single form field of 900 000 characters in the small version request.
    Connection(s, true, s.port)
        .exchange(post("/VeltraneServer/notes/QueryVersion2", "application/x-www-form-urlencoded",
                       "edition=ios&note=" + std::string(900000, 'a')));
    // VmHWM only grows, so this is the peak over everything so far; dividing by 1024 gives whole
    // MiB.
    out << "before the Range header " << peakKiB(s) / 1024 << " MiB";
    // 200 ranges of a 1 MiB photo: enough to show the copies, not enough to take the machine
    // (2 000 of a larger one abort the old build).
    const std::string small =
        storedPath(Connection(s, true, s.port)
                       .exchange(uploadRequest(padded(photo(11, 320, 240), 1024 * 1024)))
                       .second);
    // Every range is "0-", the whole file, so the header reads "0-,0-,..." with 200 entries.
    std::string ranges;
    for (int i = 0; i < 200; ++i)
        ranges += (i ? ",0-" : "0-");
    Connection(s, false, s.filePort)
        .exchange("GET " + small + " HTTP/1.1\r\nHost: localhost\r\nRange: bytes=" + ranges
                  + "\r\n\r\n");
    // Allows the server a second to finish the request, or exit, before its state is read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (alive(s)) {
        out << ", after it " << peakKiB(s) / 1024 << " MiB";
    } else {
        out << ", then it died of the Range header";
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    // Arguments come in pairs of --name value. A trailing unpaired argument is ignored, and a
    // repeated name keeps its last value.
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
#ifdef VELTRANE_DEMO_SERVER
    // A build defining VELTRANE_DEMO_SERVER supplies --new. REFERENCE_SERVER is used
    // unconditionally, so the build defines it.
    if (!args.count("--new"))
        args["--new"] = VELTRANE_DEMO_SERVER;
#endif
    if (!args.count("--reference"))
        args["--reference"] = REFERENCE_SERVER;
    if (!args.count("--new") || !args.count("--old")) {
        std::cerr << "usage: " << argv[0]
                  << " --new BIN --old BIN [--reference BIN] [--seconds S]\n";
        return 2;
    }
    // --seconds sets each throughput window; 3 s when absent.
    const double seconds = args.count("--seconds") ? std::stod(args["--seconds"]) : 3.0;
    // Which figures to take: any of throughput, upload, batch, siege, memory (default: all).
    const std::string parts =
        args.count("--parts") ? args["--parts"] : "throughput,upload,batch,siege,memory";
    // A substring test, so "--parts upload,memory" picks those two in any order and with any
    // separator.
    const auto wanted = [&](const char* part) { return parts.find(part) != std::string::npos; };
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft descriptor limit to 8192, capped at the hard limit. This allows for the
    // siege's connections and the flood's 1500.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);

    std::cout << "making pictures..." << std::endl;
    std::vector<std::string> batch;
    // Eight 4000×3000 photos from seeds 1 to 8; the first also serves as the single upload.
    for (int i = 0; i < 8; ++i)
        batch.push_back(uploadRequest(photo(i + 1)));
    const std::string single = batch.front();
    // The same size, but a tiny picture behind comment segments: the check costs next to nothing,
    // so this one shows the way in (TLS, HTTP, multipart, disk) alone.
    const std::string plumbing = uploadRequest(padded(photo(12, 64, 48), photo(1).size()));
    // A 640×480 picture padded to 30 MiB, which the slow readers later fetch.
    const std::string bigUpload = uploadRequest(padded(photo(9, 640, 480), 30 * 1024 * 1024));
    // A 2048×2048 grayscale JPEG with the per-band progressive script.
    const std::string bomb = photo(10, 2048, 2048, true);
    // photo is deterministic, so photo(1) here has the same size as the batch's first photo.
    std::cout << "photo " << photo(1).size() / 1024 << " KiB, bomb " << bomb.size() / 1024 << " KiB"
              << std::endl;

    Server now = startDemo("new", args["--new"]);
    Server before = startDemo("old", args["--old"]);
    // The reference takes the new server's certificate, so it can only start after that server.
    Server reference = startReference(args["--reference"], now);
    if (!now.port || !before.port || !reference.port) {
        std::cerr << "a server did not start\n";
        return 1;
    }

    // Throughput: the three in turn, three rounds, so that drift on a shared machine spreads.
    std::map<std::string, std::vector<double>> one, sixteen;
    // Each round measures the three in turn, with one connection and then sixteen. The bound is 0
    // when throughput is not wanted, leaving the maps empty.
    for (int round = 0; round < (wanted("throughput") ? 5 : 0); ++round) {
        for (Server* s : {&reference, &now, &before}) {
            one[s->kind].push_back(requestsPerSecond(*s, 1, seconds));
            sixteen[s->kind].push_back(requestsPerSecond(*s, 16, seconds));
        }
    }
    // A ratio above 1 means more requests per second than the reference.
    for (const char* kind : {"new", "old"}) {
        if (!wanted("throughput"))
            break;
        std::cout << "small requests, 1 connection, " << kind
                  << " / reference: " << median(one[kind]) / median(one["reference"]) << "  (req/s "
                  << runs(one[kind], 0) << " vs " << runs(one["reference"], 0) << ")\n";
        std::cout << "small requests, 16 connections, " << kind
                  << " / reference: " << median(sixteen[kind]) / median(sixteen["reference"])
                  << "  (req/s " << runs(sixteen[kind], 0) << " vs "
                  << runs(sixteen["reference"], 0) << ")\n";
    }

    // One 3 MB upload, fresh connection each.
    std::map<std::string, std::vector<double>> upload, padding;
    // Each round times the real photo and the padded tiny one on a fresh connection for all three
    // servers.
    for (int round = 0; round < (wanted("upload") ? 5 : 0); ++round) {
        for (Server* s : {&reference, &now, &before}) {
            upload[s->kind].push_back(uploadSeconds(*s, single));
            padding[s->kind].push_back(uploadSeconds(*s, plumbing));
        }
    }
    for (const char* kind : {"new", "old"}) {
        if (!wanted("upload"))
            break;
        std::cout << "one 3 MB upload, " << kind
                  << " / reference: " << median(upload[kind]) / median(upload["reference"])
                  << "  (s " << runs(upload[kind]) << " vs " << runs(upload["reference"]) << ")\n";
        std::cout << "one 3 MB upload of a tiny padded picture, " << kind
                  << " / reference: " << median(padding[kind]) / median(padding["reference"])
                  << "  (s " << runs(padding[kind]) << " vs " << runs(padding["reference"])
                  << ")\n";
    }

    // Eight photos at once.
    std::map<std::string, std::vector<double>> eight;
    // The reference has no batch figure; the batch compares new with old only.
    for (int round = 0; round < (wanted("batch") ? 3 : 0); ++round) {
        for (Server* s : {&now, &before})
            eight[s->kind].push_back(batchSeconds(*s, batch));
    }
    if (wanted("batch"))
        std::cout << "8-photo batch, new / old: " << median(eight["new"]) / median(eight["old"])
                  << "  (s " << runs(eight["new"]) << " vs " << runs(eight["old"]) << ")\n";
    // The reference stops once the last figure using it is taken.
    stop(reference);

    // A sign-in while the siege holds connections.
    for (Server* s : {&now, &before}) {
        if (!wanted("siege"))
            break;
        // Five idle sign-ins come first. Then the big upload gives the path the slow readers ask
        // for, and five more sign-ins follow after the siege has stood for a second.
        std::vector<double> idle, loaded;
        for (int i = 0; i < 5; ++i)
            idle.push_back(signInSeconds(*s));
        const std::string big =
            storedPath(Connection(*s, true, s->port).exchange(bigUpload).second);
        {
            Siege siege(*s, big);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int i = 0; i < 5; ++i)
                loaded.push_back(signInSeconds(*s));
        }
        // A failed sign-in records -1, which max_element does not pick over a success; the count
        // of -1 entries flags it instead.
        const double worst = *std::max_element(loaded.begin(), loaded.end());
        std::cout << "sign-in under siege, " << s->kind << ": worst " << worst << " s"
                  << (std::count(loaded.begin(), loaded.end(), -1.0) ? " (some failed)" : "")
                  << ", median / median idle " << median(loaded) / median(idle) << "  (s "
                  << runs(loaded) << " vs idle " << runs(idle) << ")\n";
    }
    stop(now);
    stop(before);

    // Peak memory over the abuse, each on a fresh server.
    for (const auto& [kind, binary] :
         {std::pair{"new", args["--new"]}, std::pair{"old", args["--old"]}}) {
        if (!wanted("memory"))
            break;
        // A fresh server per build, so its VmHWM covers only the abuse run.
        Server s = startDemo(kind, binary);
        std::cout << "peak memory over the abuse, " << kind << ": " << abusePeak(s, bigUpload, bomb)
                  << "\n";
        stop(s);
    }
    return 0;
}
