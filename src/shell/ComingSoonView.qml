import QtQuick
import QtQuick.Controls

// Stands in for a screen that arrives with a later release.
NavigationPage {
    id: page

    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * 40
        spacing: 14

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 112
            height: 112
            radius: 56
            color: Theme.redLight
            Image {
                anchors.centerIn: parent
                width: 56
                height: 56
                sourceSize: Qt.size(112, 112) // qmllint disable
                source: "qrc:/Veltrane/assets/soon.svg"
            }
        }
        Item { width: 1; height: 6 }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: Theme.bigTitle
            font.weight: Font.DemiBold
            text: "「" + page.title + "」即将上线"
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: Theme.smallText
            font.pixelSize: 14
            text: "该功能将在后续版本中提供，敬请期待"
        }
    }
}
