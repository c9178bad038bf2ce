import QtQuick
import Veltrane
import QtQuick.Controls

// One picture of the gallery's grid: its thumbnail over its file name, veiled when chosen or
// no longer choosable, with the number of its choice when several are chosen.
AbstractButton {
    id: tile

    required property string name
    required property url url
    required property int selectionNumber
    // The side of the thumbnail to decode, in device pixels.
    property int thumbnailPixels
    property bool multipleSelection: false
    // Every choice is taken: the other pictures cannot be chosen.
    property bool selectionFull: false

    objectName: "image:" + name
    padding: 0
    focusPolicy: Qt.NoFocus
    // An unreadable file shows what it is but cannot be chosen.
    enabled: thumbnail.status !== Image.Error
    background: null

    contentItem: Item {
        Rectangle {
            id: frame
            x: 1.5
            y: 1.5
            width: parent.width - 3
            height: width
            color: Theme.pictureFrame
            clip: true

            Column {
                anchors.centerIn: parent
                visible: thumbnail.status !== Image.Ready
                spacing: 4
                PicturePlaceholderIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: Theme.placeholderIcon
                }
                Label {
                    visible: thumbnail.status === Image.Error
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "无法读取"
                    color: Theme.mutedText
                    font.pixelSize: 11
                }
            }
            Image {
                id: thumbnail
                objectName: "thumbnail"
                anchors.fill: parent
                asynchronous: true
                autoTransform: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: tile.thumbnailPixels
                sourceSize.height: tile.thumbnailPixels
                source: tile.url
                opacity: status === Image.Ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120 } }
            }
            // Chosen, or no longer choosable: a veil over the picture.
            Rectangle {
                anchors.fill: parent
                visible: tile.selectionNumber > 0 || (tile.selectionFull && tile.multipleSelection)
                color: tile.selectionNumber > 0 ? Theme.chosenVeil : Theme.unavailableVeil
            }
            Rectangle {
                anchors.fill: parent
                visible: tile.pressed
                color: Theme.pressedVeil
            }
            Rectangle {
                objectName: "selectionBadge"
                visible: tile.multipleSelection && tile.enabled
                anchors { top: parent.top; right: parent.right; margins: 6 }
                width: 22
                height: 22
                radius: 11
                color: tile.selectionNumber > 0 ? Theme.red : Theme.overlayLight
                border.color: Theme.textOnDark
                border.width: 1.5
                Label {
                    anchors.centerIn: parent
                    visible: tile.selectionNumber > 0
                    text: String(tile.selectionNumber)
                    color: Theme.textOnDark
                    font.pixelSize: 12
                    font.bold: true
                }
            }
        }
        Label {
            anchors { left: frame.left; right: frame.right; top: frame.bottom }
            height: 18
            leftPadding: 2
            rightPadding: 2
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideMiddle
            text: tile.name
            color: tile.selectionNumber > 0 ? Theme.red : Theme.mutedText
            font.pixelSize: 11
        }
    }
}
