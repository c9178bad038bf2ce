// veltrane-demo-server: a local stand-in for the Veltrane application service and file store.

#include "filestore.h"
#include "log.h"
#include "options.h"
#include "seed.h"
#include "service.h"
#include "store.h"
#include "tls.h"
#include "webserver.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <pthread.h>

namespace fs = std::filesystem;

namespace {

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

demo::ServerNames certificateNames(const std::string &bindAddress)
{
    demo::ServerNames names{{"localhost"}, {"127.0.0.1", "::1"}};
    const bool wildcard = bindAddress == "0.0.0.0" || bindAddress == "::" || bindAddress == "*";
    const bool known = bindAddress == "localhost" || bindAddress == "127.0.0.1" || bindAddress == "::1";
    if (!wildcard && !known) {
        const bool isIp = bindAddress.find_first_not_of("0123456789.") == std::string::npos
                          || bindAddress.find(':') != std::string::npos;
        (isIp ? names.ipAddresses : names.dnsNames).push_back(bindAddress);
    }
    return names;
}

int run(const demo::Options &options)
{
    const fs::path &data = options.dataDir;
    // A directory we create is private; one the user named is left as it is (the keys inside
    // are private either way).
    if (fs::create_directories(data)) {
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    }
    const fs::path stateFile = data / "server.json";
    fs::remove(stateFile); // a stale file from a killed run must not fool a harness

    demo::Store store(data / "veltrane-demo.sqlite");
    demo::FileStore files(data / "files");
    // What a killed run was writing: uploads, and the atomic writes of the files below.
    auto [unfinished, unfinishedBytes] = files.removeUnfinished();
    for (const auto &dir : {data, data / "tls", data / "qr"}) unfinished += demo::removeUnfinishedWrites(dir);
    if (unfinished > 0) {
        demo::logLine("veltrane-demo-server: removed " + std::to_string(unfinished) + " unfinished files ("
                      + std::to_string(unfinishedBytes) + " bytes of uploads)");
    }
    if (!store.isSeeded()) {
        demo::seedDemoData(store, files, options.pbkdf2Iterations, options.versionNumber, now());
        demo::logLine("veltrane-demo-server: created demo data in " + data.string());
    }
    store.setVersionNumber(options.versionNumber);

    const demo::TlsFiles tls = demo::ensureTlsMaterial(data / "tls", certificateNames(options.bindAddress));
    if (tls.caCreated) demo::logLine("veltrane-demo-server: created a new local CA");
    if (tls.serverCertCreated) demo::logLine("veltrane-demo-server: created a new server certificate");

    demo::ServiceConfig serviceConfig;
    serviceConfig.tokenTtlSeconds = options.tokenTtlSeconds;
    serviceConfig.pbkdf2Iterations = options.pbkdf2Iterations;
    serviceConfig.codeIntervalSeconds = options.codeIntervalSeconds;
    serviceConfig.codesPerHour = options.codesPerHour;
    demo::Service service(store, serviceConfig);

    demo::WebServerConfig webConfig;
    webConfig.bindAddress = options.bindAddress;
    webConfig.port = options.port;
    webConfig.filePort = options.filePort;
    webConfig.tls = tls;
    demo::WebServer web(service, files, webConfig);
    web.bind();

    const std::string fileBase = "http://" + web.advertisedHost() + ":" + std::to_string(web.filePort());
    const int qrCount = demo::writeQrCodes(store, data / "qr", fileBase + "/announcements/notice.html");

    // Signals are taken by this thread through sigwait; every other thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    web.start();
    const std::string host = web.advertisedHost();
    demo::logLine("veltrane-demo-server: listening on https://" + host + ":" + std::to_string(web.port())
                  + "/VeltraneServer, files on " + fileBase);
    demo::logLine("CA certificate: " + tls.caCert.string());
    demo::logLine("QR codes: " + (data / "qr").string() + " (" + std::to_string(qrCount) + " files)");

    const nlohmann::json state = {
        {"port", web.port()},
        {"filePort", web.filePort()},
        {"caFile", tls.caCert.string()},
        {"pid", static_cast<std::int64_t>(::getpid())},
        {"bind", options.bindAddress},
        {"dataDir", data.string()},
    };
    demo::writeFileAtomically(stateFile, state.dump() + "\n", 0644);

    int received = 0;
    sigwait(&signals, &received);
    demo::logLine(std::string("veltrane-demo-server: stopping (") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    web.stop();
    std::error_code ec;
    fs::remove(stateFile, ec);
    demo::logLine("veltrane-demo-server: stopped");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Request and upload buffers are large and short-lived: give them back to the system when
    // freed instead of letting the heap keep its high-water mark, and keep per-thread arenas few.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
    // A client that goes away mid-reply is that connection's problem, not the process's.
    std::signal(SIGPIPE, SIG_IGN);
    const auto parsed = demo::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpRequested) {
        std::cout << demo::usageText();
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "veltrane-demo-server: " << parsed.error << "\n\n" << demo::usageText();
        return 2;
    }
    try {
        return run(*parsed.options);
    } catch (const std::exception &e) {
        std::cerr << "veltrane-demo-server: " << e.what() << '\n';
        return 1;
    }
}
