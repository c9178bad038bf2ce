import QtQuick
import QtQuick.Controls

// A plain text button in the brand colour.
AbstractButton {
    id: link

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 40
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        id: label
        text: link.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: link.pressed ? Theme.redPressed : Theme.red
        font.pixelSize: 14
    }
    background: null
}
