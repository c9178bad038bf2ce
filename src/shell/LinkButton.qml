import QtQuick
import QtQuick.Controls

// A plain text button in the brand colour.
AbstractButton {
    id: link

    // At least 44 × 44, the smallest target a finger hits reliably.
    implicitWidth: Math.max(label.implicitWidth + 16, 44)
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    contentItem: Label {
        id: label
        text: link.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: link.pressed ? Theme.redPressed : Theme.redText
        font.pixelSize: 14
    }
    background: null
}
