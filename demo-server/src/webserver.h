#pragma once

#include "filestore.h"
#include "service.h"
#include "tls.h"

#include <cstddef>
#include <memory>
#include <string>

namespace demo {

struct WebServerConfig {
    std::string bindAddress = "127.0.0.1";
    int port = 50000;     // HTTPS: service and upload; 0 picks a free port
    int filePort = 50001; // plain HTTP: stored files and pages; 0 picks a free port
    std::size_t maxUploadBytes = 32 * 1024 * 1024;
    std::size_t maxRequestBytes = 1024 * 1024; // service requests carry text only
    TlsFiles tls;
};

// The two listeners, both served by libmicrohttpd: HTTPS for the application service and the
// upload, plain HTTP for the stored files (the client fetches photographs over http://).
class WebServer {
public:
    WebServer(Service &service, FileStore &files, WebServerConfig config);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Binds both ports; throws std::runtime_error naming the port that failed.
    void bind();
    void start();
    void stop();

    [[nodiscard]] int port() const;
    [[nodiscard]] int filePort() const;
    // The host name to put into addresses when the request does not say which one it used.
    [[nodiscard]] std::string advertisedHost() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace demo
