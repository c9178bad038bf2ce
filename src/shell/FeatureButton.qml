import QtQuick
import QtQuick.Controls

// A home menu tile: an icon of about 60 points with its title below.
AbstractButton {
    id: tile

    property string imageName

    implicitWidth: 150
    implicitHeight: 132
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: 16
        color: tile.pressed ? Theme.pressedTile : Theme.card
        border.width: 1
        border.color: Theme.tileBorder
    }

    contentItem: Item {
        Rectangle {
            id: badge
            width: 60
            height: 60
            radius: 18
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.redTileGradientEnd }
                GradientStop { position: 1; color: Theme.red }
            }
            Image {
                anchors.centerIn: parent
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64) // qmllint disable
                source: "qrc:/Veltrane/assets/" + tile.imageName + ".svg"
            }
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: badge.bottom
            anchors.topMargin: 12
            textStyle: Theme.middleTitle
            text: tile.text
            font.weight: Font.Medium
        }
    }
}
