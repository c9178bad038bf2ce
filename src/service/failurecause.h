#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

#include <optional>

namespace veltrane {

// Why a request got no usable reply, when the client can tell. Shown as one short line under
// the failure's own message; the message and the code stay what they always were.
struct FailureCause
{
    enum class Kind {
        Unknown,
        NoNetwork,
        Unreachable,
        Timeout,
        UntrustedCertificate,
        HttpStatus,
    };

    Kind kind = Kind::Unknown;
    int httpStatus = 0; // for Kind::HttpStatus

    [[nodiscard]] bool isKnown() const { return kind != Kind::Unknown; }
    // The line the user reads; empty when the cause is unknown.
    [[nodiscard]] QString text() const;

    friend bool operator==(const FailureCause&, const FailureCause&) = default;
};

// The cause of a failed exchange from what the HTTP stack reported: its error, the TLS errors
// seen during the handshake, the HTTP status when the server answered, whether the device
// knows itself to be offline, and whether a connection to the server was made at all.
[[nodiscard]] FailureCause failureCause(QNetworkReply::NetworkError error,
                                        const QList<QSslError>& sslErrors,
                                        std::optional<int> httpStatus, bool deviceOffline,
                                        bool connected);

// Records, as they happen, the TLS errors of `reply` and whether it reached the server, for
// failureCauseOf().
void watchForFailureCause(QNetworkReply* reply);
// The cause of a finished reply whose body was of no use.
[[nodiscard]] FailureCause failureCauseOf(const QNetworkReply* reply);

} // namespace veltrane
