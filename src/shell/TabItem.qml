import QtQuick
import QtQuick.Controls

// A tab: icon over label, grey, red when selected.
TabButton {
    id: tab

    readonly property color tint: tab.checked ? Theme.red : Theme.tabItem

    implicitHeight: Theme.tabBarHeight
    focusPolicy: Qt.NoFocus
    display: AbstractButton.TextUnderIcon
    spacing: 3
    icon.width: 26
    icon.height: 26
    icon.color: tint
    font.pixelSize: 12
    palette.buttonText: tint
    palette.brightText: tint
    palette.windowText: tint
    background: Item {}
}
