import QtQuick
import QtQuick.Controls

// "选择图片来源": the choice between the photo library ("相册") and the camera ("拍照"), as an
// action sheet from the bottom of the window with a separate cancel button. It is up while
// `visible` is set; every button (and a tap beside it) asks the screen to take it down.
Popup {
    id: sheet

    signal libraryChosen()
    signal cameraChosen()
    signal cancelled()

    parent: Overlay.overlay
    x: 8
    y: parent ? parent.height - height - 8 : 0
    width: parent ? parent.width - 16 : 0
    padding: 0
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Closed by a tap beside it or by Escape: as good as "取消".
    onClosed: if (!chosen) sheet.cancelled()
    onAboutToShow: chosen = false

    property bool chosen: false

    Overlay.modal: Rectangle { color: Theme.overlayDim }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent.height; to: sheet.parent.height - sheet.height - 8; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent.height; duration: 160; easing.type: Easing.InCubic }
    }

    background: null

    component SheetButton: AbstractButton {
        id: button
        width: parent.width
        height: 54
        focusPolicy: Qt.NoFocus
        property bool bold: false
        contentItem: Label {
            text: button.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 18
            font.weight: button.bold ? Font.DemiBold : Font.Normal
            color: button.bold ? "#1C1C1E" : Theme.red
        }
        background: Rectangle { color: button.pressed ? "#E5E5EA" : "transparent" }
    }

    contentItem: Column {
        spacing: 8

        Rectangle {
            width: parent.width
            height: choices.implicitHeight
            radius: 14
            color: Theme.card
            clip: true

            Column {
                id: choices
                width: parent.width
                Label {
                    width: parent.width
                    height: 44
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "选择图片来源"
                    font.pixelSize: 13
                    color: "#8E8E93"
                }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                SheetButton {
                    objectName: "librarySourceButton"
                    text: "相册"
                    onClicked: { sheet.chosen = true; sheet.libraryChosen() }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                SheetButton {
                    objectName: "cameraSourceButton"
                    text: "拍照"
                    onClicked: { sheet.chosen = true; sheet.cameraChosen() }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 54
            radius: 14
            color: Theme.card
            clip: true
            SheetButton {
                objectName: "cancelSourceButton"
                text: "取消"
                bold: true
                onClicked: { sheet.chosen = true; sheet.cancelled() }
            }
        }
    }
}
