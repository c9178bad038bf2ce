import QtQuick
import QtQuick.Controls
import Veltrane

// While a submission runs: a modal layer over the whole window, so that nothing on the screen
// (nor its back button) takes a tap, with "Loading..." and the progress of the photos.
Popup {
    id: overlay

    // Whether the submission runs; the overlay is up exactly as long.
    property bool running: false
    property UploadProgress progress

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: false
    closePolicy: Popup.NoAutoClose
    visible: running
    background: Rectangle { color: Theme.overlayLight }
    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 148
            height: busyColumn.implicitHeight + 40
            radius: Theme.sheetRadius
            color: Theme.busyPanel
            Column {
                id: busyColumn
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: overlay.running
                    palette.dark: Theme.textOnDark
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Loading..."
                    color: Theme.textOnDark
                    font.pixelSize: 15
                }
                UploadProgressView {
                    anchors.horizontalCenter: parent.horizontalCenter
                    progress: overlay.progress
                }
            }
        }
    }
}
