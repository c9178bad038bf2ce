import QtQuick
import QtQuick.Controls
import QtQuick.Window

// One photograph of a check as an 80 × 80 thumbnail with rounded corners: a spinner while it
// loads, the picture symbol when it cannot be had; a loaded one can be opened.
Item {
    id: cell

    property string source
    property color backdrop: Theme.background
    readonly property bool loaded: picture.status === Image.Ready
    signal opened()

    implicitWidth: 80
    implicitHeight: 80

    Image {
        id: picture
        objectName: "thumbnail"
        anchors.fill: parent
        source: cell.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        // Decoded at cell size: twenty thumbnails cost twenty thumbnails' memory.
        sourceSize: Qt.size(80 * Screen.devicePixelRatio, 80 * Screen.devicePixelRatio) // qmllint disable
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        visible: picture.status === Image.Error
        color: Theme.imagePlaceholder
        PicturePlaceholderIcon { anchors.centerIn: parent; objectName: "failedThumbnail" }
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: 32
        height: 32
        running: picture.status === Image.Loading
        visible: running
    }

    // Rounds the corners by drawing the backdrop over them.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -6
        radius: 8 + 6
        color: "transparent"
        border.width: 6
        border.color: cell.backdrop
    }

    MouseArea {
        anchors.fill: parent
        enabled: cell.loaded
        onClicked: cell.opened()
    }
}
