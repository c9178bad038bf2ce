#include "webserver.h"

#include "log.h"
#include "params.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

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

bool isJpeg(std::string_view content)
{
    return content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xFF
           && static_cast<unsigned char>(content[1]) == 0xD8 && static_cast<unsigned char>(content[2]) == 0xFF;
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

} // namespace

WebServer::WebServer(Service &service, FileStore &files, WebServerConfig config)
    : service_(service), files_(files), config_(std::move(config))
{
    const std::string cert = config_.tls.serverCert.string();
    const std::string key = config_.tls.serverKey.string();
    https_ = std::make_unique<httplib::SSLServer>([cert, key](SSL_CTX &ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
        return SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) == 1
               && SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) == 1
               && SSL_CTX_check_private_key(&ctx) == 1;
    });
    if (!https_->is_valid()) {
        throw std::runtime_error("cannot load the TLS certificate " + cert);
    }
    http_ = std::make_unique<httplib::Server>();
    // The library's default also sets SO_REUSEPORT, which would let a second server share our
    // port and take half the connections; a port in use must be an error instead.
    const auto socketOptions = [](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    };
    https_->set_socket_options(socketOptions);
    http_->set_socket_options(socketOptions);
    routeService();
    routeFiles();
}

WebServer::~WebServer()
{
    stop();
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
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);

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
                    const RequestContext context{"http://" + hostOf(req) + ":" + std::to_string(filePort_)};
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
        if (!isJpeg(part.content)) {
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
    const auto bindOne = [&](httplib::Server &server, int requested, const char *what) {
        const int port = requested == 0 ? server.bind_to_any_port(config_.bindAddress)
                                        : (server.bind_to_port(config_.bindAddress, requested) ? requested : -1);
        if (port <= 0) {
            throw std::runtime_error(std::string("cannot listen on ") + config_.bindAddress + ":"
                                     + std::to_string(requested) + " (" + what + ")");
        }
        return port;
    };
    port_ = bindOne(*https_, config_.port, "HTTPS service port");
    filePort_ = bindOne(*http_, config_.filePort, "HTTP file port");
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
}

void WebServer::stop()
{
    if (https_) https_->stop();
    if (http_) http_->stop();
    if (httpsThread_.joinable()) httpsThread_.join();
    if (httpThread_.joinable()) httpThread_.join();
}

} // namespace demo
