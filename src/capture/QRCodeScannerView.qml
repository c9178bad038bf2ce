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
        videoSink: cameraLoader.item ? cameraLoader.item.videoSink : null // qmllint disable
        onDidFindCode: code => root.didFindCode(code)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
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
                width: Math.min(parent.width, parent.height) * 0.68
                height: width
                color: "transparent"
                radius: 12
                border.color: "white"
                border.width: 2
            }
            Label {
                id: hint
                anchors { top: finder.bottom; topMargin: 20; horizontalCenter: parent.horizontalCenter }
                text: "将二维码放入框内，即可自动扫描"
                color: "white"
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
                palette.buttonText: "white"
                onClicked: gallery.open() // qmllint disable
            }
            Label {
                anchors { top: hint.bottom; topMargin: 76; horizontalCenter: parent.horizontalCenter }
                visible: scanner.noCodeInImage // qmllint disable
                text: "图片中未识别到二维码"
                color: "#FF9F0A"
                font.pixelSize: 14
            }
        }
    }

    Column {
        objectName: "noCameraPanel"
        visible: !scanner.cameraAvailable
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 14

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            radius: 16
            color: "transparent"
            border.color: "#8E8E93"
            border.width: 2
            Rectangle { x: 14; y: 14; width: 24; height: 24; color: "#8E8E93" }
            Rectangle { x: 50; y: 14; width: 24; height: 24; color: "#8E8E93" }
            Rectangle { x: 14; y: 50; width: 24; height: 24; color: "#8E8E93" }
            Rectangle { x: 54; y: 54; width: 10; height: 10; color: "#8E8E93" }
            Rectangle { x: 66; y: 66; width: 8; height: 8; color: "#8E8E93" }
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "未检测到摄像头"
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "可以从一张含有二维码的图片中识别"
            color: "#B0B0B5"
            font.pixelSize: 14
        }
        Item { width: 1; height: 8 }
        Button {
            id: chooseImageButton
            objectName: "chooseImageButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 260)
            height: 46
            enabled: !scanner.decodingImage
            text: scanner.decodingImage ? "正在识别…" : "从图片识别二维码"
            font.pixelSize: 16
            palette.buttonText: "white"
            background: Rectangle {
                radius: 23
                color: chooseImageButton.down ? "#B51F25" : "#D7282F"
                opacity: parent.enabled ? 1 : 0.6
            }
            onClicked: gallery.open()
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: scanner.noCodeInImage
            text: "图片中未识别到二维码，请换一张"
            color: "#FF9F0A"
            font.pixelSize: 14
        }
    }

    GalleryPicker {
        id: gallery
        objectName: "gallery"
        title: "选择含有二维码的图片"
        onPicked: images => scanner.scanImageFile(images[0])
    }
}
