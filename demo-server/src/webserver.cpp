#include "webserver.h"

#include "jpeg.h"
#include "log.h"
#include "params.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace demo {

using nlohmann::json;

namespace {

constexpr const char *kContextPath = "/VeltraneServer";
constexpr const char *kUploadPath = "/scfastdfs/fastdfs/upload/file/sample";
constexpr const char *kJsonType = "application/json;charset=UTF-8";
constexpr const char *kHtmlType = "text/html;charset=UTF-8";

std::string dumpJson(const json &value)
{
    // Replies only ever hold checked UTF-8, but a stray byte must never turn into an exception.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void sendJson(httplib::Response &res, const json &value)
{
    res.set_content(dumpJson(value), kJsonType);
}

json uploadRefused(const std::string &msg)
{
    return json{{"success", false}, {"msg", msg}};
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || name.find("..") != std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
    });
}

std::string pageHtml(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + title + "</title>"
           "<style>body{font-family:sans-serif;margin:1.5em;line-height:1.6;color:#222}"
           "h1{color:#c62828;font-size:1.4em}li{margin:.4em 0}</style></head><body>"
           "<h1>" + title + "</h1>" + body + "</body></html>\n";
}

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

void logRequest(const char *scheme, const httplib::Request &req, const httplib::Response &res)
{
    logLine(std::string(scheme) + " " + req.method + " " + req.path + " " + std::to_string(res.status));
}

std::string refusalMessage(int status)
{
    switch (status) {
    case 411: return "请求须带 Content-Length";
    case 413: return "请求内容过大";
    case 414: return "请求地址过长";
    case 431: return "请求头过大";
    case 503: return "服务器繁忙，请稍后再试";
    }
    return "请求格式错误";
}

ssl_ctx_st *newTlsContext(const std::string &cert, const std::string &key)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    const bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1
                    && SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) == 1
                    && SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) == 1
                    && SSL_CTX_check_private_key(ctx) == 1;
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot load the TLS certificate " + cert);
    }
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Writes resume from where they stopped in the event loop; idle connections give back their buffers.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    return ctx;
}

// Handlers only ever see complete requests from the front, so a few threads keep up; more
// than the library's default lets slow work (password hashing) overlap.
constexpr std::size_t kWorkerThreads = 16;

} // namespace

WebServer::WebServer(Service &service, FileStore &files, WebServerConfig config)
    : service_(service), files_(files), config_(std::move(config)),
      tlsContext_(newTlsContext(config_.tls.serverCert.string(), config_.tls.serverKey.string()))
{
    https_ = std::make_unique<httplib::Server>();
    http_ = std::make_unique<httplib::Server>();
    for (auto *server : {https_.get(), http_.get()}) {
        server->set_address_family(AF_UNIX);
        server->set_socket_options([](socket_t) {});
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        server->set_keep_alive_max_count(1);
        server->set_read_timeout(5, 0);
        server->set_write_timeout(30, 0);
        // Every answer is exactly the type it says (stored photos were checked on upload).
        server->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    }
    routeService();
    routeFiles();
}

WebServer::~WebServer()
{
    stop();
    SSL_CTX_free(tlsContext_);
}

std::string WebServer::advertisedHost() const
{
    const std::string &bind = config_.bindAddress;
    if (bind.empty() || bind == "0.0.0.0" || bind == "::" || bind == "*") return "127.0.0.1";
    if (bind.find(':') != std::string::npos) return "[" + bind + "]";
    return bind;
}

std::string WebServer::hostOf(const httplib::Request &request) const
{
    // Addresses handed out name the host the client itself used, so a phone that reached
    // us through the LAN address is sent back to that address.
    static const std::regex hostPattern("^([A-Za-z0-9.-]{1,253}|\\[[0-9A-Fa-f:.]{2,45}\\])(:[0-9]{1,5})?$");
    const std::string header = request.get_header_value("Host");
    std::smatch match;
    if (std::regex_match(header, match, hostPattern)) {
        return match[1].str();
    }
    return advertisedHost();
}

void WebServer::routeService()
{
    auto &server = *https_;
    // Room for the multipart framing around the largest file we accept.
    server.set_payload_max_length(config_.maxUploadBytes + 64 * 1024);

    // The size limit only holds for bodies that announce their length; a chunked body would
    // be buffered without bound, so it is refused before anything is read.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_header("Transfer-Encoding")) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 411;
        res.set_header("Connection", "close");
        const bool upload = req.path == kUploadPath;
        sendJson(res, upload ? uploadRefused("请求须带 Content-Length")
                             : json{{"code", reply_code::kInvalidRequest}, {"msg", "请求须带 Content-Length"}});
        return httplib::Server::HandlerResponse::Handled;
    });

    server.Post(std::string(kContextPath) + "/notes/([A-Za-z0-9]+)",
                [this](const httplib::Request &req, httplib::Response &res) {
                    const std::string path = "/notes/" + req.matches[1].str();
                    if (!service_.knows(path)) {
                        res.status = 404;
                        sendJson(res, json{{"code", reply_code::kRefused}, {"msg", "接口不存在"}});
                        return;
                    }
                    if (req.body.size() > config_.maxRequestBytes) {
                        sendJson(res, json{{"code", reply_code::kInvalidRequest}, {"msg", "请求内容过大"}});
                        return;
                    }
                    const auto parsed = parseRequestBody(req.get_header_value("Content-Type"), req.body);
                    if (!parsed.params) {
                        sendJson(res, json{{"code", reply_code::kInvalidRequest}, {"msg", parsed.error}});
                        return;
                    }
                    const RequestContext context{"http://" + hostOf(req) + ":" + std::to_string(filePort_),
                                                 req.get_header_value(Front::kPeerHeader)};
                    sendJson(res, service_.handle(path, *parsed.params, context));
                });

    server.Post(kUploadPath, [this](const httplib::Request &req, httplib::Response &res) {
        if (!req.is_multipart_form_data()) {
            sendJson(res, uploadRefused("请以 multipart/form-data 上传文件"));
            return;
        }
        if (req.files.size() != 1) {
            sendJson(res, uploadRefused("每次只能上传一个文件，字段名为 file"));
            return;
        }
        const auto &part = req.files.begin()->second;
        if (part.name != "file" || part.filename.empty()) {
            sendJson(res, uploadRefused("缺少文件：字段名应为 file"));
            return;
        }
        if (!isPlainFileName(part.filename) || !isValidUtf8(part.filename)) {
            sendJson(res, uploadRefused("文件名无效"));
            return;
        }
        if (part.content.empty()) {
            sendJson(res, uploadRefused("文件为空"));
            return;
        }
        if (part.content.size() > config_.maxUploadBytes) {
            sendJson(res, uploadRefused("文件过大"));
            return;
        }
        if (!decodesAsJpeg(part.content)) {
            sendJson(res, uploadRefused("仅支持 JPEG 图片"));
            return;
        }
        const std::string name = files_.store(part.content, "jpg");
        sendJson(res, json{{"success", true},
                           {"httpUrl", hostOf(req) + ":" + std::to_string(filePort_) + "/files/" + name},
                           {"msg", "上传成功"}});
    });

    server.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;
        const bool upload = req.path == kUploadPath;
        std::string msg = res.status == 413 ? "请求内容过大"
                          : res.status == 404 ? "接口不存在"
                          : res.status == 400 ? "请求格式错误"
                                              : "请求无法处理";
        sendJson(res, upload ? uploadRefused(msg)
                             : json{{"code", reply_code::kInvalidRequest}, {"msg", msg}});
    });
    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown failure";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        logLine("error: " + req.path + ": " + what);
        res.status = 500;
        const bool upload = req.path == kUploadPath;
        sendJson(res, upload ? uploadRefused("服务器内部错误")
                             : json{{"code", reply_code::kInternalError}, {"msg", "服务器内部错误，请稍后再试"}});
    });
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) { logRequest("https", req, res); });
}

void WebServer::routeFiles()
{
    auto &server = *http_;
    server.set_payload_max_length(64 * 1024);
    server.Get("/files/([^/]+)", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1].str();
        const auto path = files_.find(name);
        if (!path) {
            res.status = 404;
            return;
        }
        std::ifstream in(*path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            res.status = 500;
            return;
        }
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(std::move(content), name.ends_with(".png") ? "image/png" : "image/jpeg");
    });
    server.Get("/announcements/notice.html", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(announcementPage(), kHtmlType);
    });
    server.Get("/downloads/index.html", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(downloadPage(), kHtmlType);
    });
    server.Get("/", [](const httplib::Request &, httplib::Response &res) { res.set_content(indexPage(), kHtmlType); });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) {
            res.set_content(pageHtml(std::to_string(res.status), "<p>Not found.</p>"), kHtmlType);
        }
    });
    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr) {
        logLine("error: file server: " + req.path);
        res.status = 500;
    });
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) { logRequest("http", req, res); });
}

void WebServer::bind()
{
    // One directory per process, so that two servers on one data directory never take each
    // other's sockets; those of processes that are gone are removed.
    namespace fs = std::filesystem;
    const std::string own = "pid-" + std::to_string(::getpid());
    std::error_code ec;
    if (!config_.socketDirectory.empty() && (config_.socketDirectory / own / "service.sock").string().size() < 100) {
        fs::create_directories(config_.socketDirectory);
        fs::permissions(config_.socketDirectory, fs::perms::owner_all, fs::perm_options::replace);
        for (const auto &entry : fs::directory_iterator(config_.socketDirectory, ec)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("pid-") || name == own) continue;
            const long pid = std::strtol(name.c_str() + 4, nullptr, 10);
            if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) fs::remove_all(entry.path(), ec);
        }
        socketDir_ = config_.socketDirectory / own;
        fs::remove_all(socketDir_, ec);
        fs::create_directory(socketDir_);
        fs::permissions(socketDir_, fs::perms::owner_all, fs::perm_options::replace);
    } else {
        std::string pattern = (fs::temp_directory_path() / ("veltrane-demo-" + own + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a directory for sockets");
        socketDir_ = pattern;
    }
    ownSocketDir_ = true;

    const auto bindBehind = [&](httplib::Server &server, const char *name) {
        const std::string path = (socketDir_ / name).string();
        if (!server.bind_to_port(path, 80)) throw std::runtime_error("cannot listen on " + path);
        return path;
    };
    const std::string serviceSocket = bindBehind(*https_, "service.sock");
    const std::string fileSocket = bindBehind(*http_, "files.sock");

    const auto listen = [&](int requested, FrontSite site, const char *what) {
        try {
            return front_.listen(config_.bindAddress, requested, std::move(site));
        } catch (const std::exception &) {
            throw std::runtime_error(std::string("cannot listen on ") + config_.bindAddress + ":"
                                     + std::to_string(requested) + " (" + what + ")");
        }
    };
    const std::string context = std::string(kContextPath) + "/";
    const std::size_t maxRequest = config_.maxRequestBytes;
    const std::size_t maxUpload = config_.maxUploadBytes + 64 * 1024;
    port_ = listen(config_.port,
                   FrontSite{"https", tlsContext_, serviceSocket,
                             [=](std::string_view target) { return target.starts_with(context) ? maxRequest : maxUpload; },
                             [](int status, std::string_view target) {
                                 const std::string msg = refusalMessage(status);
                                 const json body = target.starts_with(kUploadPath)
                                                       ? uploadRefused(msg)
                                                       : json{{"code", reply_code::kInvalidRequest}, {"msg", msg}};
                                 return std::pair{dumpJson(body), std::string(kJsonType)};
                             }},
                   "HTTPS service port");
    filePort_ = listen(config_.filePort,
                       FrontSite{"http", nullptr, fileSocket, [](std::string_view) { return std::size_t{64 * 1024}; },
                                 [](int status, std::string_view) {
                                     return std::pair{pageHtml(std::to_string(status), "<p>" + refusalMessage(status) + "</p>"),
                                                      std::string(kHtmlType)};
                                 }},
                       "HTTP file port");
}

void WebServer::start()
{
    httpsThread_ = std::thread([this] { https_->listen_after_bind(); });
    httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() only reaches a server that is already in its accept loop; wait for both so a
    // signal right after start-up cannot be lost.
    while (!https_->is_running() || !http_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    front_.start();
}

void WebServer::stop()
{
    front_.stop();
    if (https_) https_->stop();
    if (http_) http_->stop();
    if (httpsThread_.joinable()) httpsThread_.join();
    if (httpThread_.joinable()) httpThread_.join();
    removeSockets();
}

void WebServer::removeSockets()
{
    if (!ownSocketDir_) return;
    std::error_code ec;
    std::filesystem::remove_all(socketDir_, ec);
    ownSocketDir_ = false;
}

} // namespace demo
