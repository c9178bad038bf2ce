import QtQuick
import QtQuick.Controls

// One row of a grouped settings list: a label, an optional value and an optional chevron.
AbstractButton {
    id: row

    property string value
    property bool showsChevron: false
    property bool showsSeparator: false
    // Why the row is disabled, for assistive technology: Qt 6.4 reports a disabled item to it
    // as an ordinary one, so the reason is said in words.
    property string disabledReason

    Accessible.description: row.enabled ? "" : row.disabledReason

    implicitHeight: 52
    focusPolicy: Qt.NoFocus
    hoverEnabled: false

    background: Rectangle {
        color: row.pressed && row.showsChevron ? Theme.pressed : "transparent"
        Rectangle {
            visible: row.showsSeparator
            anchors { left: parent.left; leftMargin: 16; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.separator
        }
    }

    contentItem: Item {
        StyledText {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            textStyle: Theme.middleTitle
            text: row.text
            color: row.enabled ? Theme.middleTitle.color : Theme.disabledText
        }
        StyledText {
            anchors.right: chevron.visible ? chevron.left : parent.right
            anchors.rightMargin: chevron.visible ? 6 : 16
            anchors.verticalCenter: parent.verticalCenter
            textStyle: Theme.regularTitle
            color: Theme.smallText.color
            text: row.value
        }
        Image {
            id: chevron
            visible: row.showsChevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            opacity: row.enabled ? 1 : 0.4
            sourceSize: Qt.size(32, 32) // qmllint disable
            source: "qrc:/Veltrane/assets/chevron-right.svg"
        }
    }
}
