import QtQuick
import QtQuick.Controls

// The send-code button inside the code entry; its label carries the countdown, in red.
AbstractButton {
    id: button

    implicitWidth: Math.max(label.implicitWidth + 16, 96)
    implicitHeight: 32
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        id: label
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.pressed ? Theme.redPressed : Theme.red
        font.pixelSize: 14
    }
    background: Rectangle {
        radius: 16
        color: Theme.redLight
    }
}
