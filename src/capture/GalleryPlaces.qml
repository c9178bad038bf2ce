import QtQuick
import QtQuick.Controls
import Veltrane.Capture

// The gallery's places (the home folder, the pictures folder…) as a row of chips; the one
// shown is marked, a tap opens another.
ListView {
    id: places

    property GalleryPickerController controller
    property CaptureTheme theme

    objectName: "galleryPlaces"
    height: 30
    visible: count > 0
    orientation: ListView.Horizontal
    leftMargin: 16
    rightMargin: 16
    spacing: 8
    boundsBehavior: Flickable.StopAtBounds
    model: places.controller.places
    delegate: AbstractButton {
        id: chip
        required property var modelData
        required property int index
        readonly property bool current: index === places.controller.currentPlace
        objectName: "place:" + modelData.title
        height: 30
        leftPadding: 14
        rightPadding: 14
        focusPolicy: Qt.NoFocus
        contentItem: Label {
            text: chip.modelData.title
            color: chip.current ? places.theme.red : places.theme.titleText
            font.pixelSize: 14
            font.weight: chip.current ? Font.Medium : Font.Normal
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 15
            color: chip.current ? places.theme.redLight
                                : chip.pressed ? places.theme.pressedStrong : places.theme.background
            border.width: chip.current ? 1 : 0
            border.color: places.theme.redBorder
        }
        onClicked: places.controller.openFolder(modelData.folder)
    }
}
