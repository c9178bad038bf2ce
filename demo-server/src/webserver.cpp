/*
 * Runs two libmicrohttpd daemons: an HTTPS service port for the notes handlers and the photo
 * upload, and a plain HTTP port that serves fixed pages and stored files. For every request the
 * library calls onRequest several times. The first call creates an Exchange and runs begin (head
 * checks), calls with data go to receive, and the final call goes to complete, which answers. All
 * connections share one body-byte budget (bodyBytes), the background check pool and the Linger set
 * for refused connections. The expected order is construct (reads the PEM files), bind, start,
 * then stop, which the destructor also calls.
 */
#include "webserver.h"

#include "background.h"
#include "linger.h"
#include "log.h"
#include "params.h"
#include "uploads.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace demo {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Only POST requests under this prefix become Service exchanges. answerService strips the first
// segment, leaving a path that starts with "/notes/".
constexpr std::string_view kNotesPrefix = "/VeltraneServer/notes/";
// Only a POST here becomes an upload. Any refusal on this path uses the upload reply shape
// (success/msg) instead of code/msg.
constexpr std::string_view kUploadPath = "/scfastdfs/fastdfs/upload/file/sample";
constexpr const char *kJsonType = "application/json;charset=UTF-8";
constexpr const char *kHtmlType = "text/html;charset=UTF-8";

// What a request may look like before a handler sees it. The library bounds the head as a
// whole through the connection's memory; the finer limits are ours.
constexpr std::size_t kMaxTarget = 8 * 1024;
// A single header line, counted as name, ": " and value.
constexpr std::size_t kMaxHeaderLine = 8 * 1024;
constexpr std::size_t kMaxHeaderLines = 100;
// Covers the target plus all header lines, each counted with 4 bytes of separators.
constexpr std::size_t kMaxHead = 32 * 1024;
// Memory the library gives each connection, which also bounds the head as a whole.
constexpr std::size_t kConnectionMemory = 64 * 1024;
// Largest body the file port accepts; a larger announced length gets 413.
constexpr std::size_t kMaxFilePortBody = 64 * 1024;
// Added to maxUploadBytes for the boundaries and part headers around the file.
constexpr std::size_t kMultipartFraming = 64 * 1024; // around the largest file we accept
// Bodies held at once (service bodies in memory, uploads on their way to disk), counted as
// their bytes arrive: an announced length reserves nothing.
constexpr std::size_t kBodyBudget = 48 * 1024 * 1024;
// A body must arrive within this much plus the time its length takes at kMinBodyRate.
constexpr auto kBodyGrace = std::chrono::seconds(10);
// For example, an announced 1 MiB gives 1048576 × 1000 / 262144 = 4000 ms, so the body must be in
// within 14 s.
constexpr std::size_t kMinBodyRate = 256 * 1024;
// Any connection silent this long (for its head, its body, or between requests) or not
// taking its answer for this long is closed.
constexpr unsigned kIdleSeconds = 10;
// Applied to each daemon separately through the library's per-IP limit.
constexpr unsigned kConnectionsPerAddress = 64;
// Request handlers are short (password hashing is the longest); picture checks run elsewhere.
constexpr unsigned kServiceThreads = 4;
// File-port threads; serving a file is handed to the library and holds no thread while reading.
constexpr unsigned kFileThreads = 2;
// Threads and queue depth for JPEG checks. Once the queue is full, an upload is answered 503.
constexpr std::size_t kCheckThreads = 2;
constexpr std::size_t kMaxQueuedChecks = 32;
// Longer paths are cut in the log line and marked with "...".
constexpr std::size_t kMaxLoggedTarget = 512;
// At most 10 library messages are logged per 10-second window for each daemon's stream of
// messages; the rest are counted.
constexpr int kLibraryMessagesPerWindow = 10;
constexpr auto kLibraryMessageWindow = std::chrono::seconds(10);

// Invalid UTF-8 becomes U+FFFD instead of throwing from dump.
std::string dumpJson(const json &value)
{
    // Replies only ever hold checked UTF-8, but a stray byte must never turn into an exception.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The reply shape the upload client reads, with success false.
json uploadRefused(const std::string &msg)
{
    return json{{"success", false}, {"msg", msg}};
}

// title and body are inserted without escaping, so callers pass markup.
std::string pageHtml(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + title + "</title>"
           "<style>body{font-family:sans-serif;margin:1.5em;line-height:1.6;color:#222}"
           "h1{color:#c62828;font-size:1.4em}li{margin:.4em 0}</style></head><body>"
           "<h1>" + title + "</h1>" + body + "</body></html>\n";
}

// Built once on first use; later calls return the same string.
const std::string &announcementPage()
{
    static const std::string page = pageHtml(
        "安全生产信息公告",
        "<p>本月安全生产重点工作：</p><ol>"
        "<li>雨季来临，各采场加强边坡巡查，发现裂缝、浮石立即上报。</li>"
        "<li>破碎车间设备检修期间严格执行停电挂牌制度。</li>"
        "<li>进入作业现场必须正确佩戴安全帽等个体防护用品。</li>"
        "<li>发现隐患请通过“隐患登记”及时登记并拍照。</li></ol>"
        "<p>安全环保部</p>");
    return page;
}

const std::string &downloadPage()
{
    static const std::string page = pageHtml(
        "Veltrane 新版本",
        "<p>这是演示服务器的下载页面。正式环境中，此处提供新版本安装包。</p>");
    return page;
}

const std::string &indexPage()
{
    static const std::string page = pageHtml(
        "Veltrane 演示服务器",
        "<ul><li><a href=\"/announcements/notice.html\">安全生产信息公告</a></li>"
        "<li><a href=\"/downloads/index.html\">新版本下载</a></li></ul>");
    return page;
}

// Any status not listed, 400 included, gets the generic malformed-request text.
std::string refusalMessage(int status)
{
    switch (status) {
    case 404: return "接口不存在";
    case 411: return "请求须带 Content-Length";
    case 413: return "请求内容过大";
    case 414: return "请求地址过长";
    case 416: return "请求范围无效";
    case 431: return "请求头过大";
    case 503: return "服务器繁忙，请稍后再试";
    }
    return "请求格式错误";
}

// Compares byte by byte after tolower. Strings of different length never match.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// HTTP token characters: letters, digits and the listed symbols.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is not all digits, so an empty Content-Length or range bound is rejected.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns -1 for a non-hex character, which decodePath treats as "leave the % as is".
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path as the handlers and the log see it: %XX decoded (a NUL included, which a C string
// would cut), anything else left as it came.
std::string decodePath(std::string_view target)
{
    // The query is dropped before decoding. For example, "/a%2Fb?x=1" becomes "/a/b", while "%zz"
    // and a trailing "%4" stay as they came.
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        const int hi = target[i] == '%' && i + 2 < target.size() ? hexValue(target[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(target[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += target[i];
        }
    }
    return out;
}

// The library decodes the target in place, up to the first NUL; we decode it ourselves.
size_t keepTargetAsSent(void *, MHD_Connection *, char *text)
{
    // Returning the full length tells the library the text was left unchanged.
    return std::char_traits<char>::length(text);
}

std::string addressText(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (addr && addr->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    } else if (addr && addr->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    }
    std::string out = text;
    // An IPv4-mapped IPv6 address loses its "::ffff:" prefix, so IPv4 clients of a dual-stack
    // socket log in dotted form.
    if (out.starts_with("::ffff:") && out.find('.') != std::string::npos) out.erase(0, 7);
    // An unknown family or failed conversion leaves text empty.
    return out.empty() ? std::string("unknown") : out;
}

std::string headerValue(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    // A missing header gives an empty string, which callers treat as absent.
    return value ? value : "";
}

// Connections per port: each takes a descriptor; keep room for the database, files and threads.
unsigned connectionLimit()
{
    // Without a readable limit, falls back to 256 connections per port.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
    // Raises the soft limit toward 4096 when the hard limit allows, then re-reads what actually
    // took effect.
    if (limit.rlim_cur < limit.rlim_max && limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // 128 descriptors are kept back, and the rest is halved because both daemons get this limit. A
    // soft limit of 1024 gives (1024 − 128) / 2 = 448. 4096 gives 1984, clamped to 1024. A soft
    // limit at or below 128 gives 32.
    const auto usable = limit.rlim_cur > 128 ? (limit.rlim_cur - 128) / 2 : 32;
    return static_cast<unsigned>(std::clamp<rlim_t>(usable, 32, 1024));
}

// Binds address:port (0 picks a free one): the port and the listening descriptor.
std::pair<int, int> openListener(const std::string &address, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    // An empty address or "*" binds the wildcard through AI_PASSIVE.
    const char *host = address.empty() || address == "*" ? nullptr : address.c_str();
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) return {-1, -1};
    int fd = -1;
    // Tries each resolved address and stops at the first that both binds and listens.
    for (addrinfo *ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        // Address reuse only: a second server must not share the port (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (ai->ai_family == AF_INET6) {
            // Turning IPV6_V6ONLY off lets an IPv6 wildcard socket accept IPv4 clients too.
            int no = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        }
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) return {-1, -1};
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    // Reads back the port actually bound, which differs from the request when 0 was asked for.
    const int actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(bound).sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in &>(bound).sin_port);
    return {actual, fd};
}

std::string readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream failure other than end of file throws; WebServer's constructor lets it propagate.
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + file.string());
    return text;
}

// What the head says about the request, gathered in one pass over its header lines.
struct HeadFacts {
    std::size_t lines = 0;
    std::size_t bytes = 0;
    bool longLine = false;
    bool badName = false;
    bool transferEncoding = false;
    bool badLength = false;
    // The first Content-Length text. A later one differing from it sets badLength.
    std::optional<std::string> length;
};

MHD_Result noteHeader(void *cls, MHD_ValueKind, const char *key, size_t keySize, const char *value, size_t valueSize)
{
    auto &facts = *static_cast<HeadFacts *>(cls);
    const std::string_view name(key, keySize);
    const std::string_view text(value ? value : "", value ? valueSize : 0);
    ++facts.lines;
    // The 4 extra bytes count ": " and CRLF.
    facts.bytes += name.size() + text.size() + 4;
    if (name.size() + 2 + text.size() > kMaxHeaderLine) facts.longLine = true;
    // A name is a token: a NUL, a blank or a control character in it is how requests get smuggled.
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) facts.badName = true;
    // The library reads a head in place, each value after its name. It joins a folded line
    // (an old form, refused by us as a way to smuggle headers) onto the name, which it then
    // copies elsewhere, so the value comes to lie before its name.
    if (value && valueSize > 0 && value < key) facts.badName = true;
    if (equalsIgnoreCase(name, "Transfer-Encoding")) facts.transferEncoding = true;
    if (equalsIgnoreCase(name, "Content-Length")) {
        // At most 15 digits keeps stoull far from overflow. Repeated identical Content-Length
        // headers are accepted, differing ones are not.
        if (!allDigits(text) || text.size() > 15 || (facts.length && *facts.length != text)) facts.badLength = true;
        facts.length = std::string(text);
    }
    return MHD_YES;
}

} // namespace

// One request, from its head to the end of its answer.
struct Exchange {
    // Drain, the default, reads and drops the body and gives a 404 on the service port. Every
    // file-port request stays Drain.
    enum class Kind { Service, Upload, Drain };

    // Used by the destructor to return this request's share of the body budget.
    WebServer::Impl &server;
    Kind kind = Kind::Drain;
    std::string method;
    std::string path;
    std::string host;
    std::string contentType;
    std::string peer;
    // Set in begin from the announced length; receive gives up once it passes.
    Clock::time_point bodyDeadline;
    std::string body;
    // Set only for Upload exchanges; answerUpload dereferences it without a check.
    std::unique_ptr<UploadReceiver> upload;
    // Bytes this exchange has counted against bodyBytes, returned by release.
    std::size_t budgetTaken = 0;
    // Once set, the rest of the body is swallowed and complete answers 503.
    bool overBudget = false;
    // Set when the upload goes to the check pool. The next complete call then reads the outcome
    // instead of calling finish again.
    bool checking = false;

    explicit Exchange(WebServer::Impl &s) : server(s) {}
    ~Exchange();
};

struct WebServer::Impl {
    // Per connection, for as long as it is open.
    struct Peer {
        // Set by begin on a refusal. onConnection then gives a duplicate of the socket to Linger
        // when the connection closes.
        bool linger = false; // refused before its body was read
    };

    struct Site {
        // Each Site is passed as cls to the library callbacks, which recover the server from it.
        Impl *server;
        bool service; // the HTTPS port; else the file port
    };

    Service &service;
    FileStore &files;
    WebServerConfig config;
    Site serviceSite{this, true};
    Site fileSite{this, false};
    int listenFd = -1;
    int fileListenFd = -1;
    int port = 0;
    int filePort = 0;
    MHD_Daemon *serviceDaemon = nullptr;
    MHD_Daemon *fileDaemon = nullptr;
    std::string certPem;
    std::string keyPem;
    // Body bytes held by all connections on both ports, checked against kBodyBudget.
    std::atomic<std::size_t> bodyBytes{0};
    // Created in start and stopped first in stop.
    std::unique_ptr<BackgroundWork> checks;
    std::unique_ptr<Linger> linger;

    Impl(Service &s, FileStore &f, WebServerConfig c) : service(s), files(f), config(std::move(c)) {}

    [[nodiscard]] std::string advertisedHost() const
    {
        const std::string &bind = config.bindAddress;
        // A wildcard bind is advertised as loopback, and an IPv6 address gets brackets.
        if (bind.empty() || bind == "0.0.0.0" || bind == "::" || bind == "*") return "127.0.0.1";
        if (bind.find(':') != std::string::npos) return "[" + bind + "]";
        return bind;
    }

    // Addresses handed out name the host the client itself used, so a phone that reached us
    // through the LAN address is sent back to that address: a name or IPv4 address, or an IPv6
    // address in brackets, with an optional port.
    [[nodiscard]] std::string hostOf(const Exchange &ex) const
    {
        std::string_view host = ex.host;
        // For example, "[::1]:8080" splits at "]:" into "[::1]" and port "8080", while "host:443"
        // splits at its last colon. A port that is not 1 to 5 digits makes the whole Host
        // unusable.
        const auto colon = host.starts_with('[') ? host.find("]:") : host.rfind(':');
        if (colon != std::string_view::npos) {
            const auto digits = host.substr(colon + (host.starts_with('[') ? 2 : 1));
            if (digits.empty() || digits.size() > 5 || !allDigits(digits)) return advertisedHost();
            host = host.substr(0, colon + (host.starts_with('[') ? 1 : 0));
        }
        // Brackets must hold only hex digits, colons and dots. Anything else, or an empty Host,
        // falls back to advertisedHost.
        const bool bracketed = host.size() >= 4 && host.size() <= 47 && host.front() == '[' && host.back() == ']'
                               && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
                                      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
                                  });
        const bool name = !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
        });
        return bracketed || name ? std::string(host) : advertisedHost();
    }

    // ---- answers ----

    static MHD_Result queue(MHD_Connection *connection, const Exchange &ex, bool service, int status,
                            MHD_Response *response, bool close)
    {
        // Every answer goes through here and gets one log line with scheme, method, path and
        // status.
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), response);
        // The library keeps what it needs of the response once queued, so our reference is dropped
        // either way.
        MHD_destroy_response(response);
        std::string path = ex.path.empty() ? "-" : ex.path;
        if (path.size() > kMaxLoggedTarget) path = path.substr(0, kMaxLoggedTarget) + "...";
        logLine(std::string(service ? "https " : "http ") + (ex.method.empty() ? "-" : ex.method) + " " + path + " "
                + std::to_string(status));
        return result;
    }

    static MHD_Result send(MHD_Connection *connection, const Exchange &ex, bool service, int status,
                           const std::string &body, const char *type, bool close = false)
    {
        // MUST_COPY lets the library keep its own copy, so body may be a temporary.
        MHD_Response *response =
            MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        return queue(connection, ex, service, status, response, close);
    }

    static MHD_Result sendJson(MHD_Connection *connection, const Exchange &ex, int status, const json &value,
                               bool close = false)
    {
        return send(connection, ex, true, status, dumpJson(value), kJsonType, close);
    }

    // A refusal before or instead of the handler; the connection ends with it, since what is
    // left of the request (a body we did not read) cannot be told from the next one.
    static MHD_Result refuse(MHD_Connection *connection, const Exchange &ex, bool service, int status)
    {
        // The file port answers with an HTML page, the service port with JSON. Both close the
        // connection.
        const std::string msg = refusalMessage(status);
        if (!service) {
            return send(connection, ex, false, status, pageHtml(std::to_string(status), "<p>" + msg + "</p>"), kHtmlType,
                        true);
        }
        const json body = ex.path == kUploadPath ? uploadRefused(msg)
                                                 : json{{"code", reply_code::kInvalidRequest}, {"msg", msg}};
        return sendJson(connection, ex, status, body, true);
    }

    // ---- the head ----

    // 0 when the head is acceptable, else the status that refuses it.
    static int checkHead(MHD_Connection *connection, std::string_view target, const Exchange &ex, std::size_t maxBody)
    {
        // Checks run in this order: target length (414), head size (431), header names (400),
        // Transfer-Encoding (411), Content-Length form (400), missing length on POST, PUT or PATCH
        // (411), length over maxBody (413).
        if (target.size() > kMaxTarget) return 414;
        HeadFacts facts;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &noteHeader, &facts);
        if (facts.longLine || facts.lines > kMaxHeaderLines || facts.bytes + target.size() > kMaxHead) return 431;
        if (facts.badName) return 400;
        // A body whose size is not known in advance cannot be bounded before it is read.
        if (facts.transferEncoding) return 411;
        if (facts.badLength) return 400;
        const bool bodyMethod = ex.method == "POST" || ex.method == "PUT" || ex.method == "PATCH";
        if (!facts.length && bodyMethod) return 411;
        // stoull cannot throw here because badLength already ruled out non-digits and more than 15
        // digits.
        if (facts.length && std::stoull(*facts.length) > maxBody) return 413;
        return 0;
    }

    MHD_Result begin(const Site &site, MHD_Connection *connection, Exchange &ex, const char *url, const char *method)
    {
        ex.method = method;
        ex.path = decodePath(url);
        ex.host = headerValue(connection, MHD_HTTP_HEADER_HOST);
        ex.contentType = headerValue(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        const auto *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        ex.peer = addressText(info ? info->client_addr : nullptr);

        const bool notes = ex.path.starts_with(kNotesPrefix);
        // The file port allows kMaxFilePortBody, notes requests maxRequestBytes, and anything
        // else, the upload path included, maxUploadBytes plus framing.
        const std::size_t maxBody = !site.service ? kMaxFilePortBody
                                    : notes       ? config.maxRequestBytes
                                                  : config.maxUploadBytes + kMultipartFraming;
        if (const int status = checkHead(connection, url, ex, maxBody); status != 0) {
            const auto *peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            // The flag is kept per connection because the Exchange is gone by the time the socket
            // closes.
            if (peer && peer->socket_context) static_cast<Peer *>(peer->socket_context)->linger = true;
            return refuse(connection, ex, site.service, status);
        }
        const std::string length = headerValue(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // The header already passed checkHead, so it is digits only. When absent, the deadline is
        // just the grace period.
        const std::size_t announced = length.empty() ? 0 : std::stoull(length);
        ex.bodyDeadline = Clock::now() + kBodyGrace + std::chrono::milliseconds(announced * 1000 / kMinBodyRate);

        // Answers wait for the call after the body (even an empty one): one queued now would
        // make the library close the connection.
        if (!site.service) return MHD_YES;
        if (ex.method == "POST" && ex.path == kUploadPath) {
            ex.kind = Exchange::Kind::Upload;
            ex.upload = std::make_unique<UploadReceiver>(connection, ex.contentType, files, config.maxUploadBytes);
        } else if (ex.method == "POST" && notes) {
            ex.kind = Exchange::Kind::Service;
        }
        return MHD_YES;
    }

    // ---- the body ----

    MHD_Result receive(Exchange &ex, const char *data, std::size_t size)
    {
        // A trickle that keeps the connection just alive still has to finish in time.
        if (Clock::now() > ex.bodyDeadline) return MHD_NO;
        // The body is accepted and dropped so the connection stays in step with the client.
        if (ex.kind == Exchange::Kind::Drain || ex.overBudget) return MHD_YES;
        // fetch_add returns the total before adding. For example, with 47.9 MiB already held, a
        // 200 KiB piece passes 48 MiB. It is taken back, everything this exchange held is
        // released, and its data is dropped.
        if (bodyBytes.fetch_add(size) + size > kBodyBudget) {
            bodyBytes -= size;
            ex.overBudget = true;
            release(ex);
            // Swapping with an empty string frees the memory, which clear() would keep.
            std::string().swap(ex.body);
            if (ex.upload) ex.upload->discard();
            return MHD_YES;
        }
        ex.budgetTaken += size;
        if (ex.kind == Exchange::Kind::Service) {
            // Service bodies are kept whole in memory until answerService parses them.
            ex.body.append(data, size);
        } else {
            ex.upload->feed(data, size);
        }
        return MHD_YES;
    }

    // Safe to call repeatedly: budgetTaken is zeroed, so the destructor's call releases nothing
    // twice.
    void release(Exchange &ex)
    {
        bodyBytes -= ex.budgetTaken;
        ex.budgetTaken = 0;
    }

    // ---- the answer ----

    MHD_Result complete(const Site &site, MHD_Connection *connection, Exchange &ex)
    {
        if (!site.service) {
            // Any other method on the file port gets a 404 page.
            if (ex.method == "GET" || ex.method == "HEAD") return serveFile(connection, ex);
            return send(connection, ex, false, 404, pageHtml("404", "<p>Not found.</p>"), kHtmlType);
        }
        // Over-budget requests get 503 on the service port. On the file port the check above comes
        // first.
        if (ex.overBudget) return refuse(connection, ex, true, 503);
        switch (ex.kind) {
        case Exchange::Kind::Drain:
            return sendJson(connection, ex, 404,
                            ex.path == kUploadPath ? uploadRefused("接口不存在")
                                                   : json{{"code", reply_code::kInvalidRequest}, {"msg", "接口不存在"}});
        case Exchange::Kind::Service: return answerService(connection, ex);
        case Exchange::Kind::Upload: return answerUpload(connection, ex);
        }
        return MHD_NO;
    }

    MHD_Result answerService(MHD_Connection *connection, Exchange &ex)
    {
        // Removes the first path segment; the next line depends on what is left starting with
        // "/notes/".
        const std::string path = ex.path.substr(std::string_view("/VeltraneServer").size()); // "/notes/..."
        // begin + 7 skips "/notes/". The handler name must be letters and digits only, so
        // "/notes/a/b" or an empty name gets a 404.
        const bool plainName = std::all_of(path.begin() + 7, path.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
        });
        if (!plainName || !service.knows(path)) {
            return sendJson(connection, ex, 404, json{{"code", reply_code::kRefused}, {"msg", "接口不存在"}});
        }
        const auto parsed = parseRequestBody(ex.contentType, ex.body);
        // The body is freed and its budget returned before the handler runs, so a slow handler
        // does not hold memory.
        std::string().swap(ex.body);
        release(ex);
        if (!parsed.params) {
            return sendJson(connection, ex, 200, json{{"code", reply_code::kInvalidRequest}, {"msg", parsed.error}});
        }
        // File URLs handed out use the host the client reached us by, with the file port.
        const RequestContext context{"http://" + hostOf(ex) + ":" + std::to_string(filePort), ex.peer};
        return sendJson(connection, ex, 200, service.handle(path, *parsed.params, context));
    }

    MHD_Result answerUpload(MHD_Connection *connection, Exchange &ex)
    {
        UploadReceiver &upload = *ex.upload;
        // Second call, after the check resumed the connection: only the stored outcome decides the
        // answer.
        if (ex.checking) {
            switch (upload.outcome()) {
            case UploadReceiver::Outcome::Stored:
                return sendJson(connection, ex, 200,
                                json{{"success", true},
                                     {"httpUrl", hostOf(ex) + ":" + std::to_string(filePort) + "/files/" + upload.storedName()},
                                     {"msg", "上传成功"}});
            case UploadReceiver::Outcome::NotAPicture:
                return sendJson(connection, ex, 200, uploadRefused("仅支持 JPEG 图片"));
            case UploadReceiver::Outcome::Busy: return refuse(connection, ex, true, 503);
            case UploadReceiver::Outcome::Pending:
            // Pending and Failed both fall through to the 500 answer.
            case UploadReceiver::Outcome::Failed: break;
            }
            return sendJson(connection, ex, 500, uploadRefused("服务器内部错误"));
        }
        // The written bytes live in the incoming file, not memory, so their budget is returned
        // now.
        release(ex); // the body is on disk now
        if (const auto refusal = upload.finish()) return sendJson(connection, ex, 200, uploadRefused(*refusal));
        // Decoding a picture may take seconds: it waits for a background thread, and this
        // connection waits without holding a thread that serves others.
        ex.checking = true;
        // Suspending before submitting keeps a fast check from resuming the connection before it
        // is suspended.
        MHD_suspend_connection(connection);
        // upload is a reference into the Exchange, which stays alive while the connection is
        // suspended. When the task is not run, the upload is marked Busy.
        const bool queued = checks->submit([&upload, connection](bool run) {
            if (run) {
                upload.checkAndStore();
            } else {
                upload.giveUp();
            }
            MHD_resume_connection(connection);
        });
        // A full queue gives Busy, so the call that follows the resume answers 503.
        if (!queued) {
            upload.giveUp();
            MHD_resume_connection(connection);
        }
        return MHD_YES;
    }

    MHD_Result serveFile(MHD_Connection *connection, Exchange &ex)
    {
        const auto page = [&](const std::string &text) { return send(connection, ex, false, 200, text, kHtmlType); };
        if (ex.path == "/announcements/notice.html") return page(announcementPage());
        if (ex.path == "/downloads/index.html") return page(downloadPage());
        if (ex.path == "/") return page(indexPage());
        constexpr std::string_view kFiles = "/files/";
        // Only names under "/files/" are looked up in the store; every other path, or a name it
        // does not find, gets 404.
        const auto found = ex.path.starts_with(kFiles) ? files.find(std::string_view(ex.path).substr(kFiles.size()))
                                                       : std::nullopt;
        const int fd = found ? ::open(found->c_str(), O_RDONLY | O_CLOEXEC) : -1;
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            return send(connection, ex, false, 404, pageHtml("404", "<p>Not found.</p>"), kHtmlType);
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const auto range = byteRange(headerValue(connection, "Range"), size);
        // Unsatisfiable ranges come back as first > last and get 416 with the file size.
        if (range && range->first > range->second) {
            ::close(fd);
            MHD_Response *response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            MHD_add_response_header(response, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
            return queue(connection, ex, false, 416, response, false);
        }
        const std::uint64_t first = range ? range->first : 0;
        // For example, a range of (500, 999) gives length 500 from offset 500.
        const std::uint64_t length = range ? range->second - range->first + 1 : size;
        // The library reads the file as the client takes it: no copy of it is ever held.
        MHD_Response *response = MHD_create_response_from_fd_at_offset64(length, fd, first);
        if (!response) {
            ::close(fd);
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                ex.path.ends_with(".png") ? "image/png" : "image/jpeg");
        // Stored names are never reused for other content, so clients may cache the file for a
        // year.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "public, max-age=31536000, immutable");
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        if (range) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                    ("bytes " + std::to_string(range->first) + "-" + std::to_string(range->second) + "/"
                                     + std::to_string(size))
                                        .c_str());
        }
        return queue(connection, ex, false, range ? 206 : 200, response, false);
    }

    // One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix", clipped to the file;
    // first > last when it cannot be met. Anything else (several ranges included) is ignored
    // and the whole file goes out.
    static std::optional<std::pair<std::uint64_t, std::uint64_t>> byteRange(std::string_view header, std::uint64_t size)
    {
        // With size 1000: "bytes=-200" gives (800, 999), "bytes=500-" gives (500, 999),
        // "bytes=990-2000" is clipped to (990, 999), and "bytes=1000-" or "bytes=5-2" gives (1,
        // 0). "bytes=1-2,5-6" fails the digit check and is ignored.
        constexpr std::string_view kUnit = "bytes=";
        if (!header.starts_with(kUnit)) return std::nullopt;
        header.remove_prefix(kUnit.size());
        const auto dash = header.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        const auto from = header.substr(0, dash);
        const auto to = header.substr(dash + 1);
        // At most 18 digits keeps stoull under 2^64.
        if ((!from.empty() && (!allDigits(from) || from.size() > 18)) || (!to.empty() && (!allDigits(to) || to.size() > 18))
            || (from.empty() && to.empty())) {
            return std::nullopt;
        }
        const std::pair<std::uint64_t, std::uint64_t> none{1, 0};
        if (from.empty()) {
            const std::uint64_t suffix = std::stoull(std::string(to));
            // A zero suffix or an empty file cannot be met.
            if (suffix == 0 || size == 0) return none;
            return std::pair{size - std::min(suffix, size), size - 1};
        }
        const std::uint64_t first = std::stoull(std::string(from));
        const std::uint64_t last = to.empty() ? size - 1 : std::min<std::uint64_t>(std::stoull(std::string(to)), size - 1);
        if (first >= size || (!to.empty() && std::stoull(std::string(to)) < first)) return none;
        return std::pair{first, last};
    }

    // ---- the daemons ----

    MHD_Daemon *startDaemon(Site &site, int fd, unsigned threads)
    {
        // Computed once and shared by both daemons, which is why connectionLimit halves its share.
        static const unsigned limit = connectionLimit();
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME
                         | MHD_USE_ERROR_LOG;
        // Only the service port uses TLS, limited to TLS 1.2 and 1.3. keyPem and certPem are
        // members, so their text outlives the daemon.
        if (site.service) flags |= MHD_USE_TLS;
        const char *priorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
        MHD_OptionItem tls[] = {
            {MHD_OPTION_HTTPS_MEM_KEY, 0, keyPem.data()},
            {MHD_OPTION_HTTPS_MEM_CERT, 0, certPem.data()},
            {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(priorities)},
            {MHD_OPTION_END, 0, nullptr},
        };
        MHD_OptionItem none[] = {{MHD_OPTION_END, 0, nullptr}};
        // Suspend/resume must be allowed for answerUpload. The unescape callback keeps the target
        // raw for decodePath. The two notify callbacks free the Exchange and the Peer.
        return MHD_start_daemon(
            flags, 0, nullptr, nullptr, &onRequest, &site,
            MHD_OPTION_EXTERNAL_LOGGER, &onLibraryMessage, &site,
            MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(fd),
            MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, limit,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress,
            MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
            MHD_OPTION_UNESCAPE_CALLBACK, &keepTargetAsSent, nullptr,
            MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, &site,
            MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &site,
            MHD_OPTION_ARRAY, site.service ? tls : none,
            MHD_OPTION_END);
    }

    static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method,
                                const char *, const char *data, size_t *size, void **slot)
    {
        const auto &site = *static_cast<Site *>(cls);
        Impl &self = *site.server;
        // A null slot means this is the first call for the request.
        auto *ex = static_cast<Exchange *>(*slot);
        try {
            if (!ex) {
                ex = new Exchange(self);
                *slot = ex;
                return self.begin(site, connection, *ex, url, method);
            }
            if (*size != 0) {
                const MHD_Result result = self.receive(*ex, data, *size);
                *size = 0;
                return result;
            }
            return self.complete(site, connection, *ex);
        } catch (const std::exception &e) {
            // Any exception logs and closes the connection. The Exchange is still freed by
            // onCompleted.
            logLine("error: " + (ex ? ex->path : std::string(url)) + ": " + e.what());
            return MHD_NO;
        }
    }

    static void onCompleted(void *, MHD_Connection *, void **slot, MHD_RequestTerminationCode)
    {
        // The Exchange destructor returns any budget this request still holds.
        delete static_cast<Exchange *>(*slot);
        *slot = nullptr;
    }

    static void onConnection(void *cls, MHD_Connection *connection, void **context, MHD_ConnectionNotificationCode code)
    {
        // Every connection gets a Peer at start; the other notification frees it.
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            *context = new Peer;
            return;
        }
        auto *peer = static_cast<Peer *>(*context);
        *context = nullptr;
        if (peer && peer->linger) {
            // Called before the library closes the socket: a duplicate keeps it open for Linger.
            const auto *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            // The duplicate survives the library closing its own descriptor. Linger owns it from
            // here.
            const int fd = info ? ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0) : -1;
            if (fd >= 0) static_cast<Site *>(cls)->server->linger->add(fd);
        }
        delete peer;
    }

    static void onLibraryMessage(void *cls, const char *format, va_list args)
    {
        // The library says a line for every connection it turns away, so a flood of them would
        // flood the log too: a few lines per window, then a count of what was left out.
        static std::mutex mutex;
        static Clock::time_point windowStart;
        static int inWindow = 0;
        static long left = 0;
        // Messages longer than 511 bytes are cut.
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const std::string scheme = static_cast<Site *>(cls)->service ? "https" : "http";
        const std::lock_guard lock(mutex);
        const auto now = Clock::now();
        // A window opens at the first message after the previous one ends. The count of dropped
        // lines is logged only once a later message arrives.
        if (now - windowStart > kLibraryMessageWindow) {
            if (left > 0) logLine(scheme + ": (" + std::to_string(left) + " more messages of the HTTP library left out)");
            windowStart = now;
            inWindow = 0;
            left = 0;
        }
        // For example, the 11th to the 15th messages in one window are counted, and the next
        // window starts with a line saying 5 were left out.
        if (++inWindow > kLibraryMessagesPerWindow) {
            ++left;
            return;
        }
        logLine(scheme + ": " + line);
    }
};

Exchange::~Exchange()
{
    // Covers exchanges that end early, such as a dropped connection, so bodyBytes never keeps
    // their share.
    server.release(*this);
}

WebServer::WebServer(Service &service, FileStore &files, WebServerConfig config)
    : impl_(std::make_unique<Impl>(service, files, std::move(config)))
{
    // Read before bind, so an unreadable certificate or key fails construction.
    impl_->certPem = readFile(impl_->config.tls.serverCert);
    impl_->keyPem = readFile(impl_->config.tls.serverKey);
}

WebServer::~WebServer()
{
    stop();
}

int WebServer::port() const
{
    return impl_->port;
}

int WebServer::filePort() const
{
    return impl_->filePort;
}

std::string WebServer::advertisedHost() const
{
    return impl_->advertisedHost();
}

void WebServer::bind()
{
    const auto listen = [&](int requested, const char *what) {
        const auto [port, fd] = openListener(impl_->config.bindAddress, requested);
        if (fd < 0) {
            throw std::runtime_error("cannot listen on " + impl_->config.bindAddress + ":" + std::to_string(requested) + " ("
                                     + what + ")");
        }
        return std::pair{port, fd};
    };
    // If the file port fails, the service socket opened here is closed before the error goes on.
    std::tie(impl_->port, impl_->listenFd) = listen(impl_->config.port, "HTTPS service port");
    try {
        std::tie(impl_->filePort, impl_->fileListenFd) = listen(impl_->config.filePort, "HTTP file port");
    } catch (...) {
        ::close(impl_->listenFd);
        impl_->listenFd = -1;
        throw;
    }
}

void WebServer::start()
{
    Impl &d = *impl_;
    // Both exist before any daemon starts, because handlers and close notifications use them.
    d.checks = std::make_unique<BackgroundWork>(kCheckThreads, kMaxQueuedChecks);
    d.linger = std::make_unique<Linger>();
    d.serviceDaemon = d.startDaemon(d.serviceSite, d.listenFd, kServiceThreads);
    if (!d.serviceDaemon) throw std::runtime_error("cannot start the HTTPS service");
    // Set to -1 so stop does not close a socket the daemon now closes itself.
    d.listenFd = -1; // the daemon's now
    d.fileDaemon = d.startDaemon(d.fileSite, d.fileListenFd, kFileThreads);
    if (!d.fileDaemon) throw std::runtime_error("cannot start the HTTP file server");
    d.fileListenFd = -1;
}

void WebServer::stop()
{
    Impl &d = *impl_;
    // Uploads waiting for their check are answered first: the library stops only when no
    // connection is left suspended.
    if (d.checks) d.checks->stop();
    if (d.serviceDaemon) MHD_stop_daemon(d.serviceDaemon);
    if (d.fileDaemon) MHD_stop_daemon(d.fileDaemon);
    d.serviceDaemon = d.fileDaemon = nullptr;
    // Reset only after both daemons stop, since onConnection adds to it until then.
    d.linger.reset();
    // Closes sockets opened by bind that start never handed to a daemon.
    for (int *fd : {&d.listenFd, &d.fileListenFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

} // namespace demo
