#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct ssl_ctx_st;

namespace demo {

// What a request may look like before it reaches a handler.
struct FrontLimits {
    std::size_t maxLine = 8 * 1024;         // the request line or one header line
    std::size_t maxHeaderLines = 100;
    std::size_t maxHeaderBytes = 32 * 1024; // request line and headers together
    // From accept to the end of the headers, the TLS handshake included.
    std::chrono::milliseconds headTime{10'000};
    // The body gets this much plus the time its announced length takes at minBodyRate.
    std::chrono::milliseconds bodyGrace{10'000};
    std::size_t minBodyRate = 256 * 1024; // bytes per second
    // While the answer goes out: the longest pause without progress.
    std::chrono::milliseconds idleTime{30'000};
    // Bodies held in memory at once, counted by their announced length.
    std::size_t bodyBudget = 48 * 1024 * 1024;
    std::size_t maxConnections = 0; // 0: as many as the open-file limit allows
    // A connection carries this many requests at most, and waits this long for the next one.
    std::size_t maxRequestsPerConnection = 1000;
    std::chrono::milliseconds keepAliveIdle{5'000};
};

// One public port.
struct FrontSite {
    std::string scheme;          // "https" or "http", for the log
    ssl_ctx_st *tls = nullptr;   // TLS ends here when set; not owned
    std::string backend;         // Unix socket of the server behind
    std::function<std::size_t(std::string_view target)> maxBody;
    // The body and content type of a refusal the front answers itself.
    std::function<std::pair<std::string, std::string>(int status, std::string_view target)> refusal;
};

// Takes every client connection on one thread and waits, within bounded time and size, until
// the whole request is in; only then does it pass the request to the server behind, one
// connection per request. Client connections stay open for further requests when the
// client and the answer's framing allow it. Slow, endless or oversized requests therefore never hold one of
// that server's worker threads, and what it reads is always a complete, bounded request.
class Front {
public:
    // Set on every request passed on: the client's address (a client's own copy is dropped).
    static constexpr const char *kPeerHeader = "X-Demo-Peer";

    explicit Front(FrontLimits limits = {});
    ~Front();
    Front(const Front &) = delete;
    Front &operator=(const Front &) = delete;

    // Binds address:port (0 picks a free one) and returns the port; throws std::runtime_error.
    int listen(const std::string &address, int port, FrontSite site);
    void start();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace demo
