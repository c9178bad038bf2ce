import QtQuick
import QtQuick.Controls

// Presents the QR code scanner over the whole window. The scanner exists only while the sheet
// is up, so the camera runs only then.
Popup {
    id: sheet

    signal didFindCode(string code)
    signal closeRequested()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    // Closing is the screen's decision (its view model hides the sheet); Escape only asks.
    closePolicy: Popup.NoAutoClose

    Shortcut {
        sequences: [StandardKey.Cancel, StandardKey.Back, "Back"] // qmllint disable
        enabled: sheet.visible
        onActivated: sheet.closeRequested()
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; from: 0; to: sheet.height; duration: 180; easing.type: Easing.InCubic }
    }

    background: Rectangle { color: Theme.mediaBackground }

    contentItem: Item {
        NavigationBar {
            id: bar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            title: "扫一扫"
            canGoBack: true
            onBackClicked: sheet.closeRequested()
        }
        // By address: the scanner brings the camera libraries, wanted only once it shows.
        Loader {
            id: scanner
            anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
            active: sheet.visible
            source: "QRCodeScannerView.qml"
            onLoaded: item.objectName = "scanner"
        }
        Connections {
            target: scanner.item
            function onDidFindCode(code) { sheet.didFindCode(code) }
            function onCloseRequested() { sheet.closeRequested() }
        }
    }
}
