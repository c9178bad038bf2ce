#pragma once

#include "filestore.h"
#include "front.h"
#include "service.h"
#include "tls.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
} // namespace httplib

struct ssl_ctx_st;

namespace demo {

struct WebServerConfig {
    std::string bindAddress = "127.0.0.1";
    int port = 50000;     // HTTPS: service and upload; 0 picks a free port
    int filePort = 50001; // plain HTTP: stored files and pages; 0 picks a free port
    std::size_t maxUploadBytes = 32 * 1024 * 1024;
    std::size_t maxRequestBytes = 1024 * 1024; // service requests carry text only
    TlsFiles tls;
    // Where the sockets between the front and the servers behind it go (owner-only); a
    // private directory under /tmp is used when this path is too long for a socket name.
    std::filesystem::path socketDirectory;
};

// The two listeners: HTTPS for the application service and the upload, plain HTTP for
// the stored files (the client fetches photographs over http://). The front owns both
// ports and ends TLS; the request handlers run behind it on private Unix sockets.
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

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int filePort() const { return filePort_; }
    // The host name to put into addresses when the request does not say which one it used.
    [[nodiscard]] std::string advertisedHost() const;

private:
    void routeService();
    void routeFiles();
    [[nodiscard]] std::string hostOf(const httplib::Request &request) const;
    void removeSockets();

    Service &service_;
    FileStore &files_;
    WebServerConfig config_;
    ssl_ctx_st *tlsContext_ = nullptr;
    Front front_;
    std::filesystem::path socketDir_;
    bool ownSocketDir_ = false;
    std::unique_ptr<httplib::Server> https_;
    std::unique_ptr<httplib::Server> http_;
    std::thread httpsThread_;
    std::thread httpThread_;
    int port_ = 0;
    int filePort_ = 0;
};

} // namespace demo
