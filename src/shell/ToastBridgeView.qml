import QtQuick
import QtQuick.Controls
import Veltrane

// Draws a ToastManager's message centred over the screen while the manager shows it.
Item {
    id: bridge

    property ToastManager manager

    anchors.fill: parent
    z: 50
    visible: manager ? manager.isShowing : false

    Rectangle {
        objectName: "toast"
        anchors.centerIn: parent
        width: Math.min(toastText.implicitWidth + 40, bridge.width - 80)
        height: toastText.implicitHeight + 24
        radius: 10
        color: Theme.toastPanel

        Label {
            id: toastText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bridge.width - 120)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: bridge.manager ? bridge.manager.message : ""
            color: Theme.textOnDark
            font.pixelSize: 15
        }
    }
}
