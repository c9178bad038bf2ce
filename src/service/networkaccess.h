#pragma once

#include "service/configuration.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkReply;
class QThread;

namespace veltrane {

// The one HTTP session of the process, shared by the service client and the photo uploader.
// TLS verification always stays on; a configured CA file is trusted besides the system's CAs.
class NetworkAccess
{
public:
    static constexpr int transferTimeoutMs = 60'000;

    explicit NetworkAccess(Configuration configuration);
    ~NetworkAccess();
    NetworkAccess(const NetworkAccess&) = delete;
    NetworkAccess& operator=(const NetworkAccess&) = delete;

    [[nodiscard]] QNetworkAccessManager& manager() { return m_manager; }
    [[nodiscard]] const Configuration& configuration() const { return m_configuration; }
    // TLS as configured, the transfer timeout, and redirects only within the request's own
    // origin: the service and the file store never send a client elsewhere on purpose.
    [[nodiscard]] QNetworkRequest newRequest(const QUrl& url) const;
    // For tests that wait for a timeout.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // POSTs a body that the HTTP stack cannot rewind, so a dropped connection ends the request
    // with an error instead of a silent second attempt. The reply owns the body.
    QNetworkReply* postOnce(const QNetworkRequest& request, QIODevice* body, qint64 size);
    QNetworkReply* postOnce(const QNetworkRequest& request, const QByteArray& body);
    static QNetworkReply* postOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                                   QIODevice* body, qint64 size);

    // Runs `work` on the upload thread, whose HTTP client has this session's TLS settings: a
    // long upload body is fed to the network there, a few kilobytes per event, instead of
    // through the main thread. Whatever `work` creates belongs to that thread, and is cut
    // short (its replies aborted) when this object goes. Call it on the main thread.
    void onUploadThread(std::function<void(QNetworkAccessManager& manager)> work);

    // True when the transfer itself failed (no connection, TLS, timeout, a connection closed
    // before the announced body arrived, a redirect off the origin). An HTTP error status is
    // not one: its body arrived whole and is judged like any other.
    [[nodiscard]] static bool transportFailed(const QNetworkReply& reply);

private:
    // Made on the first request: reading the defaults loads the TLS library and the system's
    // CAs, which the first screen does not need. Requests may be made on the upload thread.
    const QSslConfiguration& ssl() const;

    Configuration m_configuration;
    QNetworkAccessManager m_manager;
    mutable std::once_flag m_sslMade;
    mutable std::optional<QSslConfiguration> m_ssl;
    std::chrono::milliseconds m_transferTimeout{transferTimeoutMs};
    std::unique_ptr<QThread> m_uploadThread;
    QObject* m_uploadContext = nullptr; // lives on the upload thread
};

} // namespace veltrane
