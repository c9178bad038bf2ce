/*
 * Logs a web view's load events at debug level. A started flag, set by a start event and cleared
 * by every other status, decides whether a failure reads as a failed load or as a failed start.
 */
#include "shell/webviewcoordinator.h"

#include <QLoggingCategory>

namespace veltrane {

Q_LOGGING_CATEGORY(lcWebView, "veltrane.webview")

WebViewCoordinator::WebViewCoordinator(QObject* parent)
    : QObject(parent)
{
}

void WebViewCoordinator::loadingChanged(int status, const QUrl& currentUrl, const QString& error)
{
    // status arrives as a plain int, so values outside the enum fall to the default branch.
    switch (status) {
    case LoadStarted:
        m_started = true;
        qCDebug(lcWebView).noquote() << QStringLiteral("Started to load: ") + currentUrl.toString();
        break;
    case LoadSucceeded:
        m_started = false;
        qCDebug(lcWebView).noquote()
            << QStringLiteral("Finished loading: ") + currentUrl.toString();
        break;
    case LoadFailed:
        // The failure line carries the error text, not the address.
        qCDebug(lcWebView).noquote() << (m_started ? QStringLiteral("Failed to load: ")
                                                   : QStringLiteral("Failed to start loading: "))
                                            + error;
        m_started = false;
        break;
    default:
        // LoadStopped and unknown statuses also clear the flag, so a later failure reads as a
        // failed start.
        m_started = false;
        break;
    }
}

} // namespace veltrane
