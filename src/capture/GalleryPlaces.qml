import QtQuick
import Veltrane
import QtQuick.Controls

// The gallery's places (the home folder, the pictures folder…) as a row of chips; the one
// shown is marked, a tap opens another.
ListView {
    id: places

    property GalleryPickerController controller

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
        readonly property bool current: index === places.controller.currentPlace // qmllint disable
        objectName: "place:" + modelData.title
        height: 30
        leftPadding: 14
        rightPadding: 14
        focusPolicy: Qt.NoFocus
        contentItem: Label {
            text: chip.modelData.title
            color: chip.current ? Theme.red : Theme.titleText
            font.pixelSize: 14
            font.weight: chip.current ? Font.Medium : Font.Normal
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 15
            color: chip.current ? Theme.redLight
                                : chip.pressed ? Theme.pressedStrong : Theme.background
            border.width: chip.current ? 1 : 0
            border.color: Theme.redBorder
        }
        onClicked: places.controller.openFolder(modelData.folder) // qmllint disable
    }
}
