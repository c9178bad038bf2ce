import QtQuick
import QtQuick.Controls

// The choice of where an item photo comes from, raised from the bottom edge: "相册", "拍照"
// and a cancel button, in that order.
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
    // Tapping outside counts as cancelling.
    onClosed: sheet.cancelled()

    Overlay.modal: Rectangle { color: Theme.overlayDim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }

    background: Item {}

    contentItem: Column {
        spacing: 8

        Rectangle {
            width: sheet.width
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
                    color: "#8E8E93"
                    font.pixelSize: 13
                }
                Repeater {
                    model: [ { name: "libraryButton", label: "相册" },
                             { name: "cameraButton", label: "拍照" } ]
                    delegate: AbstractButton {
                        id: choice
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        width: choices.width // qmllint disable
                        height: 56
                        focusPolicy: Qt.NoFocus
                        contentItem: Label {
                            text: choice.modelData.label
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 19
                            color: "#1F7AE0"
                        }
                        background: Rectangle {
                            color: choice.pressed ? "#EDEDF0" : "transparent"
                            Rectangle {
                                anchors { left: parent.left; right: parent.right; top: parent.top }
                                height: 1
                                color: Theme.separator
                            }
                        }
                        onClicked: index === 0 ? sheet.libraryChosen() : sheet.cameraChosen() // qmllint disable
                    }
                }
            }
        }

        AbstractButton {
            id: cancel
            objectName: "cancelSourceButton"
            width: sheet.width
            height: 56
            focusPolicy: Qt.NoFocus
            contentItem: Label {
                text: "取消"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: "#1F7AE0"
            }
            background: Rectangle {
                radius: 14
                color: cancel.pressed ? "#EDEDF0" : Theme.card
            }
            onClicked: sheet.cancelled()
        }
    }
}
