import QtQuick
import QtQuick.Controls
import QtMultimedia
import Veltrane

// Full-screen camera that takes one photo into `selectedImages` and closes itself; cancelling
// leaves the list as it was. Open it with open() (or by binding visible); `closed` follows.
// Without a camera the photo is taken from an image file instead.
Popup {
    id: root

    property PhotoList selectedImages

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    // Only the picker's own buttons close it.
    closePolicy: Popup.NoAutoClose

    onAboutToShow: picker.prepare()

    // The back key and Escape cancel, like the picker's own button.
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: root.visible
        onActivated: picker.cancel()
    }

    CameraPickerController {
        id: picker
        objectName: "cameraPickerController"
        captureContext: App.capture
        selectedImages: root.selectedImages
        imageCapture: cameraLoader.item ? cameraLoader.item.imageCapture : null // qmllint disable
        onFinished: root.close()
    }

    background: Rectangle { color: Theme.mediaBackground }

    contentItem: Item {
        Loader {
            id: cameraLoader
            anchors.fill: parent
            active: root.visible && picker.cameraAvailable
            sourceComponent: Item {
                readonly property alias imageCapture: capture

                CaptureSession {
                    camera: Camera {
                        active: true
                        onErrorOccurred: picker.cameraFailed() // qmllint disable
                    }
                    imageCapture: ImageCapture { id: capture }
                    videoOutput: viewfinder
                }
                VideoOutput {
                    id: viewfinder
                    anchors.fill: parent
                    fillMode: VideoOutput.PreserveAspectCrop
                }
            }
        }

        NoCameraPanel {
            visible: !picker.cameraAvailable
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -40
            width: parent.width - 64
            hint: "可以选择一张图片文件作为照片"
            buttonText: picker.busy ? "正在读取…" : "从图片文件拍照"
            busy: picker.busy
            showFailure: picker.fileUnreadable
            failureText: "无法读取该图片，请换一张"
            onChooseImage: gallery.open()

            Rectangle {
                width: 96
                height: 72
                radius: 14
                color: "transparent"
                border.color: Theme.markOnDark
                border.width: 2
                Rectangle {
                    x: 30; y: -10; width: 36; height: 12; radius: 4
                    color: Theme.markOnDark
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 36; height: 36; radius: 18
                    color: "transparent"
                    border.color: Theme.markOnDark
                    border.width: 2
                }
            }
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 120
            color: Theme.controlBar

            Button {
                objectName: "cancelButton"
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                flat: true
                text: "取消"
                font.pixelSize: 17
                palette.buttonText: Theme.textOnDark
                // Flat, it draws its text in windowText: dark on black otherwise.
                palette.windowText: Theme.textOnDark
                onClicked: picker.cancel()
            }
            Button {
                objectName: "fromFileButton"
                // A camera that is there but shows nothing (busy, broken) must not strand the user.
                visible: picker.cameraAvailable
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                flat: true
                enabled: !picker.busy
                text: "图片"
                font.pixelSize: 17
                palette.buttonText: Theme.textOnDark
                // Flat, it draws its text in windowText: dark on black otherwise.
                palette.windowText: Theme.textOnDark
                onClicked: gallery.open()
            }
            RoundButton {
                id: shutterButton
                objectName: "shutterButton"
                visible: picker.cameraAvailable
                anchors.centerIn: parent
                width: 72
                height: 72
                enabled: !picker.busy && cameraLoader.item !== null
                         && cameraLoader.item.imageCapture.readyForCapture // qmllint disable
                opacity: enabled ? 1 : 0.4
                background: Rectangle {
                    radius: 36
                    color: parent.down ? Theme.shutterPressed : Theme.card // qmllint disable
                    border.color: Theme.shutterRing
                    border.width: 5
                }
                onClicked: picker.capture()
            }
        }
    }

    GalleryPicker {
        id: gallery
        objectName: "gallery"
        title: "选择一张图片作为照片"
        onPicked: images => picker.takePhotoFromFile(images[0])
    }
}
