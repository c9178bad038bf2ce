import QtQuick
import QtQuick.Controls

// Stands in for a screen's content after a failed load: the message in red, padded, and a
// way to run the same load again.
Item {
    id: root

    property string message
    signal reloadRequested()

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 12

        StyledText {
            objectName: "errorMessage"
            width: parent.width
            padding: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.bigTitleRed
            text: root.message
        }
        PrimaryButton {
            objectName: "reloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            implicitHeight: 44
            text: "重新加载"
            onClicked: root.reloadRequested()
        }
    }
}
