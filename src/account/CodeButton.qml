import QtQuick
import QtQuick.Controls

// The send-code button inside the code entry; its label carries the countdown, in red. While
// `busy` (the code request runs) a spinner takes the label's place; the caller disables it.
AbstractButton {
    id: button

    property bool busy: false

    // The touch target is 44 high; the tinted pill inside stays compact.
    implicitWidth: Math.max(label.implicitWidth + 16, 96)
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    contentItem: Item {
        Label {
            id: label
            anchors.fill: parent
            visible: !button.busy
            text: button.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.pressed ? Theme.redPressed : Theme.redText
            font.pixelSize: 14
        }
        BusyIndicator {
            objectName: "codeBusyIndicator"
            anchors.centerIn: parent
            width: 24
            height: 24
            running: button.busy
            visible: running
            palette.dark: Theme.redText
        }
    }
    background: Item {
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 32
            radius: 16
            color: Theme.redLight
        }
    }
}
