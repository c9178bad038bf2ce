import QtQuick
import QtQuick.Controls

// One judged item of a check (read-only): its text, "合格"/"不合格" with the judgement
// highlighted, and the defect text under an unqualified item. The on-site sheet has its own
// item row under another name; this one only shows a finished check.
Rectangle {
    id: root

    property string title
    property bool qualified: false
    property bool unqualified: false
    property bool showsDefect: false
    property string defect

    implicitHeight: column.implicitHeight + 2 * 14
    color: Theme.card

    component JudgementLabel: Label {
        id: label
        property bool highlighted: false
        padding: 5
        font.pixelSize: 14
        color: highlighted ? Theme.textOnDark : Theme.labelText
        background: Rectangle {
            radius: 5
            color: parent.highlighted ? Theme.selection : Theme.unselectedLabel // qmllint disable
        }
    }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 5

        StyledText {
            objectName: "itemTitle"
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.bigTitle
            font.weight: Font.DemiBold
            text: root.title
        }
        Row {
            spacing: 10
            JudgementLabel {
                objectName: "qualifiedLabel"
                text: "合格"
                highlighted: root.qualified
            }
            JudgementLabel {
                objectName: "unqualifiedLabel"
                text: "不合格"
                highlighted: root.unqualified
            }
        }
        StyledText {
            objectName: "defectText"
            visible: root.showsDefect
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.regularTitle
            color: Theme.red
            text: root.defect
        }
    }
}
