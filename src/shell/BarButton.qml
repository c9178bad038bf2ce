import QtQuick
import QtQuick.Controls

// A white icon button, with an optional text, for the red navigation bar.
ToolButton {
    id: button

    property url iconSource

    height: 44
    focusPolicy: Qt.NoFocus
    icon.source: button.iconSource
    icon.color: Theme.textOnDark
    icon.width: 22
    icon.height: 22
    display: text.length > 0 ? AbstractButton.TextBesideIcon : AbstractButton.IconOnly
    font.pixelSize: 16
    palette.buttonText: Theme.textOnDark
    palette.brightText: Theme.textOnDark
    leftPadding: 8
    rightPadding: text.length > 0 ? 12 : 8
    background: Rectangle {
        radius: 22
        color: button.pressed ? Theme.pressedOnRed : "transparent"
    }
}
