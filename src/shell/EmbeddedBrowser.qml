import QtWebView

// The platform's browser itself, loaded only by WebView.qml when a page is shown.
WebView {}
