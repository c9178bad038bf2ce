#include "service/failurecause.h"

#include <QNetworkInformation>
#include <QVariant>

namespace veltrane {

namespace {

const char* const sslErrorsProperty = "veltraneSslErrors";
const char* const connectedProperty = "veltraneConnected";

bool deviceKnownOffline()
{
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information && information->supports(QNetworkInformation::Feature::Reachability)
           && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace

QString FailureCause::text() const
{
    switch (kind) {
    case Kind::Unknown:
        return {};
    case Kind::NoNetwork:
        return QStringLiteral("无网络连接");
    case Kind::Unreachable:
        return QStringLiteral("无法连接服务器");
    case Kind::Timeout:
        return QStringLiteral("连接超时");
    case Kind::UntrustedCertificate:
        return QStringLiteral("服务器证书不受信任");
    case Kind::HttpStatus:
        return QStringLiteral("服务器返回 HTTP %1").arg(httpStatus);
    }
    return {};
}

FailureCause failureCause(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors,
                          std::optional<int> httpStatus, bool deviceOffline, bool connected)
{
    using Kind = FailureCause::Kind;
    // An answer from the server says more than anything the transport could.
    if (httpStatus && (*httpStatus < 200 || *httpStatus >= 300))
        return {Kind::HttpStatus, *httpStatus};
    if (error == QNetworkReply::NoError)
        return {};
    if (deviceOffline)
        return {Kind::NoNetwork};
    // Any error in the handshake's verification means the peer could not prove who it is.
    for (const QSslError& ssl : sslErrors) {
        if (ssl.error() != QSslError::NoError)
            return {Kind::UntrustedCertificate};
    }
    switch (error) {
    // Once the request is on its way, a connection that closes without an answer is the
    // server giving up on a link too slow for its idle limit: the server was reached.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::UnknownNetworkError:
        return {connected ? Kind::Timeout : Kind::Unreachable};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return {Kind::NoNetwork};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // Requests are never cancelled; Qt ends one whose transfer time ran out this way.
    case QNetworkReply::OperationCanceledError:
        return {Kind::Timeout};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return {Kind::Unreachable};
    default:
        return {};
    }
}

void watchForFailureCause(QNetworkReply* reply)
{
    // Any of these means a connection to the server was made.
    const auto reached = [reply] { reply->setProperty(connectedProperty, true); };
    QObject::connect(reply, &QNetworkReply::encrypted, reply, reached);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, reached);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, reached);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [reached](qint64 sent, qint64) {
        if (sent > 0)
            reached();
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError>& errors) {
                         auto seen = reply->property(sslErrorsProperty).value<QList<QSslError>>();
                         seen += errors;
                         reply->setProperty(sslErrorsProperty, QVariant::fromValue(seen));
                     });
}

FailureCause failureCauseOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return failureCause(reply->error(),
                        reply->property(sslErrorsProperty).value<QList<QSslError>>(),
                        status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt,
                        deviceKnownOffline(), reply->property(connectedProperty).toBool());
}

} // namespace veltrane
