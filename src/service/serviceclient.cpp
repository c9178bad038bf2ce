/*
 * Sends service calls as POSTs. Each call's parameters get device and session fields added, are
 * encoded as a sorted form body or compact JSON, and go out through NetworkAccess's non-resending
 * post. When a reply finishes, handleReply hands its body to ReplyDelivery, which judges it (off
 * the main thread when long). The decoder's outcome or the failure callback then runs in
 * completion order. Code 1 means success, and code 9 also marks the session signed out before the
 * failure callback runs.
 */
#include "service/serviceclient.h"

#include "core/jsonnumber.h"
#include "service/deviceinfo.h"
#include "service/networkaccess.h"
#include "session/user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace veltrane {

namespace {

// Booleans become 1 or 0. A double for which wholeNumber yields an integer prints as that integer;
// any other double prints with 17 significant digits, enough to read back the same double. Null
// gives an empty value, and arrays and objects give their compact JSON.
QString formValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        if (const std::optional<qint64> whole = wholeNumber(value))
            return QString::number(*whole);
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// Turns a plain success callback into a decoder whose outcome calls it later on the main thread,
// with the parsed response captured by value.
SuccessDecoder deliverAsIs(SuccessCallback success)
{
    return [success = std::move(success)](const AppResponse& response) mutable {
        return std::function<void()>(
            [success = std::move(success), response] { success(response); });
    };
}

} // namespace

// Looks up User::shared() on every call rather than once; the constructor accepts any other
// provider.
ServiceClient::SessionProvider ServiceClient::defaultSession()
{
    return []() -> User& { return User::shared(); };
}

// Without a pool of its own, long reply bodies are parsed on Qt's global pool.
ServiceClient::ServiceClient(NetworkAccess& network, const DeviceInfo& device,
                             SessionProvider session, QThreadPool* replyParsing)
    : m_network(network)
    , m_device(device)
    , m_session(std::move(session))
    , m_delivery(std::make_unique<ReplyDelivery>(replyParsing ? *replyParsing
                                                              : *QThreadPool::globalInstance()))
{
}

// Device fields are always set, replacing any caller value under the same key. mobile and token
// come from the session only when the caller gave none and the session has one.
QJsonObject ServiceClient::withCommonParameters(QJsonObject parameters) const
{
    parameters.insert(QStringLiteral("PhoneAppType"), QStringLiteral("ios"));
    parameters.insert(QStringLiteral("PhoneDeviceBrand"), QStringLiteral("Apple"));
    parameters.insert(QStringLiteral("PhoneSystemModel"),
                      deviceModelName(m_device.machineIdentifier()));
    parameters.insert(QStringLiteral("PhoneSystemDevice"), m_device.deviceName());
    parameters.insert(QStringLiteral("PhoneSystemVersion"), m_device.systemVersion());
    parameters.insert(QStringLiteral("verson"), QStringLiteral("ios"));

    User& user = m_session();
    if (!parameters.contains(QStringLiteral("mobile"))) {
        if (const auto mobile = user.mobile())
            parameters.insert(QStringLiteral("mobile"), *mobile);
    }
    if (!parameters.contains(QStringLiteral("token"))) {
        if (const auto token = user.token())
            parameters.insert(QStringLiteral("token"), *token);
    }
    return parameters;
}

// For {"b": true, "a": "x/y z"} the body is a=x/y%20z&b=1. Keys come out sorted, "/" and "?" are
// left as they are, and other reserved characters such as & or = are percent-encoded.
QByteArray ServiceClient::formBody(const QJsonObject& parameters)
{
    // QJsonObject keeps its keys sorted, which gives the ascending order the service expects.
    QByteArray body;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(it.key(), "?/");
        body += '=';
        body += QUrl::toPercentEncoding(formValue(it.value()), "?/");
    }
    return body;
}

// The HttpMethod argument is not used; every call goes out as a POST.
QNetworkReply* ServiceClient::request(const QString& path, HttpMethod, QJsonObject parameters,
                                      SuccessCallback success, FailureCallback failure)
{
    return send(path, Encoding::Form, std::move(parameters), deliverAsIs(std::move(success)),
                std::move(failure));
}

QNetworkReply* ServiceClient::requestJSON(const QString& path, HttpMethod, QJsonObject parameters,
                                          SuccessCallback success, FailureCallback failure)
{
    return send(path, Encoding::Json, std::move(parameters), deliverAsIs(std::move(success)),
                std::move(failure));
}

QNetworkReply* ServiceClient::requestJSON(const QString& path, HttpMethod, QJsonObject parameters,
                                          SuccessDecoder decode, FailureCallback failure)
{
    return send(path, Encoding::Json, std::move(parameters), std::move(decode), std::move(failure));
}

QNetworkReply* ServiceClient::send(const QString& path, Encoding encoding, QJsonObject parameters,
                                   SuccessDecoder decode, FailureCallback failure)
{
    const QJsonObject sent = withCommonParameters(std::move(parameters));
    const QUrl url(m_network.configuration().baseUrl() + path);
    if (!url.isValid()) {
        // Still answer asynchronously, like any other failure.
        QTimer::singleShot(0, &m_network.manager(),
                           [failure] { failure(-2, ServiceMessages::networkError); });
        // The caller gets nullptr rather than a reply. The failure, code -2, arrives later on the
        // manager's thread, and only while that manager exists.
        return nullptr;
    }

    QNetworkRequest request = m_network.newRequest(url);
    QByteArray body;
    if (encoding == Encoding::Form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        body = formBody(sent);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        body = QJsonDocument(sent).toJson(QJsonDocument::Compact);
    }

    QNetworkReply* reply = m_network.postOnce(request, body);
    // Hooked right after posting, before the event loop can deliver any signal, so TLS errors and
    // the reached-server flag are recorded from the start.
    watchForFailureCause(reply);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [this, reply, decode = std::move(decode), failure = std::move(failure)]() mutable {
            // handleReply reads the reply's status and properties first; deletion is deferred
            // until after, so the reply is still valid then.
            handleReply(reply, std::move(decode), std::move(failure));
            reply->deleteLater();
        });
    return reply;
}

void ServiceClient::handleReply(QNetworkReply* reply, SuccessDecoder decode,
                                FailureCallback failure)
{
    // Whatever arrived before a transfer broke is not an answer, however readable it looks.
    if (NetworkAccess::transportFailed(*reply)) {
        // Still in line behind replies that completed earlier and are being parsed.
        m_delivery->add({}, [failure = std::move(failure),
                             cause = failureCauseOf(reply)](const QByteArray&) mutable {
            // -2 is the client's network-failure code, the same one the invalid-URL path reports.
            return ReplyDelivery::Outcome([failure = std::move(failure), cause] {
                failure(-2, ServiceMessages::networkError, cause);
            });
        });
        return;
    }
    // The HTTP status is not consulted: a JSON object body is judged by its "code" whatever the
    // status, and an error status without one is a network failure like any other.
    m_delivery->add(
        reply->readAll(),
        [this, decode = std::move(decode), failure = std::move(failure),
         // An error page from something in front of the service says which status it was.
         cause = failureCauseOf(reply)](const QByteArray& body) mutable -> ReplyDelivery::Outcome {
            // Off the main thread for a long body: nothing here touches the session.
            const ReplyVerdict verdict = judgeReplyBody(body);
            // Only a parsed object with code 1 succeeds. decode runs where the judge runs,
            // possibly on a worker thread, so it too may touch only what it holds.
            if (verdict.response && verdict.code == 1)
                return decode(*verdict.response);
            QString message;
            FailureCause why;
            // A parsed object with another code carries its own msg, or an empty one. The
            // network-error verdict gets the generic message and the transport cause, such as a
            // front server's HTTP status. Anything else is a bad reply with no known cause.
            if (verdict.response) {
                message = verdict.response->msg.value_or(QString());
            } else if (verdict.code == ReplyVerdict::networkErrorCode) {
                message = ServiceMessages::networkError;
                why = cause;
            } else {
                message = ServiceMessages::badReply;
            }
            // The sign-out is deferred into the outcome, so the session is written on the main
            // thread, just before failure runs.
            const bool signsOut = verdict.response && verdict.code == 9;
            // Captures this without a guard. ReplyDelivery belongs to this client and drops
            // pending outcomes when destroyed, so no outcome runs after the client is gone.
            return
                [this, signsOut, code = verdict.code, message, why, failure = std::move(failure)] {
                    if (signsOut)
                        m_session().setIslogin(QStringLiteral("false"));
                    failure(code, message, why);
                };
        });
}

} // namespace veltrane
