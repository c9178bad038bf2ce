/*
 * Runs the server binary as a child process for tests and talks to it the way the client does. The
 * constructor starts the child with its output piped to a reader thread, then waits for the child
 * to write server.json, which gives the two ports and the CA file. Later calls use HTTPS on the
 * service port (checked against that CA) and plain HTTP on the file port. They also send raw
 * bytes, hold connections half-sent, and read the child's SQLite database, stored files and
 * memory. The captured output is shared under mutex_, and smsCode waits on lineArrived_ for new
 * text. A failed start records a message in error_ and returns early.
 */
#include "server_process.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>

// Declared so that posix_spawn hands the test's own environment to the child.
extern char **environ;

namespace {

// postRaw puts this in front of every service path; upload and fetch do not use it.
constexpr const char *kContextPath = "/VeltraneServer";

// As the client writes form values: everything outside RFC 3986's unreserved set escaped,
// except '?' and '/'.
std::string formEscape(const std::string &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The character is tested through its unsigned value, so bytes of UTF-8 text are escaped
        // rather than passed to isalnum as negative numbers.
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '?' || c == '/') {
            out.push_back(c);
        } else {
            // Each other byte becomes '%' and two uppercase hex digits from its high and low
            // nibble, e.g. a space (0x20) gives "%20" and '&' (0x26) gives "%26".
            out += {'%', hex[u >> 4], hex[u & 15]};
        }
    }
    return out;
}

nlohmann::json parseReply(const httplib::Result &result)
{
    // No response at all (refused connection, failed handshake, timeout) yields null.
    if (!result) return nullptr;
    // With exceptions off, a body that is not JSON parses to a discarded value, so callers test
    // is_object() instead of catching.
    return nlohmann::json::parse(result->body, nullptr, false);
}

} // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraArguments)
{
    // A server that drops a connection mid-request must fail that request, not end the test.
    signal(SIGPIPE, SIG_IGN);

    // "--data DIR" among the arguments reuses that directory (and leaves it in place).
    const auto data = std::find(extraArguments.begin(), extraArguments.end(), "--data");
    // A "--data" with nothing after it falls through to a temporary directory, but is still passed
    // on to the server with the other extra arguments.
    if (data != extraArguments.end() && data + 1 != extraArguments.end()) {
        dataDir_ = *(data + 1);
        ownsDataDir_ = false;
    } else {
        // mkdtemp rewrites the XXXXXX in the buffer itself, so on success pattern holds the
        // created directory's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-demo-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error_ = "mkdtemp failed";
            return;
        }
        dataDir_ = pattern;
    }

    // Another build (an older one, say) can be put through the same tests.
    const char *binary = std::getenv("DEMO_SERVER_UNDER_TEST");
    // Port 0 for both listeners lets the server pick free ports and report them in server.json.
    // The extra arguments go after these defaults.
    std::vector<std::string> args = {binary && *binary ? binary : DEMO_SERVER_BINARY, "--data", dataDir_.string(), "--port", "0",
                                     "--file-port", "0", "--pbkdf2-iterations", "1000"};
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay alive until posix_spawn has run.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps the read end out of the child. The dup2 actions give the child its own copy
    // of the write end as stdout and stderr.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that the reader sees end of file once the child's copies
    // close.
    close(pipeFds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(pipeFds[0]);
        error_ = "cannot start " + args[0];
        return;
    }
    // The reader starts before the wait below, so the child cannot block on a full pipe while
    // starting up.
    reader_ = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });

    const auto stateFile = dataDir_ / "server.json";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms. If the child exits first it is reaped and pid_ cleared; after 30 seconds
    // the start is abandoned, and the destructor's stop() still ends the child.
    while (!std::filesystem::exists(stateFile)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "server exited during start-up:\n" + log();
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error_ = "server did not come up:\n" + log();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(stateFile);
    const auto state = nlohmann::json::parse(in, nullptr, false);
    // A parse failure shows up here as a non-object result.
    if (!state.is_object()) {
        error_ = "unreadable server.json";
        return;
    }
    // Missing keys leave the ports at 0 and caFile_ empty.
    port_ = state.value("port", 0);
    filePort_ = state.value("filePort", 0);
    caFile_ = state.value("caFile", std::string());
}

ServerProcess::~ServerProcess()
{
    stop();
    // Joined after stop(): with the child gone its pipe end closes, read returns 0 and the reader
    // loop ends.
    if (reader_.joinable()) reader_.join();
    std::error_code ec;
    // Only a directory made by mkdtemp is removed, and errors go into ec so the destructor never
    // throws.
    if (!dataDir_.empty() && ownsDataDir_) std::filesystem::remove_all(dataDir_, ec);
}

void ServerProcess::readOutput(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Interrupted reads are retried; end of file (0) or any other error ends the thread.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        {
            const std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        // Notified after the lock is released; each chunk wakes smsCode to rescan the whole
        // buffer.
        lineArrived_.notify_all();
    }
    close(fd);
}

std::string ServerProcess::log()
{
    const std::lock_guard lock(mutex_);
    // Returns a copy so the caller does not hold the lock.
    return output_;
}

int ServerProcess::openSilent(bool servicePort, const std::string &bytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(servicePort ? port_ : filePort_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Generous: these only guard against a test hanging on a server that never answers.
    const timeval timeout{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // The send result is ignored; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The
    // caller owns and closes the returned descriptor.
    if (!bytes.empty()) (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

std::string ServerProcess::exchange(bool servicePort, const std::string &request)
{
    const int fd = openSilent(servicePort);
    if (fd < 0) return {};
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    // Every exit path frees the SSL object before its context and then closes the socket.
    const auto finish = [&](std::string reply) {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
        close(fd);
        return reply;
    };
    if (servicePort) {
        ctx = SSL_CTX_new(TLS_client_method());
        // The server's certificate must chain to the CA from server.json and name "localhost",
        // which is also sent as SNI.
        SSL_CTX_load_verify_locations(ctx, caFile_.c_str(), nullptr);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        SSL_set1_host(ssl, "localhost");
        if (SSL_connect(ssl) != 1) return finish({});
    }
    for (std::size_t sent = 0; sent < request.size();) {
        // Writes go in pieces of at most 1 MiB (1 << 20) so the length fits SSL_write's int, e.g.
        // a 2.5 MiB request goes as 1, 1 and 0.5 MiB.
        const std::size_t chunk = std::min<std::size_t>(request.size() - sent, 1 << 20);
        const long n = ssl ? SSL_write(ssl, request.data() + sent, static_cast<int>(chunk))
                           : send(fd, request.data() + sent, chunk, MSG_NOSIGNAL);
        // A failed write stops sending but still reads, so a reply the server sends before
        // refusing the rest is still captured.
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    // Reads until the peer closes, an error, or the 15-second receive timeout. A request that
    // leaves the connection open therefore waits out the timeout.
    for (;;) {
        const long n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return finish(reply);
}

std::string ServerProcess::smsCode(const std::string &mobile)
{
    // Only a line of its own counts: a client's text inside another line is no code.
    const std::regex line("(?:^|\n)SMS to " + mobile + ": code ([0-9]+)\n");
    std::unique_lock lock(mutex_);
    std::string code;
    // The predicate runs before the first wait, so a code already logged returns at once. Each
    // pass keeps the last match, so the newest code for that number wins; after 5 seconds the
    // result is empty.
    lineArrived_.wait_for(lock, std::chrono::seconds(5), [&] {
        for (std::sregex_iterator it(output_.begin(), output_.end(), line), end; it != end; ++it) {
            code = (*it)[1].str();
        }
        return !code.empty();
    });
    return code;
}

int ServerProcess::stop()
{
    // Returns -1 when no child is running, including on a second call.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms for up to 10 seconds after SIGTERM, then sends SIGKILL, reaps the child
    // and reports -1.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // An exit code only for a normal exit; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::unique_ptr<httplib::SSLClient> client(const ServerProcess &server)
{
    // A fresh client per call. Host "localhost" matches the certificate name checked with the CA
    // file, and the 30-second timeouts stop a stuck test.
    auto cli = std::make_unique<httplib::SSLClient>("localhost", server.port());
    cli->set_ca_cert_path(server.caFile().c_str());
    cli->enable_server_certificate_verification(true);
    cli->set_read_timeout(30, 0);
    cli->set_write_timeout(30, 0);
    return cli;
}
} // namespace

nlohmann::json ServerProcess::postForm(const std::string &path, const std::map<std::string, std::string> &params)
{
    std::string body;
    // std::map yields keys in sorted order, e.g. {"b":"2","a":"x y"} becomes "a=x%20y&b=2".
    for (const auto &[key, value] : params) {
        if (!body.empty()) body += '&';
        body += formEscape(key) + "=" + formEscape(value);
    }
    return postRaw(path, body, "application/x-www-form-urlencoded; charset=utf-8");
}

nlohmann::json ServerProcess::postJson(const std::string &path, const nlohmann::json &body)
{
    return postRaw(path, body.dump(), "application/json");
}

nlohmann::json ServerProcess::postRaw(const std::string &path, const std::string &body, const std::string &contentType)
{
    auto cli = client(*this);
    return parseReply(cli->Post(std::string(kContextPath) + path, body, contentType.c_str()));
}

nlohmann::json ServerProcess::upload(const std::vector<Part> &parts)
{
    httplib::MultipartFormDataItems items;
    for (const auto &p : parts) items.push_back({p.name, p.content, p.filename, "image/*"});
    auto cli = client(*this);
    return parseReply(cli->Post("/scfastdfs/fastdfs/upload/file/sample", items));
}

std::pair<int, std::string> ServerProcess::fetch(const std::string &path)
{
    httplib::Client cli("127.0.0.1", filePort_);
    const auto result = cli.Get(path);
    // {0, ""} means no HTTP response at all; otherwise the real status and body are returned.
    if (!result) return {0, {}};
    return {result->status, result->body};
}

nlohmann::json ServerProcess::signIn(const std::string &account, const std::string &password)
{
    const auto reply = postForm("/notes/NotesLogin", deviceForm({{"mobile", account}, {"password", password}}));
    // Null unless the reply is an object whose "code" is 1.
    return reply.is_object() && reply.value("code", 0) == 1 ? reply["userinfo"] : nlohmann::json();
}

long long ServerProcess::countRows(const std::string &table) const
{
    sqlite3 *db = nullptr;
    // -1 when the database cannot be opened or the query fails.
    long long count = -1;
    const auto file = dataDir_ / "veltrane-demo.sqlite";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // The table name is a constant of the test, never input.
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            count = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    // Closed even when opening failed, because sqlite3_open_v2 may still hand back a handle;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return count;
}

std::size_t ServerProcess::storedFileCount() const
{
    std::size_t count = 0;
    // Counts every direct entry, including subdirectories; directory_iterator throws if the files
    // directory does not exist.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dataDir_ / "files")) ++count;
    return count;
}

long ServerProcess::peakMemoryKiB() const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is the child's peak resident size in kB; strtol skips the spaces after the
        // 6-character label. Once stop() has cleared pid_, the file does not exist and 0 is
        // returned.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

HeldConnection::HeldConnection(const ServerProcess &server, bool servicePort, const std::string &bytes, const char *from)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding to the address in from, with port 0, makes the connection come from that loopback
    // address on a port the kernel picks.
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(servicePort ? server.port() : server.filePort()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval timeout{15, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Any failure leaves fd_ at -1, so finish() returns an empty string.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return;
    }
    if (servicePort) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(ctx_, server.caFile().c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, "localhost");
        SSL_set1_host(ssl_, "localhost");
        // On a failed handshake ssl_ and ctx_ stay set and are freed by the destructor.
        if (SSL_connect(ssl_) != 1) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    if (!bytes.empty()) {
        if (ssl_) {
            (void)SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        } else {
            (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }
}

HeldConnection::~HeldConnection()
{
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
}

// Sends the rest of the request, then reads until close, error or timeout. An empty string means
// the connection or this write failed.
std::string HeldConnection::finish(const std::string &bytes)
{
    if (fd_ < 0) return {};
    if (!bytes.empty()) {
        const long n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                            : send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return {};
    }
    std::string reply;
    char buffer[4096];
    for (;;) {
        const long n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
}

nlohmann::json withDevice(nlohmann::json body, const std::string &token)
{
    body["PhoneAppType"] = "ios";
    body["PhoneDeviceBrand"] = "Apple";
    body["PhoneSystemModel"] = "iPhone 12";
    body["PhoneSystemDevice"] = "Test phone";
    body["PhoneSystemVersion"] = "16.4";
    body["verson"] = "ios";
    // Device fields overwrite keys of the same name in body; the token is added only when
    // non-empty.
    if (!token.empty()) body["token"] = token;
    return body;
}

std::map<std::string, std::string> deviceForm(std::map<std::string, std::string> params, const std::string &token)
{
    const auto body = withDevice(nlohmann::json(params), token);
    std::map<std::string, std::string> out;
    // Every value is a string here, since body started as a string map and withDevice adds only
    // strings.
    for (const auto &[key, value] : body.items()) out[key] = value.get<std::string>();
    return out;
}
