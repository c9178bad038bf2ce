import QtQuick
import QtQuick.Controls

// One item row of the on-site sheet: the item's text, "合格" and "不合格", and the defect
// description while the item is unqualified. (The check-number sheet has its own, read-only
// InspectionItemView; this is the on-site sheet's row.) Its state lives in the sheet's item
// model, so a row scrolled away and back shows what was done to it.
Rectangle {
    id: row

    required property int index
    required property string projectitem
    required property string isapprove
    required property bool showTextField
    required property string inputText
    // The sheet's view model: judging and editing go through it.
    property var sheet

    readonly property color qualifiedColor: Theme.accent

    implicitHeight: column.implicitHeight + 28
    radius: Theme.cornerRadius
    color: Theme.card

    Column {
        id: column
        x: 16
        y: 14
        width: row.width - 32
        spacing: 10

        StyledText {
            objectName: "itemText"
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.middleTitle
            font.weight: Font.Medium
            text: row.projectitem
        }

        Row {
            spacing: 12

            Repeater {
                model: [
                    { name: "qualifiedButton", label: "合格", qualified: true, judgement: "0" },
                    { name: "unqualifiedButton", label: "不合格", qualified: false, judgement: "1" }
                ]
                delegate: AbstractButton {
                    id: choice
                    required property var modelData
                    readonly property bool chosen: row.isapprove === modelData.judgement // qmllint disable
                    readonly property color accent: modelData.qualified ? row.qualifiedColor : Theme.red
                    objectName: modelData.name
                    width: 104
                    height: 44
                    focusPolicy: Qt.NoFocus
                    contentItem: Label {
                        text: choice.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 16
                        font.weight: choice.chosen ? Font.DemiBold : Font.Normal
                        color: choice.chosen ? Theme.textOnDark : Theme.text
                    }
                    background: Rectangle {
                        radius: 22
                        color: choice.chosen ? (choice.pressed ? Qt.darker(choice.accent, 1.15) : choice.accent)
                                             : (choice.pressed ? Theme.pressedOnGrey : Theme.pressed)
                    }
                    onClicked: row.sheet.judge(row.index, modelData.qualified) // qmllint disable
                }
            }
        }

        Rectangle {
            visible: row.showTextField
            width: parent.width
            height: visible ? Math.max(84, editor.implicitHeight + 8) : 0
            radius: 10
            color: Theme.insetBackground
            border.width: editor.activeFocus ? 1.5 : 1
            border.color: editor.activeFocus ? Theme.red : Theme.border

            TextArea {
                id: editor
                objectName: "descriptionEditor"
                anchors.fill: parent
                anchors.margins: 4
                wrapMode: TextEdit.Wrap
                font.pixelSize: 15
                color: Theme.text
                placeholderText: "请描述不合格情况"
                placeholderTextColor: Theme.placeholder
                selectByMouse: true
                background: null
                text: row.inputText
                onTextChanged: {
                    if (text !== row.inputText)
                        row.sheet.setInputText(row.index, text)
                }
                onActiveFocusChanged: row.sheet.fieldFocusChanged(activeFocus)
            }
        }
    }
}
