import QtQuick

// Put it behind a screen's content (it fills its parent and sits below the controls): a tap on
// empty space takes the keyboard focus away from whichever entry holds it and hides the keyboard.
MouseArea {
    id: modifier

    signal dismissed()

    anchors.fill: parent
    z: -1
    onClicked: {
        modifier.forceActiveFocus()
        Qt.inputMethod.hide() // qmllint disable
        modifier.dismissed()
    }
}
