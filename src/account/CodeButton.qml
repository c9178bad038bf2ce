import QtQuick
import QtQuick.Controls

// The send-code button inside the code entry; its label carries the countdown, in red.
AbstractButton {
    id: button

    // The touch target is 44 high; the tinted pill inside stays compact.
    implicitWidth: Math.max(label.implicitWidth + 16, 96)
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        id: label
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.pressed ? Theme.redPressed : Theme.redText
        font.pixelSize: 14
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
