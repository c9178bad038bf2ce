import QtQuick
import QtWebView as Platform
import Veltrane.Core

// One web address in the platform's embedded browser; loading events go to the diagnostic log.
Item {
    id: root

    property url url

    Platform.WebView {
        id: browser
        anchors.fill: parent
        url: root.url
        onLoadingChanged: request => coordinator.loadingChanged(request.status, browser.url,
                                                                request.errorString)
    }

    WebViewCoordinator { id: coordinator }
}
