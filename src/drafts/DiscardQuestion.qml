import QtQuick
import QtQuick.Controls
import Veltrane

// Asked before input is given up, by leaving or from the restored notice: "继续填写" stays,
// "放弃" gives it up.
Popup {
    id: question

    property FormDraft draft

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 280
    padding: 0
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: draft !== null && draft.showDiscardQuestion

    Overlay.modal: Rectangle { color: Theme.overlayDim }

    background: Rectangle {
        radius: 14
        color: Theme.card
    }

    contentItem: Column {
        Item { width: 1; height: 22 }
        Label {
            objectName: "discardQuestionText"
            width: question.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "放弃本次填写的内容？"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.text
        }
        Item { width: 1; height: 22 }
        Rectangle { width: question.width; height: 1; color: Theme.separator }
        Row {
            Repeater {
                model: [
                    { name: "keepEditingButton", text: "继续填写", strong: true },
                    { name: "discardButton", text: "放弃", strong: false },
                ]
                delegate: AbstractButton {
                    id: button
                    required property var modelData
                    required property int index
                    objectName: modelData.name
                    width: question.width / 2 // qmllint disable
                    height: 46
                    focusPolicy: Qt.NoFocus
                    text: modelData.text
                    contentItem: Label {
                        text: button.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 17
                        font.weight: button.modelData.strong ? Font.DemiBold : Font.Normal
                        color: button.modelData.strong ? Theme.red : Theme.bodyText
                    }
                    background: Rectangle {
                        color: button.pressed ? Theme.pressed : "transparent"
                        Rectangle {
                            visible: button.index > 0
                            width: 1
                            height: parent.height
                            color: Theme.separator
                        }
                    }
                    onClicked: {
                        if (button.index === 0)
                            question.draft.keepEditing() // qmllint disable
                        else
                            question.draft.confirmDiscard()
                    }
                }
            }
        }
    }
}
