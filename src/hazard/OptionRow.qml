import QtQuick
import QtQuick.Controls

// A form row filled from a chooser: the title, then the chosen text (highlighted) or, while
// nothing is chosen, the placeholder (dimmed). A tap runs the row's action.
AbstractButton {
    id: row

    property string title
    property string placeholder
    property string value
    // Whether `value` is what the row shows; otherwise it shows the placeholder.
    property bool hasValue: value.length > 0

    implicitHeight: 52
    focusPolicy: Qt.NoFocus
    leftPadding: 16
    rightPadding: 12

    contentItem: Item {
        Label {
            id: titleLabel
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            font.pixelSize: Theme.regularTitle.size
            color: Theme.regularTitle.color
        }
        Label {
            objectName: "optionValue"
            anchors.left: titleLabel.right
            anchors.leftMargin: 16
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: row.hasValue ? row.value : row.placeholder
            font.pixelSize: 15
            font.weight: row.hasValue ? Font.Medium : Font.Normal
            color: row.hasValue ? Theme.red : Theme.placeholder
        }
        Image {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            opacity: 0.45
            sourceSize: Qt.size(28, 28) // qmllint disable
            source: "qrc:/Veltrane/assets/chevron-right.svg"
        }
    }

    background: Rectangle {
        color: row.pressed ? Theme.pressed : Theme.card
    }
}
