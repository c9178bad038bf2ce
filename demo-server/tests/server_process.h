#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace httplib {
struct Response;
}

// The real demo server binary, started on free ports with a throwaway data directory, and
// an HTTPS client that trusts only the CA that server created.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extraArguments = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // The server's peak resident memory so far, in KiB (0 when unknown).
    [[nodiscard]] long peakMemoryKiB() const;
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int filePort() const { return filePort_; }
    [[nodiscard]] const std::filesystem::path &dataDir() const { return dataDir_; }
    [[nodiscard]] const std::string &caFile() const { return caFile_; }
    [[nodiscard]] const std::string &startupError() const { return error_; }

    // Service path below /VeltraneServer; the reply parsed as JSON (null when it is not JSON).
    nlohmann::json postForm(const std::string &path, const std::map<std::string, std::string> &params);
    nlohmann::json postJson(const std::string &path, const nlohmann::json &body);
    // Any body with any content type, for malformed input.
    nlohmann::json postRaw(const std::string &path, const std::string &body, const std::string &contentType);
    // Multipart upload to the file store: (field name, file name, content) per part.
    struct Part {
        std::string name;
        std::string filename;
        std::string content;
    };
    nlohmann::json upload(const std::vector<Part> &parts);
    // GET on the plain HTTP file port; status and body.
    std::pair<int, std::string> fetch(const std::string &path);

    // Raw bytes to the service port (over TLS) or the file port, for requests no library
    // would send; returns everything that came back until the server closed ("" when the
    // connection failed). The server may refuse and close before all of `request` is in.
    std::string exchange(bool servicePort, const std::string &request);
    // A plain TCP connection that sends `bytes` and then nothing more; the descriptor.
    int openSilent(bool servicePort, const std::string &bytes = {});

    // Signs in by account name and returns the userinfo object (null on failure).
    nlohmann::json signIn(const std::string &account, const std::string &password);
    // The last code the server "sent" to the number, waiting up to a few seconds for its line.
    std::string smsCode(const std::string &mobile);
    [[nodiscard]] std::string log();

    // SIGTERM, then the exit status (-1 if it had to be killed).
    int stop();

    // Rows in a table of the server's database, read directly.
    [[nodiscard]] long long countRows(const std::string &table) const;
    [[nodiscard]] std::size_t storedFileCount() const;

private:
    void readOutput(int fd);

    std::filesystem::path dataDir_;
    bool ownsDataDir_ = true;
    pid_t pid_ = -1;
    int port_ = 0;
    int filePort_ = 0;
    std::string caFile_;
    std::string error_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable lineArrived_;
    std::string output_;
};

// A connection to the server that sends `bytes` (over TLS on the service port) and then holds
// still until it is asked for more or destroyed; `from` picks the local address (another
// loopback address stands for another client).
class HeldConnection {
public:
    HeldConnection(const ServerProcess &server, bool servicePort, const std::string &bytes = {},
                   const char *from = "127.0.0.1");
    ~HeldConnection();
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;

    [[nodiscard]] bool connected() const { return fd_ >= 0; }
    // Sends the rest of a request and returns everything that comes back until the server closes.
    std::string finish(const std::string &bytes);

private:
    int fd_ = -1;
    struct ssl_ctx_st *ctx_ = nullptr;
    struct ssl_st *ssl_ = nullptr;
};

// The value every request of the client carries besides its own parameters.
nlohmann::json withDevice(nlohmann::json body, const std::string &token = {});
std::map<std::string, std::string> deviceForm(std::map<std::string, std::string> params, const std::string &token = {});

inline const std::string kDatabase = "APDB13/vezira/SafetyCheck.nsf";
