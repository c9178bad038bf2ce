import QtQuick
import QtQuick.Controls
import Veltrane

// A strip at the top of a screen whose unsent input came back after the app was closed, with
// the way to throw that input away. It goes once the user carries on editing.
Rectangle {
    id: notice

    property FormDraft draft

    objectName: "restoredNotice"
    visible: draft !== null && draft.showRestoredNotice
    implicitHeight: visible ? 44 : 0
    color: Theme.noticeBackground

    Label {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: discard.left
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: "已恢复上次未提交的内容"
        font.pixelSize: 14
        color: Theme.noticeText
    }
    AbstractButton {
        id: discard
        objectName: "discardRestoredButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 36
        width: 60
        focusPolicy: Qt.NoFocus
        text: "放弃"
        contentItem: Label {
            text: discard.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.red
        }
        background: Rectangle {
            radius: 8
            color: discard.pressed ? Theme.redPressedLight : "transparent"
        }
        onClicked: notice.draft.requestDiscardRestored()
    }
}
