import QtQuick
import QtQuick.Controls
import QtQuick.Window

// One photograph of a check at full size, over the whole window, with "关闭".
Popup {
    id: sheet

    property string source
    signal closeRequested()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 16
    modal: true
    // Any way of closing goes through the view model, which then hides the sheet.
    closePolicy: Popup.NoAutoClose

    Shortcut {
        sequences: [StandardKey.Cancel, StandardKey.Back] // qmllint disable
        enabled: sheet.visible
        onActivated: sheet.closeRequested()
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }

    background: Rectangle { color: Theme.card }

    contentItem: Item {
        Image {
            id: picture
            objectName: "fullPhoto"
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: close.top; bottomMargin: 16 }
            source: sheet.visible ? sheet.source : ""
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            // Decoded at the size it is shown, never larger.
            sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio) // qmllint disable
        }
        BusyIndicator {
            anchors.centerIn: picture
            running: picture.status === Image.Loading
            visible: running
        }
        PicturePlaceholderIcon {
            anchors.centerIn: picture
            visible: picture.status === Image.Error
            scale: 2
        }
        PrimaryButton {
            id: close
            objectName: "closePhotoButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 160
            implicitHeight: 44
            text: "关闭"
            onClicked: sheet.closeRequested()
        }
    }
}
