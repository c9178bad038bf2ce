import QtQuick
import Veltrane

// One photo stretched over the whole view (its proportions are not kept) on black.
Rectangle {
    id: root

    // A photo, as a PhotoList entry hands it out.
    property var image

    signal closeRequested()

    color: Theme.mediaBackground

    PhotoView {
        objectName: "photo"
        anchors.fill: parent
        fillMode: PhotoView.Stretch
        image: root.image
    }

    TapHandler {
        onTapped: root.closeRequested()
    }
}
