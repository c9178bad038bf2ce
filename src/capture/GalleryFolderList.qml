import QtQuick
import Veltrane
import QtQuick.Controls

// The folders inside the one shown, as rows of a card above its pictures; a tap opens one.
Rectangle {
    id: card

    property GalleryPickerController controller

    visible: controller.folders.count > 0
    height: folderColumn.height
    radius: 12
    color: Theme.card
    clip: true

    Column {
        id: folderColumn
        width: parent.width
        Repeater {
            model: card.controller.folders
            delegate: AbstractButton {
                id: folderRow
                required property string name
                required property url url
                required property int index
                objectName: "folder:" + name
                width: folderColumn.width // qmllint disable
                height: 52
                focusPolicy: Qt.NoFocus
                background: Rectangle { color: folderRow.pressed ? Theme.pressedRow : Theme.card }
                contentItem: Item {
                    // A folder drawn as a tab over a body.
                    Item {
                        id: folderIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 22
                        Rectangle { width: 12; height: 8; radius: 2; color: Theme.folderTab }
                        Rectangle { y: 3; width: 28; height: 19; radius: 3; color: Theme.folderBody }
                    }
                    Label {
                        anchors { left: folderIcon.right; leftMargin: 14; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        text: folderRow.name
                        elide: Text.ElideMiddle
                        color: Theme.titleText
                        font.pixelSize: 16
                    }
                    Label {
                        id: chevron
                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        text: "›"
                        color: Theme.chevron
                        font.pixelSize: 22
                    }
                    Rectangle {
                        visible: folderRow.index > 0
                        anchors { left: parent.left; leftMargin: 58; right: parent.right; top: parent.top }
                        height: 1
                        color: Theme.separator
                    }
                }
                onClicked: card.controller.openFolder(url) // qmllint disable
            }
        }
    }
}
