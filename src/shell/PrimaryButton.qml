import QtQuick
import QtQuick.Controls

// White text on a red rounded background: the main action of a form. While `busy` (its
// request runs) a spinner stands beside the text; the caller also disables the button.
AbstractButton {
    id: button

    property bool busy: false

    implicitHeight: 48
    focusPolicy: Qt.NoFocus
    contentItem: Item {
        Label {
            id: label
            anchors.centerIn: parent
            text: button.text
            color: Theme.textOnDark
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            objectName: "buttonBusyIndicator"
            anchors.right: label.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            running: button.busy
            visible: running
            palette.dark: Theme.textOnDark
        }
    }
    background: Rectangle {
        radius: 10
        color: button.pressed ? Theme.redPressed : Theme.red
    }
}
