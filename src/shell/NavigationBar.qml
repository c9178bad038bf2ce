import QtQuick
import QtQuick.Controls

// The red bar over every navigation stack: white inline title, white back arrow.
Rectangle {
    id: bar

    property string title
    property bool canGoBack: false
    // Replaces the back arrow when set.
    property Component leading: null
    property Component trailing: null
    signal backClicked()

    implicitHeight: Theme.navigationBarHeight
    color: Theme.red

    ToolButton {
        id: back
        objectName: "backButton"
        visible: bar.canGoBack && !bar.leading
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        focusPolicy: Qt.NoFocus
        icon.source: "image://asset/back.svg"
        icon.color: Theme.textOnDark
        icon.width: 22
        icon.height: 22
        display: AbstractButton.IconOnly
        background: Rectangle {
            radius: 22
            color: back.pressed ? Theme.pressedOnRed : "transparent"
        }
        onClicked: bar.backClicked()
    }

    Loader {
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.leading
    }

    Loader {
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.trailing
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 2 * 56
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: bar.title
        color: Theme.textOnDark
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
}
