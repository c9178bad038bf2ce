import QtQuick
import QtQuick.Controls
import QtMultimedia
import Veltrane

// Live camera preview that reports the text of every QR code it reads, for as long as it is
// shown; the presenting screen closes it. Without a camera the code is read from an image
// file by the same detector.
Item {
    id: root

    signal didFindCode(string code)
    signal closeRequested()

    QRCodeScannerViewModel {
        id: scanner
        objectName: "scannerViewModel"
        captureContext: App.capture
        videoSink: cameraLoader.item ? cameraLoader.item.videoSink : null // qmllint disable
        onDidFindCode: code => root.didFindCode(code)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.mediaBackground
    }

    Loader {
        id: cameraLoader
        anchors.fill: parent
        active: scanner.cameraAvailable
        sourceComponent: Item {
            readonly property alias videoSink: preview.videoSink

            CaptureSession {
                camera: Camera {
                    active: root.visible // qmllint disable
                    onErrorOccurred: scanner.cameraFailed() // qmllint disable
                }
                videoOutput: preview
            }
            VideoOutput {
                id: preview
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
            }
            Rectangle {
                id: finder
                anchors.centerIn: parent
                // Smaller in a short window, so that the hint, the button and a failure still fit.
                width: Math.max(120, Math.min(parent.width * 0.68, parent.height - 300))
                height: width
                color: "transparent"
                radius: 12
                border.color: Theme.textOnDark
                border.width: 2
            }
            Label {
                id: hint
                anchors { top: finder.bottom; topMargin: 20; horizontalCenter: parent.horizontalCenter }
                text: "将二维码放入框内，即可自动扫描"
                color: Theme.textOnDark
                font.pixelSize: 14
            }
            Button {
                objectName: "fromFileButton"
                // A camera that is there but shows nothing (busy, broken) must not strand the user.
                anchors { top: hint.bottom; topMargin: 24; horizontalCenter: parent.horizontalCenter }
                flat: true
                enabled: !scanner.decodingImage // qmllint disable
                text: "从图片识别"
                font.pixelSize: 15
                palette.buttonText: Theme.textOnDark
                // Flat, it draws its text in windowText: dark on black otherwise.
                palette.windowText: Theme.textOnDark
                onClicked: gallery.open() // qmllint disable
            }
            Label {
                anchors { top: hint.bottom; topMargin: 76; horizontalCenter: parent.horizontalCenter }
                visible: scanner.noCodeInImage // qmllint disable
                text: "图片中未识别到二维码"
                color: Theme.warningOnDark
                font.pixelSize: 14
            }
        }
    }

    NoCameraPanel {
        visible: !scanner.cameraAvailable
        anchors.centerIn: parent
        width: parent.width - 64
        hint: "可以从一张含有二维码的图片中识别"
        buttonText: scanner.decodingImage ? "正在识别…" : "从图片识别二维码"
        busy: scanner.decodingImage
        showFailure: scanner.noCodeInImage
        failureText: "图片中未识别到二维码，请换一张"
        onChooseImage: gallery.open()

        // A QR code drawn from its three corner squares and a few modules.
        Rectangle {
            width: 88
            height: 88
            radius: 16
            color: "transparent"
            border.color: Theme.markOnDark
            border.width: 2
            Rectangle { x: 14; y: 14; width: 24; height: 24; color: Theme.markOnDark }
            Rectangle { x: 50; y: 14; width: 24; height: 24; color: Theme.markOnDark }
            Rectangle { x: 14; y: 50; width: 24; height: 24; color: Theme.markOnDark }
            Rectangle { x: 54; y: 54; width: 10; height: 10; color: Theme.markOnDark }
            Rectangle { x: 66; y: 66; width: 8; height: 8; color: Theme.markOnDark }
        }
    }

    GalleryPicker {
        id: gallery
        objectName: "gallery"
        title: "选择含有二维码的图片"
        onPicked: images => scanner.scanImageFile(images[0])
    }
}
