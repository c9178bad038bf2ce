import QtQuick
import QtQuick.Controls

// One check record: its name, and under it the date at the start and the people at the end.
Rectangle {
    id: root

    property string checkname
    property string checkdate
    property string checkpeople

    implicitHeight: column.implicitHeight + 2 * 16
    color: Theme.card

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 1

        StyledText {
            objectName: "checkname"
            width: parent.width
            wrapMode: Text.Wrap
            textStyle: Theme.middleTitle
            font.weight: Font.DemiBold
            text: root.checkname
        }
        Item {
            width: parent.width
            height: Math.max(date.implicitHeight, people.implicitHeight) + 6
            StyledText {
                id: date
                objectName: "checkdate"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                textStyle: Theme.smallText
                font.pixelSize: 13
                text: root.checkdate
            }
            StyledText {
                id: people
                objectName: "checkpeople"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.left: date.right
                anchors.leftMargin: 12
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideLeft
                textStyle: Theme.smallText
                font.pixelSize: 13
                text: root.checkpeople
            }
        }
    }
}
