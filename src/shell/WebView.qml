import QtQuick
import Veltrane

// One web address in the platform's embedded browser; loading events go to the diagnostic log.
// The browser comes from its own file, by address, when a page is shown: naming its type here
// would load the web engine with the first screen that merely offers a web page.
Item {
    id: root

    property url url

    Loader {
        id: browser
        anchors.fill: parent
        source: "EmbeddedBrowser.qml"
        onLoaded: item.url = Qt.binding(() => root.url)
    }
    Connections {
        target: browser.item
        function onLoadingChanged(request) {
            coordinator.loadingChanged(request.status, browser.item.url, request.errorString)
        }
    }

    WebViewCoordinator { id: coordinator }
}
