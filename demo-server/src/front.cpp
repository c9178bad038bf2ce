/*
 * Accepts HTTP/1.x clients on TCP listeners (optionally over TLS), reads each request head and
 * body under size, count and time limits, and forwards the request to the site's server behind
 * over a Unix socket, passing its answer back. One thread runs a poll loop over every client and
 * backend descriptor; each Connection moves through Phase values Handshake, Head, Body, Connect
 * and Relay, then either back to Head for the next request or on to Linger, while locally made
 * refusals go Answer then Linger. Body bytes are reserved against one budget shared by all
 * connections (budgetUsed) and released once the body is sent on or the connection ends. The owner
 * calls listen to add listeners, start to launch the loop thread, and stop, which sets the stop
 * flag and writes to a wake pipe so a waiting poll returns before the thread is joined.
 */
#include "front.h"

#include "log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace demo {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Size of the stack buffer that advance and relay read into, so also the most a single read from a
// client or the server behind takes.
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxPendingReply = 256 * 1024; // read from the server behind, not yet sent
// Extra capacity reserved in the request buffer so that bodyComplete can usually swap in the
// rewritten head without reallocating.
constexpr std::size_t kMaxForwardedHeadGrowth = 256;  // our own headers on top of the client's
// How long the Linger phase keeps reading and dropping client bytes before the deadline pass
// closes the connection.
constexpr milliseconds kLingerTime{2000};
// Pause between connect attempts while the server behind reports a full backlog, until
// connectGiveUp.
constexpr milliseconds kConnectRetry{5};

// Handshake is used only on TLS listeners; Answer carries a reply made here (a refusal), Relay one
// from the server behind; Linger is always the last phase.
enum class Phase { Handshake, Head, Body, Connect, Relay, Answer, Linger };

// Connection::listener indexes into Impl::listeners, so a connection reaches its site settings
// through the listener that accepted it.
struct Listener {
    int fd = -1;
    FrontSite site;
};

// Kept in a std::list, so the Connection pointers that run gathers in its owners vector stay valid
// while new connections are appended.
struct Connection {
    // -1 marks a closed connection; run drops such entries at the end of each pass.
    int fd = -1;
    SSL *ssl = nullptr;
    std::size_t listener = 0;
    // Printable client address, sent to the server behind in the kPeerHeader header.
    std::string peer;
    // Starts at Head for plain listeners; acceptFrom sets Handshake for TLS ones.
    Phase phase = Phase::Head;
    // Reset for each request by nextRequest; evictOldestReader picks the smallest value among
    // reading connections.
    Clock::time_point accepted;
    // When run ends the connection for lack of progress; in Connect it is instead the time of the
    // next connect attempt.
    Clock::time_point deadline;
    short sslWants = 0; // POLLIN/POLLOUT the TLS layer is waiting for

    // The request as read: head, then body.
    std::string in;
    std::size_t scanned = 0; // bytes of `in` already split into lines
    // Offset just past the blank line ending the head; 0 until the head is complete.
    std::size_t headEnd = 0;
    // Header lines seen so far, checked against maxHeaderLines; the request line is not counted.
    std::size_t headerLines = 0;
    // Empty until the request line is parsed; a version of "-" marks a request line without two
    // spaces.
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    // From the Content-Length header, 0 when there is none.
    std::size_t contentLength = 0;
    std::size_t reserved = 0; // share of the body budget

    // Keep-alive: requests answered on this connection, whether this answer leaves it open,
    // and the client's bytes after the current request (the start of its next one).
    std::size_t answered = 0;
    // Decided by rewriteReplyHead once the reply head is seen.
    bool keepAlive = false;
    bool replyHeadDone = false; // the reply's head is read and rewritten (or passed as it is)
    // Bytes after the current request's body, kept aside by bodyComplete and taken up again by
    // nextRequest.
    std::string nextIn;

    // Unix socket to the server behind, -1 when not connected.
    int backend = -1;
    // Set when the server behind closed or a read from it failed; nothing more is read from it.
    bool backendDone = false;
    // The rewritten head plus the body, sent from toBackendSent onward and freed once all of it is
    // out.
    std::string toBackend;
    std::size_t toBackendSent = 0;
    // Bytes for the client (a 100 Continue, a refusal or the relayed reply), sent from
    // toClientSent onward.
    std::string toClient;
    std::size_t toClientSent = 0;
    // Last moment at which a full backlog is still retried; after it the client gets a 503.
    Clock::time_point connectGiveUp;
};

// HTTP token characters (letters, digits and the listed symbols), required of methods and header
// names.
bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// ASCII case-insensitive comparison; "content-length" matches "Content-Length", but strings of
// different lengths never match.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs only, from both ends: "  a b\t" becomes "a b".
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Covers the statuses this code refuses with; any other status gets the phrase "Error".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    }
    return "Error";
}

std::string peerAddress(const sockaddr_storage &addr)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(addr).sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(addr).sin6_addr, text, sizeof text);
    }
    std::string out = text;
    if (out.starts_with("::ffff:") && out.find('.') != std::string::npos) out.erase(0, 7);
    return out.empty() ? std::string("unknown") : out;
}

// Raises the soft descriptor limit to at most 4096 when the hard limit allows, then halves what is
// left after 128 and clamps to 32..1024. Example: a soft limit of 1024 that can rise to 4096 gives
// (4096 - 128) / 2 = 1984, clamped to 1024; a soft limit stuck at 1024 gives 448.
std::size_t connectionLimit()
{
    // Each connection may hold two descriptors (client and server behind); keep room for
    // the database, files and the worker threads' own sockets.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
    if (limit.rlim_cur < limit.rlim_max && limit.rlim_cur < 4096) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // At or below 128 descriptors the fallback is 32 connections.
    const auto usable = limit.rlim_cur > 128 ? (limit.rlim_cur - 128) / 2 : 32;
    return std::clamp<std::size_t>(usable, 32, 1024);
}

} // namespace

// All state is used by the loop thread alone, except stopping, which stop sets from the owner's
// thread and is therefore atomic.
struct Front::Impl {
    FrontLimits limits;
    std::vector<Listener> listeners;
    std::list<Connection> connections;
    // Sum of every connection's reserved, checked against limits.bodyBudget in headComplete.
    std::size_t budgetUsed = 0;
    // Read end is polled by run; stop writes a byte to the write end to end a waiting poll.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};

    // Runs after Front's destructor has stopped and joined the thread, so no pass of the loop can
    // use these descriptors any more.
    ~Impl()
    {
        for (auto &c : connections) closeConnection(c);
        connections.clear();
        for (auto &l : listeners) {
            if (l.fd >= 0) ::close(l.fd);
        }
        for (int fd : wake) {
            if (fd >= 0) ::close(fd);
        }
    }

    // ---- plumbing ----

    void closeConnection(Connection &c)
    {
        // Descriptors are set to -1 so later calls do nothing and run's remove_if drops the entry;
        // the budget is returned and this thread's OpenSSL error queue is cleared.
        if (c.ssl) SSL_free(c.ssl);
        c.ssl = nullptr;
        if (c.fd >= 0) ::close(c.fd);
        if (c.backend >= 0) ::close(c.backend);
        c.fd = c.backend = -1;
        releaseBudget(c);
        ERR_clear_error();
    }

    // Reserved is zeroed, so calling this again, as answer, relay, nextRequest and closeConnection
    // may, does not release twice.
    void releaseBudget(Connection &c)
    {
        budgetUsed -= c.reserved;
        c.reserved = 0;
    }

    // >0: bytes read; 0: the peer closed; -1: nothing now; -2: failed.
    long readClient(Connection &c, char *buffer, std::size_t size)
    {
        // Cleared on each call so only the latest TLS want is polled for; -1 also covers a TLS
        // layer that needs the socket to become readable or writable first.
        c.sslWants = 0;
        if (!c.ssl) {
            const ssize_t n = ::recv(c.fd, buffer, size, 0);
            if (n >= 0) return n;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
        }
        // SSL_read takes an int length, hence the clamp.
        const int n = SSL_read(c.ssl, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0) return n;
        return sslOutcome(c, n);
    }

    // Same return convention as readClient; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    long writeClient(Connection &c, const char *data, std::size_t size)
    {
        c.sslWants = 0;
        if (!c.ssl) {
            const ssize_t n = ::send(c.fd, data, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
        }
        const int n = SSL_write(c.ssl, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0) return n;
        return sslOutcome(c, n);
    }

    // Maps SSL_get_error: a want-read or want-write means wait (-1) with sslWants set for
    // clientEvents; a clean TLS close is 0; anything else clears the error queue and fails (-2).
    long sslOutcome(Connection &c, int result)
    {
        switch (SSL_get_error(c.ssl, result)) {
        case SSL_ERROR_WANT_READ: c.sslWants = POLLIN; return -1;
        case SSL_ERROR_WANT_WRITE: c.sslWants = POLLOUT; return -1;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default: ERR_clear_error(); return -2;
        }
    }

    // Writes what is queued for the client; false when the connection failed.
    bool flushToClient(Connection &c, bool &progress)
    {
        // A blocked write returns true with bytes left; only when all is sent is the buffer
        // cleared, so an empty toClient means nothing is pending.
        while (c.toClientSent < c.toClient.size()) {
            const long n = writeClient(c, c.toClient.data() + c.toClientSent, c.toClient.size() - c.toClientSent);
            if (n == -1) return true;
            if (n <= 0) return false;
            c.toClientSent += static_cast<std::size_t>(n);
            progress = true;
        }
        c.toClient.clear();
        c.toClientSent = 0;
        return true;
    }

    void logRefusal(const Connection &c, int status)
    {
        // One line per refusal: scheme, method or "-", target cut to 512 characters plus "...",
        // and status.
        const std::string &scheme = listeners[c.listener].site.scheme;
        const std::string method = c.method.empty() ? "-" : c.method;
        std::string target = c.target.empty() ? "-" : c.target;
        if (target.size() > 512) target = target.substr(0, 512) + "...";
        logLine(scheme + " " + method + " " + target + " " + std::to_string(status));
    }

    // Replaces anything queued with a complete reply that closes the connection; body and content
    // type come from the site's refusal callback when set, else an empty text/plain body.
    void answer(Connection &c, int status)
    {
        logRefusal(c, status);
        releaseBudget(c);
        const auto &site = listeners[c.listener].site;
        auto [body, type] = site.refusal ? site.refusal(status, c.target)
                                         : std::pair<std::string, std::string>{"", "text/plain"};
        std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
        reply += "Content-Type: " + type + "\r\n";
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        reply += "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
        reply += body;
        c.toClient = std::move(reply);
        c.toClientSent = 0;
        // Swapping with an empty string frees the buffers' memory, which clear would keep.
        std::string().swap(c.in);
        std::string().swap(c.toBackend);
        c.phase = Phase::Answer;
        c.keepAlive = false;
        c.deadline = Clock::now() + limits.idleTime;
    }

    // After the answer: no more writing, and whatever the client still sends is read and
    // dropped for a moment, so that closing does not reset the answer away.
    void linger(Connection &c)
    {
        // SSL_shutdown sends the TLS close notice and shutdown(SHUT_WR) sends the end of stream,
        // while reading stays open until the peer closes or kLingerTime runs out.
        if (c.ssl) SSL_shutdown(c.ssl);
        ERR_clear_error();
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Linger;
        c.deadline = Clock::now() + kLingerTime;
    }

    // ---- the request head ----

    enum class Scan { More, Done, Refused };

    // Resumes at scanned, so each call only looks at new bytes; lines end at LF with an optional
    // CR removed. An unfinished line longer than maxLine is refused with 414 while it is the
    // request line and 431 after; more than maxHeaderBytes of head gives 431. Done means the blank
    // line was reached and headEnd is set.
    Scan scanHead(Connection &c)
    {
        for (;;) {
            const auto newline = c.in.find('\n', c.scanned);
            if (newline == std::string::npos) {
                const bool requestLine = c.version.empty();
                if (c.in.size() - c.scanned > limits.maxLine) return refuse(c, requestLine ? 414 : 431);
                if (c.in.size() > limits.maxHeaderBytes) return refuse(c, 431);
                return Scan::More;
            }
            std::string_view line(c.in.data() + c.scanned, newline - c.scanned);
            if (line.ends_with('\r')) line.remove_suffix(1);
            const bool requestLine = c.version.empty();
            if (line.size() > limits.maxLine) return refuse(c, requestLine ? 414 : 431);
            c.scanned = newline + 1;
            if (c.scanned > limits.maxHeaderBytes) return refuse(c, 431);
            if (requestLine) {
                // Example: "GET / HTTP/1.2" starts with "HTTP/1." and gets 400, while "GET /
                // HTTP/2.0" gets 505.
                if (!parseRequestLine(c, line)) return refuse(c, c.version.empty() || c.version.starts_with("HTTP/1.") ? 400 : 505);
                // The request line is not counted as a header line.
                continue;
            }
            if (line.empty()) {
                c.headEnd = c.scanned;
                return Scan::Done;
            }
            if (++c.headerLines > limits.maxHeaderLines) return refuse(c, 431);
            const auto colon = line.find(':');
            // A line with no colon, or one starting with it, has no header name.
            if (colon == 0 || colon == std::string_view::npos) return refuse(c, 400);
            const auto name = line.substr(0, colon);
            // Folded lines and blanks before the colon are how requests get smuggled.
            if (!std::all_of(name.begin(), name.end(), isTokenChar)) return refuse(c, 400);
            // Values are trimmed of surrounding blanks; repeated headers are kept in order.
            c.headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
        }
    }

    // Splits at the first and the last space, so "GET /x HTTP/1.1" gives method GET, target /x and
    // version HTTP/1.1; any extra space ends up in the target and fails. Fields are filled even on
    // failure so logRefusal can show them.
    static bool parseRequestLine(Connection &c, std::string_view line)
    {
        const auto first = line.find(' ');
        const auto last = line.rfind(' ');
        if (first == std::string_view::npos || first == last) {
            c.version = "-";
            return false;
        }
        c.method = line.substr(0, first);
        c.target = line.substr(first + 1, last - first - 1);
        c.version = line.substr(last + 1);
        return !c.method.empty() && std::all_of(c.method.begin(), c.method.end(), isTokenChar) && !c.target.empty()
               && c.target.find(' ') == std::string::npos && (c.version == "HTTP/1.1" || c.version == "HTTP/1.0");
    }

    // Sends the refusal and tells scanHead's caller to stop parsing.
    Scan refuse(Connection &c, int status)
    {
        answer(c, status);
        return Scan::Refused;
    }

    // The head is in: decide whether the body may come, and how much of it.
    void headComplete(Connection &c)
    {
        // Optional so that a missing length can be told from an explicit 0.
        std::optional<std::size_t> length;
        bool expectContinue = false;
        for (const auto &[name, value] : c.headers) {
            // Any Transfer-Encoding at all is refused before the other headers are looked at.
            if (equalsIgnoreCase(name, "Transfer-Encoding")) {
                // A body whose size is not known in advance cannot be bounded before it is read.
                answer(c, 411);
                return;
            }
            if (equalsIgnoreCase(name, "Content-Length")) {
                // Digits only, at most 15 of them, so stoull cannot overflow; repeated
                // Content-Length headers must agree, e.g. 5 and 5 pass while 5 and 6 give 400.
                if (value.empty() || value.size() > 15
                    || !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                    answer(c, 400);
                    return;
                }
                const std::size_t n = std::stoull(value);
                if (length && *length != n) {
                    answer(c, 400);
                    return;
                }
                length = n;
            }
            // The last Expect header decides.
            if (equalsIgnoreCase(name, "Expect")) expectContinue = equalsIgnoreCase(value, "100-continue");
        }
        // Other methods without a length are taken to have no body.
        const bool bodyMethod = c.method == "POST" || c.method == "PUT" || c.method == "PATCH";
        if (!length && bodyMethod) {
            answer(c, 411);
            return;
        }
        c.contentLength = length.value_or(0);
        const auto &site = listeners[c.listener].site;
        // Without a maxBody callback the limit is 0, so any request with a body gets 413.
        const std::size_t maxBody = site.maxBody ? site.maxBody(c.target) : 0;
        if (c.contentLength > maxBody) {
            answer(c, 413);
            return;
        }
        // Example: with a budget of 1,048,576 bytes and 900,000 reserved by other connections, a
        // 200,000-byte body gets 503.
        if (budgetUsed + c.contentLength > limits.bodyBudget) {
            answer(c, 503);
            return;
        }
        c.reserved = c.contentLength;
        budgetUsed += c.reserved;
        c.in.reserve(c.headEnd + c.contentLength + kMaxForwardedHeadGrowth);
        // Only when the body has not already arrived; the Body phase writes it through
        // flushToClient.
        if (expectContinue && c.in.size() - c.headEnd < c.contentLength) {
            c.toClient = "HTTP/1.1 100 Continue\r\n\r\n";
            c.toClientSent = 0;
        }
        c.phase = Phase::Body;
        // Grace time plus the time the body takes at minBodyRate bytes per second: 100,000 bytes
        // at 10,000 B/s adds 10,000 ms; the max with 1 avoids dividing by zero.
        c.deadline = Clock::now() + limits.bodyGrace
                     + milliseconds(c.contentLength * 1000 / std::max<std::size_t>(limits.minBodyRate, 1));
    }

    // The request as the server behind reads it: the client's head without the headers
    // that steer connections, plus the client's address and a close after the answer.
    std::string forwardedHead(const Connection &c) const
    {
        // The request line is rebuilt from the parsed parts; Content-Length is written from the
        // parsed value and a client's own kPeerHeader is dropped, so only the one added below
        // reaches the server behind.
        std::string head = c.method + " " + c.target + " " + c.version + "\r\n";
        for (const auto &[name, value] : c.headers) {
            if (equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Keep-Alive")
                || equalsIgnoreCase(name, "Proxy-Connection") || equalsIgnoreCase(name, "Expect")
                || equalsIgnoreCase(name, "Upgrade") || equalsIgnoreCase(name, "TE")
                || equalsIgnoreCase(name, "Content-Length") || equalsIgnoreCase(name, Front::kPeerHeader)) {
                continue;
            }
            head += name + ": " + value + "\r\n";
        }
        // A POST, PUT or PATCH with an empty body still gets "Content-Length: 0".
        if (c.contentLength > 0 || c.method == "POST" || c.method == "PUT" || c.method == "PATCH") {
            head += "Content-Length: " + std::to_string(c.contentLength) + "\r\n";
        }
        head += std::string(Front::kPeerHeader) + ": " + c.peer + "\r\nConnection: close\r\n\r\n";
        return head;
    }

    // Runs after each read in Head and on bytes left from a previous request; when the head
    // completes and the whole body is already buffered the request goes straight on to Connect. A
    // refusal leaves the phase at Answer.
    void takeHead(Connection &c)
    {
        const Scan scan = scanHead(c);
        if (scan == Scan::Done) headComplete(c);
        if (c.phase == Phase::Body && c.in.size() >= c.headEnd + c.contentLength) bodyComplete(c);
    }

    // Whether the client lets this connection carry another request after the answer.
    bool clientKeepsAlive(const Connection &c) const
    {
        // HTTP/1.0 clients are never kept; counting this request, with maxRequestsPerConnection
        // 100 the 100th answer closes the connection.
        if (c.version != "HTTP/1.1" || c.answered + 1 >= limits.maxRequestsPerConnection) return false;
        for (const auto &[name, value] : c.headers) {
            // Any header value containing "close" counts.
            if (equalsIgnoreCase(name, "Connection") && value.find("close") != std::string::npos) return false;
            if (equalsIgnoreCase(name, "Expect")) return false; // an interim answer would precede
        }
        return true;
    }

    // The server behind always closes after its answer; the client hears that only when its
    // connection ends too. Otherwise the answer's own framing delimits it and the connection
    // stays for the next request. False while the head is not complete.
    bool rewriteReplyHead(Connection &c)
    {
        // Any Expect header in the request means the reply may begin with an interim 100 Continue,
        // which the head rewriting below does not handle.
        const bool interim = std::any_of(c.headers.begin(), c.headers.end(),
                                         [](const auto &header) { return equalsIgnoreCase(header.first, "Expect"); });
        if (interim) {
            // A "100 Continue" of ours may precede the answer: pass it all on as it comes.
            c.replyHeadDone = true;
            c.keepAlive = false;
            return true;
        }
        // Until the head is rewritten nothing is flushed, so toClient still holds the reply from
        // its first byte.
        const auto end = c.toClient.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        bool framed = false;
        std::string head;
        std::size_t start = 0;
        bool first = true;
        // Visits the status line and each header line, up to the CRLF that ends the last header;
        // the status line is copied as it is.
        while (start < end + 2) {
            const auto lineEnd = c.toClient.find("\r\n", start);
            const std::string_view line(c.toClient.data() + start, lineEnd - start);
            start = lineEnd + 2;
            if (!first) {
                const auto colon = line.find(':');
                // A line without a colon gets an empty name, which matches nothing and is copied
                // through.
                const auto name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
                if (equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Keep-Alive")) continue;
                if (equalsIgnoreCase(name, "Content-Length")
                    || (equalsIgnoreCase(name, "Transfer-Encoding") && line.find("chunked") != std::string_view::npos)) {
                    framed = true;
                }
            }
            first = false;
            head.append(line);
            head += "\r\n";
        }
        // Example: "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi" for an HTTP/1.1 GET is framed,
        // so no Connection: close is added and the connection stays open.
        c.keepAlive = framed && c.method != "HEAD" && clientKeepsAlive(c);
        if (!c.keepAlive) head += "Connection: close\r\n";
        head += "\r\n";
        // Only the head is replaced; body bytes after it stay in place.
        c.toClient.replace(0, end + 4, head);
        c.replyHeadDone = true;
        return true;
    }

    // The answer is out and the connection stays: back to reading a request head.
    void nextRequest(Connection &c)
    {
        // Clears everything of the answered request but keeps the client socket, its TLS session,
        // listener and peer address.
        if (c.backend >= 0) ::close(c.backend);
        c.backend = -1;
        c.backendDone = false;
        releaseBudget(c);
        ++c.answered;
        c.in = std::move(c.nextIn);
        c.nextIn.clear();
        c.scanned = c.headEnd = c.headerLines = c.contentLength = 0;
        c.method.clear();
        c.target.clear();
        c.version.clear();
        c.headers.clear();
        std::string().swap(c.toBackend);
        c.toBackendSent = 0;
        c.toClient.clear();
        c.toClientSent = 0;
        c.keepAlive = c.replyHeadDone = false;
        c.phase = Phase::Head;
        // Reset so that eviction measures the wait for this request rather than the connection's
        // age.
        c.accepted = Clock::now();
        c.deadline = c.accepted + limits.keepAliveIdle;
        // Bytes already received for a pipelined request are parsed at once.
        if (!c.in.empty()) takeHead(c);
    }

    void bodyComplete(Connection &c)
    {
        // The client's head is replaced by the rewritten one, the body is kept, and anything
        // beyond it goes to nextIn.
        std::string head = forwardedHead(c);
        // What follows the body is the client's next request, for after this answer.
        c.nextIn = c.in.substr(c.headEnd + c.contentLength);
        c.in.resize(c.headEnd + c.contentLength);
        c.in.replace(0, c.headEnd, head);
        c.toBackend = std::move(c.in);
        c.toBackendSent = 0;
        c.phase = Phase::Connect;
        c.connectGiveUp = Clock::now() + limits.idleTime;
        // Connect waits on no descriptor, so a deadline already due makes run's deadline pass
        // retry it.
        c.deadline = Clock::now();
    }

    // 0 when connected, else the errno of the failure.
    int connectBackend(Connection &c)
    {
        const std::string &path = listeners[c.listener].site.backend;
        // A nonblocking connect on a Unix stream socket either completes at once or fails, with
        // EAGAIN when the listening backlog is full; each failed attempt closes its socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            c.backend = fd;
            return 0;
        }
        const int error = errno;
        ::close(fd);
        return error;
    }

    // ---- one connection, as far as it goes without waiting ----

    // Returns false when the connection is finished and can be dropped.
    bool advance(Connection &c)
    {
        // One stack buffer shared by every read in this call, including those in relay.
        char buffer[kReadChunk];
        for (;;) {
            const Phase before = c.phase;
            switch (c.phase) {
            case Phase::Handshake: {
                // A nonblocking SSL_accept may need several rounds; a want-read or want-write
                // waits, any other result drops the connection.
                const int r = SSL_accept(c.ssl);
                if (r == 1) {
                    c.phase = Phase::Head;
                    break;
                }
                if (sslOutcome(c, r) != -1) return false;
                return true;
            }
            case Phase::Head: {
                const long n = readClient(c, buffer, sizeof buffer);
                if (n == -1) return true;
                if (n <= 0) return false;
                c.in.append(buffer, static_cast<std::size_t>(n));
                takeHead(c);
                break;
            }
            case Phase::Body: {
                bool progress = false;
                // First writes a pending 100 Continue, if any.
                if (!flushToClient(c, progress)) return false;
                // Always above zero, since bodyComplete runs as soon as the body is in; reading no
                // more than this leaves a following request unread for the Head phase.
                const std::size_t missing = c.headEnd + c.contentLength - c.in.size();
                const long n = readClient(c, buffer, std::min(sizeof buffer, missing));
                if (n == -1) return true;
                if (n <= 0) return false;
                c.in.append(buffer, static_cast<std::size_t>(n));
                if (c.in.size() >= c.headEnd + c.contentLength) bodyComplete(c);
                break;
            }
            case Phase::Connect: {
                const int error = connectBackend(c);
                if (error == 0) {
                    c.phase = Phase::Relay;
                    c.deadline = Clock::now() + limits.idleTime;
                    break;
                }
                // A full backlog is the only failure worth waiting out.
                if (error != EAGAIN || Clock::now() >= c.connectGiveUp) {
                    logLine("error: the server behind " + listeners[c.listener].site.scheme + " does not answer: "
                            + std::strerror(error));
                    answer(c, 503);
                    break;
                }
                // Retry shortly; run's deadline pass calls advance again.
                c.deadline = Clock::now() + kConnectRetry;
                return true;
            }
            case Phase::Relay:
                return relay(c, buffer, sizeof buffer);
            case Phase::Answer: {
                bool progress = false;
                if (!flushToClient(c, progress)) return false;
                // Fresh time only when some bytes went out, so a client that stops reading runs
                // out of idleTime.
                if (progress) c.deadline = Clock::now() + limits.idleTime;
                if (!c.toClient.empty()) return true;
                linger(c);
                break;
            }
            case Phase::Linger: {
                // Reads and drops until the peer closes, a read fails or the linger time ends.
                const long n = readClient(c, buffer, sizeof buffer);
                if (n == -1) return true;
                if (n <= 0) return false;
                continue; // dropped
            }
            }
            // Head and Body keep reading while data comes; the other phases loop again only when
            // they moved to a new phase, e.g. a finished handshake goes straight to reading the
            // head.
            if (c.phase == before && c.phase != Phase::Head && c.phase != Phase::Body) return true;
        }
    }

    // Sends the queued request, reads the reply while less than kMaxPendingReply is unsent,
    // rewrites its head once, and flushes to the client; when the server behind has ended and all
    // is sent, the connection either takes its next request or lingers.
    bool relay(Connection &c, char *buffer, std::size_t size)
    {
        bool progress = false;
        while (c.toBackendSent < c.toBackend.size()) {
            const ssize_t n = ::send(c.backend, c.toBackend.data() + c.toBackendSent,
                                     c.toBackend.size() - c.toBackendSent, MSG_NOSIGNAL);
            // The server behind's socket is full; POLLOUT from backendEvents resumes sending.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            if (n <= 0) {
                // The server behind stopped reading (it may already have answered): stop sending.
                c.toBackendSent = c.toBackend.size();
                break;
            }
            c.toBackendSent += static_cast<std::size_t>(n);
            progress = true;
        }
        // The whole request is out, so its memory and body reservation are returned.
        if (!c.toBackend.empty() && c.toBackendSent == c.toBackend.size()) {
            std::string().swap(c.toBackend);
            c.toBackendSent = 0;
            releaseBudget(c);
        }
        // Stops reading from the server behind while the client is slow, which also drops POLLIN
        // in backendEvents.
        while (!c.backendDone && c.toClient.size() - c.toClientSent < kMaxPendingReply) {
            const ssize_t n = ::recv(c.backend, buffer, size, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            if (n <= 0) {
                c.backendDone = true;
                break;
            }
            // Once the client has taken everything, the buffer starts over instead of growing.
            if (c.toClientSent > 0 && c.toClientSent == c.toClient.size()) {
                c.toClient.clear();
                c.toClientSent = 0;
            }
            c.toClient.append(buffer, static_cast<std::size_t>(n));
            progress = true;
        }
        if (!c.replyHeadDone && !rewriteReplyHead(c)) {
            // An answer without a complete head goes out as it came, and the connection ends.
            if (!c.backendDone && c.toClient.size() < kMaxPendingReply) {
                if (progress) c.deadline = Clock::now() + limits.idleTime;
                return true;
            }
            c.replyHeadDone = true;
            c.keepAlive = false;
        }
        if (!flushToClient(c, progress)) return false;
        if (progress) c.deadline = Clock::now() + limits.idleTime;
        if (c.backendDone && c.toClient.empty()) {
            if (c.keepAlive) {
                nextRequest(c);
                // Continues with a pipelined request already in the buffer, or waits for the next
                // one.
                return advance(c);
            }
            ::close(c.backend);
            c.backend = -1;
            linger(c);
            return advance(c);
        }
        return true;
    }

    short clientEvents(const Connection &c) const
    {
        switch (c.phase) {
        // During the handshake only what the TLS layer asks for is polled, reading by default.
        case Phase::Handshake: return c.sslWants ? c.sslWants : POLLIN;
        case Phase::Head:
        case Phase::Body:
        case Phase::Linger:
            // Reading is always wanted here; writing is added while a 100 Continue is queued.
            return static_cast<short>(POLLIN | c.sslWants | (c.toClient.empty() ? 0 : POLLOUT));
        // Connect has nothing to wait for on the client socket; only the deadline moves it on.
        case Phase::Connect: return 0;
        case Phase::Relay:
        case Phase::Answer:
            // Relay and Answer only write to the client, and only while bytes are pending.
            return c.toClient.size() > c.toClientSent ? static_cast<short>(POLLOUT | c.sslWants) : 0;
        }
        return 0;
    }

    short backendEvents(const Connection &c) const
    {
        short events = 0;
        if (c.toBackendSent < c.toBackend.size()) events |= POLLOUT;
        // Same condition as relay's read loop, so the server behind is not polled for reading
        // while the client lags.
        if (!c.backendDone && c.toClient.size() - c.toClientSent < kMaxPendingReply) events |= POLLIN;
        return events;
    }

    // ---- accepting ----

    void acceptFrom(std::size_t index)
    {
        // At most 64 accepts per listener and pass, so one busy listener cannot hold up the loop;
        // the first failed accept, such as an empty queue, ends the round.
        for (int i = 0; i < 64; ++i) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listeners[index].fd, reinterpret_cast<sockaddr *>(&addr), &len,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            // At the limit the oldest reading connection is closed to make room; when none is
            // reading, the new socket is closed.
            if (connections.size() >= limits.maxConnections && !evictOldestReader()) {
                ::close(fd);
                continue;
            }
            // Answers go out whole and at once: waiting to fill a segment only delays them.
            if (addr.ss_family == AF_INET || addr.ss_family == AF_INET6) {
                int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
            Connection &c = connections.emplace_back();
            c.fd = fd;
            c.listener = index;
            c.peer = peerAddress(addr);
            c.accepted = Clock::now();
            // The whole head, including a TLS handshake, must arrive within headTime.
            c.deadline = c.accepted + limits.headTime;
            if (ssl_ctx_st *ctx = listeners[index].site.tls) {
                c.ssl = SSL_new(ctx);
                // On failure the half-made connection is undone and removed at once.
                if (!c.ssl || SSL_set_fd(c.ssl, fd) != 1) {
                    closeConnection(c);
                    connections.pop_back();
                    continue;
                }
                c.phase = Phase::Handshake;
            }
        }
    }

    // With every slot taken, the connection that has waited longest for its request makes room.
    bool evictOldestReader()
    {
        auto oldest = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            // Only connections still waiting on their client are eligible; those in Connect,
            // Relay, Answer or Linger are never evicted, and with none eligible this returns
            // false.
            const bool reading = it->phase == Phase::Handshake || it->phase == Phase::Head || it->phase == Phase::Body;
            if (reading && (oldest == connections.end() || it->accepted < oldest->accepted)) oldest = it;
        }
        if (oldest == connections.end()) return false;
        closeConnection(*oldest);
        connections.erase(oldest);
        return true;
    }

    // ---- the loop ----

    void run()
    {
        // Rebuilt on each pass: the wake pipe, then the listeners, then per connection its client
        // socket and, when connected, its server socket.
        std::vector<pollfd> fds;
        std::vector<Connection *> owners; // per entry of fds past the listeners and the wake pipe
        while (!stopping) {
            fds.clear();
            owners.clear();
            fds.push_back({wake[0], POLLIN, 0});
            for (const auto &l : listeners) fds.push_back({l.fd, POLLIN, 0});
            auto now = Clock::now();
            auto next = now + milliseconds(500);
            for (auto &c : connections) {
                next = std::min(next, c.deadline);
                fds.push_back({c.fd, clientEvents(c), 0});
                owners.push_back(&c);
                if (c.backend >= 0) {
                    fds.push_back({c.backend, backendEvents(c), 0});
                    owners.push_back(&c);
                }
            }
            // A deadline already past gives a negative wait, clamped to 0; otherwise the wait is
            // the earliest deadline, at most 500 ms.
            const auto wait = std::chrono::duration_cast<milliseconds>(next - now).count();
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 500)));
            // Any failure other than an interrupted wait is logged and retried after a short
            // pause.
            if (ready < 0 && errno != EINTR) {
                logLine(std::string("error: front: poll failed: ") + std::strerror(errno));
                std::this_thread::sleep_for(milliseconds(10));
                continue;
            }
            if (stopping) break;
            const std::size_t firstConnection = 1 + listeners.size();
            // Connections first, so that a new one cannot push out one that is ready.
            Connection *last = nullptr;
            for (std::size_t i = firstConnection; i < fds.size(); ++i) {
                Connection *c = owners[i - firstConnection];
                // A connection's two entries are adjacent, so the second is skipped; one advance
                // call serves both sockets.
                if (c == last || c->fd < 0) continue;
                const bool clientReady = fds[i].revents != 0;
                const bool backendReady = i + 1 < fds.size() && owners[i + 1 - firstConnection] == c
                                          && fds[i + 1].revents != 0;
                if (clientReady || backendReady) {
                    if (!advance(*c)) closeConnection(*c);
                }
                last = c;
            }
            now = Clock::now();
            // A due deadline in Connect means retry; in every other phase it ends the connection.
            for (auto &c : connections) {
                if (c.fd < 0 || c.deadline > now) continue;
                if (c.phase == Phase::Connect) {
                    if (!advance(c)) closeConnection(c);
                } else {
                    closeConnection(c); // out of time: headers, body or answer
                }
            }
            // Drops every connection closed during this pass.
            connections.remove_if([](const Connection &c) { return c.fd < 0; });
            for (std::size_t i = 0; i < listeners.size(); ++i) {
                if (fds[1 + i].revents & POLLIN) acceptFrom(i);
            }
            // The pipe is nonblocking, so draining stops once it is empty.
            if (fds[0].revents & POLLIN) {
                char drain[16];
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
        }
    }
};

Front::Front(FrontLimits limits) : impl_(std::make_unique<Impl>())
{
    // A maxConnections of 0 means derive it from the descriptor limit.
    if (limits.maxConnections == 0) limits.maxConnections = connectionLimit();
    impl_->limits = limits;
    if (::pipe2(impl_->wake, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
}

Front::~Front()
{
    stop();
}

// An empty address or "*" binds the wildcard address; each resolved address is tried until one
// binds and listens, IPv6 sockets also accept IPv4, and the bound port is returned, which matters
// when port 0 asks for any free one. Throws when resolution or binding fails.
int Front::listen(const std::string &address, int port, FrontSite site)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const char *host = address.empty() || address == "*" ? nullptr : address.c_str();
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) {
        throw std::runtime_error("cannot resolve " + address);
    }
    int fd = -1;
    for (addrinfo *ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        // Address reuse only: a second server must not share the port (no SO_REUSEPORT).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (ai->ai_family == AF_INET6) {
            int no = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        }
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw std::runtime_error("cannot bind");
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    const int actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(bound).sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in &>(bound).sin_port);
    impl_->listeners.push_back({fd, std::move(site)});
    return actual;
}

void Front::start()
{
    // The loop thread runs until stop; listeners added by listen are read by it.
    impl_->thread = std::thread([this] { impl_->run(); });
}

void Front::stop()
{
    // Does nothing when the thread was never started or has already been joined.
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->stopping = true;
    const char byte = 1;
    // Wakes a poll that may be waiting up to 500 ms, so the join returns promptly.
    [[maybe_unused]] const auto written = ::write(impl_->wake[1], &byte, 1);
    impl_->thread.join();
}

} // namespace demo
