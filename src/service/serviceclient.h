#pragma once

#include "service/appresponse.h"
#include "service/failurecause.h"
#include "service/replydelivery.h"

#include <QJsonObject>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>

class QNetworkReply;

namespace veltrane {

class DeviceInfo;
class NetworkAccess;
class User;

using SuccessCallback = std::function<void(const AppResponse&)>;

// The failure callback: (code, message), and for callers that want it the cause of a transport
// failure as a third argument. Callers that take two arguments never see the cause.
class FailureCallback
{
public:
    FailureCallback() = default;
    FailureCallback(std::nullptr_t) {}

    template <typename F>
    requires std::invocable<F&, qint64, const QString&, const FailureCause&> FailureCallback(F f)
        : m_callback(std::move(f))
    {
    }

    template <typename F>
    requires(
        std::invocable<
            F&, qint64,
            const QString&> && !std::invocable<F&, qint64, const QString&, const FailureCause&>)
        FailureCallback(F f)
        : m_callback([f = std::move(f)](qint64 code, const QString& message,
                                        const FailureCause&) mutable { f(code, message); })
    {
    }

    void operator()(qint64 code, const QString& message, const FailureCause& cause = {}) const
    {
        m_callback(code, message, cause);
    }
    explicit operator bool() const { return bool(m_callback); }

private:
    std::function<void(qint64, const QString&, const FailureCause&)> m_callback;
};
// Turns a successful envelope into the call that runs on the main thread in place of a success
// callback. It runs where the reply is parsed, on a worker thread for a long reply, so that
// decoding a long list keeps off the main thread: it may touch only its argument and what it
// holds by value.
using SuccessDecoder = std::function<std::function<void()>(const AppResponse&)>;

enum class HttpMethod { Post };

namespace ServiceMessages {
inline const QString networkError = QStringLiteral("网络错误!");
inline const QString badReply = QStringLiteral("返回数据错误");
} // namespace ServiceMessages

// Sends every request to the application service and judges the reply. Each call ends in
// exactly one callback, on the main thread; requests are never retried.
class ServiceClient
{
public:
    using SessionProvider = std::function<User&()>;

    // Long replies are parsed on `replyParsing`, Qt's global pool when none is given.
    ServiceClient(NetworkAccess& network, const DeviceInfo& device,
                  SessionProvider session = defaultSession(), QThreadPool* replyParsing = nullptr);

    // Parameters travel as a form-encoded body.
    QNetworkReply* request(const QString& path, HttpMethod method, QJsonObject parameters,
                           SuccessCallback success, FailureCallback failure);
    // Parameters travel as a compact JSON object.
    QNetworkReply* requestJSON(const QString& path, HttpMethod method, QJsonObject parameters,
                               SuccessCallback success, FailureCallback failure);
    // The same, with the success side decoded where the reply is parsed.
    QNetworkReply* requestJSON(const QString& path, HttpMethod method, QJsonObject parameters,
                               SuccessDecoder decode, FailureCallback failure);

    // The caller's map with the device parameters and, where the caller left them out, the
    // session's "mobile" and "token".
    [[nodiscard]] QJsonObject withCommonParameters(QJsonObject parameters) const;
    [[nodiscard]] static QByteArray formBody(const QJsonObject& parameters);

    [[nodiscard]] NetworkAccess& network() { return m_network; }
    [[nodiscard]] User& session() const { return m_session(); }
    [[nodiscard]] static SessionProvider defaultSession();

private:
    enum class Encoding { Form, Json };
    QNetworkReply* send(const QString& path, Encoding encoding, QJsonObject parameters,
                        SuccessDecoder decode, FailureCallback failure);
    void handleReply(QNetworkReply* reply, SuccessDecoder decode, FailureCallback failure);

    NetworkAccess& m_network;
    const DeviceInfo& m_device;
    SessionProvider m_session;
    // Parses long replies off the main thread; callbacks keep the order the replies completed in.
    std::unique_ptr<ReplyDelivery> m_delivery;
};

} // namespace veltrane
