import QtQuick
import Veltrane
import QtQuick.Controls

// Under the grid when several pictures may be chosen: how many are, and "完成".
Rectangle {
    id: bar

    property GalleryPickerController controller

    color: Theme.card

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.separator
    }
    Label {
        objectName: "gallerySelectionSummary"
        anchors { left: parent.left; leftMargin: 16; right: doneButton.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        text: bar.controller.selectionSummary
        color: bar.controller.selectionLimit > 0 ? Theme.titleText : Theme.warningText
        font.pixelSize: 15
    }
    AbstractButton {
        id: doneButton
        objectName: "galleryDoneButton"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        width: 92
        height: 38
        enabled: bar.controller.selectedCount > 0
        focusPolicy: Qt.NoFocus
        contentItem: Label {
            text: "完成"
            color: Theme.textOnDark
            font.pixelSize: 16
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 19
            color: doneButton.pressed ? Theme.redPressed : Theme.red
            opacity: doneButton.enabled ? 1 : 0.4
        }
        onClicked: bar.controller.finish()
    }
}
