import QtQuick
import QtQuick.Controls

// "选择图片来源": the choice between the photo library ("相册") and the camera ("拍照"), as an
// action sheet from the bottom of the window with a separate cancel button. It is up while
// `visible` is set; a choice asks the screen to take it down, and any other way of closing it
// (a tap beside it, Escape, "取消") is cancelling.
Popup {
    id: sheet

    // The two screens that raise it draw their choices in their own colour.
    property color choiceColor: Theme.red
    property color cancelColor: Theme.text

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
    onClosed: sheet.cancelled()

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
        property color textColor: sheet.choiceColor // qmllint disable
        property bool bold: false
        contentItem: Label {
            text: button.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 18
            font.weight: button.bold ? Font.DemiBold : Font.Normal
            color: button.textColor
        }
        background: Rectangle { color: button.pressed ? Theme.pressedStrong : "transparent" }
    }

    contentItem: Column {
        spacing: 8

        Rectangle {
            width: parent.width
            height: choices.implicitHeight
            radius: Theme.sheetRadius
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
                    color: Theme.secondaryText
                }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                SheetButton {
                    objectName: "librarySourceButton"
                    text: "相册"
                    onClicked: sheet.libraryChosen()
                }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                SheetButton {
                    objectName: "cameraSourceButton"
                    text: "拍照"
                    onClicked: sheet.cameraChosen()
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 54
            radius: Theme.sheetRadius
            color: Theme.card
            clip: true
            SheetButton {
                objectName: "cancelSourceButton"
                text: "取消"
                textColor: sheet.cancelColor
                bold: true
                onClicked: sheet.cancelled()
            }
        }
    }
}
