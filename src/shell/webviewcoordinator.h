#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace veltrane {

// Writes an embedded page's loading events to the diagnostic log. The page forwards each
// loading change; a failure counts as "before it started" unless a start was reported first.
class WebViewCoordinator : public QObject
{
    Q_OBJECT

public:
    // The order of the web view's own load states.
    enum LoadStatus { LoadStarted, LoadStopped, LoadSucceeded, LoadFailed };
    Q_ENUM(LoadStatus)

    explicit WebViewCoordinator(QObject* parent = nullptr);

    Q_INVOKABLE void loadingChanged(int status, const QUrl& currentUrl, const QString& error);

private:
    bool m_started = false;
};

} // namespace veltrane
