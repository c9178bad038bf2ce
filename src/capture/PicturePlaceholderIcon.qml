import QtQuick
import Veltrane

// A picture drawn in outline (a frame, a sun, a hill): stands in for an image not shown.
Item {
    id: icon

    property color color: Theme.placeholderIcon

    implicitWidth: 30
    implicitHeight: 24

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: icon.color
        border.width: 2
        clip: true

        Rectangle {
            x: 6; y: 5; width: 6; height: 6; radius: 3
            color: icon.color
        }
        Rectangle {
            x: 10; y: 13; width: 16; height: 16
            rotation: 45
            color: icon.color
        }
    }
}
