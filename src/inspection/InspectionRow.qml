import QtQuick
import QtQuick.Controls

// One of today's inspections: its title and a chevron; the whole row is one button.
AbstractButton {
    id: row

    // The entry's title ("未知检查项" for an entry without one).
    property string title
    // The row's action: opening its inspection.
    signal chosen()

    implicitHeight: 54
    focusPolicy: Qt.NoFocus
    hoverEnabled: false
    onClicked: row.chosen()

    background: Rectangle {
        color: row.pressed ? Theme.pressed : Theme.card
        Rectangle {
            anchors { left: parent.left; leftMargin: 16; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.separator
        }
    }

    contentItem: Item {
        StyledText {
            objectName: "rowTitle"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            textStyle: Theme.middleTitle
            text: row.title
        }
        Image {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(32, 32) // qmllint disable
            source: "qrc:/Veltrane/assets/chevron-right.svg"
        }
    }
}
