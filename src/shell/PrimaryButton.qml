import QtQuick
import QtQuick.Controls

// White text on a red rounded background: the main action of a form.
AbstractButton {
    id: button

    implicitHeight: 48
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.textOnDark
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: 10
        color: button.pressed ? Theme.redPressed : Theme.red
    }
}
