import QtQuick
import QtQuick.Controls
import Veltrane

// Under the busy overlay's "Loading...": how many photos are stored and a bar of the bytes
// sent, while the photos of a submission go up.
Column {
    id: view

    property UploadProgress progress

    objectName: "uploadProgress"
    visible: progress !== null && progress.active
    spacing: 6

    Label {
        objectName: "uploadCount"
        anchors.horizontalCenter: parent.horizontalCenter
        text: view.progress ? view.progress.text : ""
        color: Theme.textOnDark
        font.pixelSize: 12
    }
    ProgressBar {
        objectName: "uploadBar"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 108
        from: 0
        to: 1
        value: view.progress ? view.progress.fraction : 0
    }
}
