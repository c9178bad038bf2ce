import QtQuick
import QtQuick.Controls
import Veltrane

// The photos of a form as square thumbnails, each with a delete mark, followed by the
// "添加图片" tile. A tap on a thumbnail asks for its preview. The screen decides what each
// request does; with `editable` off the strip only shows.
Flow {
    id: strip

    property PhotoList photos
    property bool editable: true
    property int tileSize: 76

    signal addRequested()
    signal removeRequested(int index)
    signal previewRequested(int index)

    spacing: 10

    Repeater {
        model: strip.photos

        delegate: Item {
            id: tile
            required property var image
            required property int index
            objectName: "photoTile" + index
            width: strip.tileSize // qmllint disable
            height: strip.tileSize // qmllint disable

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.pictureFrame
                clip: true
                PhotoView {
                    anchors.fill: parent
                    fillMode: PhotoView.PreserveAspectCrop
                    image: tile.image
                }
            }
            TapHandler {
                onTapped: strip.previewRequested(tile.index) // qmllint disable
            }

            AbstractButton {
                id: removeButton
                objectName: "removePhotoButton"
                visible: strip.editable // qmllint disable
                anchors { right: parent.right; top: parent.top; margins: -6 }
                width: 24
                height: 24
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: 12
                    color: parent.pressed ? Theme.redPressed : Theme.red // qmllint disable
                    border.color: Theme.textOnDark
                    border.width: 2
                }
                // A white cross.
                contentItem: Item {
                    Rectangle { anchors.centerIn: parent; width: 10; height: 2; radius: 1; rotation: 45; color: Theme.textOnDark }
                    Rectangle { anchors.centerIn: parent; width: 10; height: 2; radius: 1; rotation: -45; color: Theme.textOnDark }
                }
                onClicked: strip.removeRequested(tile.index) // qmllint disable
            }
        }
    }

    AbstractButton {
        id: addTile
        objectName: "addPhotoButton"
        visible: strip.editable
        width: strip.tileSize
        height: strip.tileSize
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: 8
            color: addTile.pressed ? Theme.pressed : Theme.fieldBackground
            border.color: Theme.border
            border.width: 1
        }
        contentItem: Column {
            spacing: 4
            topPadding: (addTile.height - 22 - 4 - 16) / 2
            // A plus sign.
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 22
                height: 22
                Rectangle { anchors.centerIn: parent; width: 22; height: 2; radius: 1; color: Theme.secondaryText }
                Rectangle { anchors.centerIn: parent; width: 2; height: 22; radius: 1; color: Theme.secondaryText }
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "添加图片"
                font.pixelSize: 12
                color: Theme.secondaryText
            }
        }
        onClicked: strip.addRequested()
    }
}
