import QtQuick
import Veltrane
import QtQuick.Controls

// What the camera and the scanner show on a device without a camera: a drawing of what is
// missing (the panel's child), "未检测到摄像头", a hint, the button that takes an image file
// instead, and a word when that file would not do.
Column {
    id: panel

    // The drawing above the title.
    default property alias icon: iconSlot.data
    property string hint
    property string buttonText
    // While a file is read the button waits.
    property bool busy: false
    property bool showFailure: false
    property string failureText

    signal chooseImage()

    objectName: "noCameraPanel"
    spacing: 14

    Item {
        id: iconSlot
        anchors.horizontalCenter: parent.horizontalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "未检测到摄像头"
        color: Theme.textOnDark
        font.pixelSize: 18
        font.bold: true
    }
    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: panel.hint
        color: Theme.hintOnDark
        font.pixelSize: 14
    }
    Item { width: 1; height: 8 }
    Button {
        objectName: "chooseImageButton"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 260)
        height: 46
        enabled: !panel.busy
        text: panel.buttonText
        font.pixelSize: 16
        palette.buttonText: Theme.textOnDark
        background: Rectangle {
            radius: 23
            color: parent.down ? Theme.redPressed : Theme.red // qmllint disable
            opacity: parent.enabled ? 1 : 0.6
        }
        onClicked: panel.chooseImage()
    }
    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: panel.showFailure
        text: panel.failureText
        color: Theme.warningOnDark
        font.pixelSize: 14
    }
}
