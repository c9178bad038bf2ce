import QtQuick
import QtQuick.Controls

// Stand-in until the camera scanner lands: the screen that shows it listens to didFindCode and
// closes it; closeRequested asks the presenting screen to close it without a code.
Item {
    id: root
    signal didFindCode(string code)
    signal closeRequested()

    Rectangle { anchors.fill: parent; color: "black" }
    Label {
        anchors.centerIn: parent
        color: "white"
        text: "扫码即将可用"
    }
}
