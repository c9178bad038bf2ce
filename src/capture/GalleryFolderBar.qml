import QtQuick
import Veltrane
import QtQuick.Controls

// Where the gallery is: "上一级" and the path of the folder shown, each step of it a way back.
Item {
    id: bar

    property GalleryPickerController controller

    height: 36

    AbstractButton {
        id: upButton
        objectName: "galleryUpButton"
        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
        height: 32
        leftPadding: 8
        rightPadding: 10
        enabled: bar.controller.canGoUp
        focusPolicy: Qt.NoFocus
        opacity: enabled ? 1 : 0.35
        contentItem: Row {
            spacing: 4
            // An upward chevron drawn from two strokes.
            Item {
                width: 14
                height: 32
                Rectangle {
                    x: 1; y: 15; width: 9; height: 2; radius: 1
                    rotation: -45
                    color: Theme.red
                }
                Rectangle {
                    x: 5; y: 15; width: 9; height: 2; radius: 1
                    rotation: 45
                    color: Theme.red
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "上一级"
                color: Theme.red
                font.pixelSize: 14
            }
        }
        background: Rectangle {
            radius: 8
            color: upButton.pressed ? Theme.redLight : "transparent"
        }
        onClicked: bar.controller.goUp()
    }

    Rectangle {
        id: crumbDivider
        anchors { left: upButton.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
        width: 1
        height: 16
        color: Theme.separator
    }

    ListView {
        id: crumbs
        objectName: "galleryBreadcrumbs"
        anchors {
            left: crumbDivider.right; leftMargin: 6
            right: parent.right; rightMargin: 12
            top: parent.top; bottom: parent.bottom
        }
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: bar.controller.breadcrumbs
        // The folder shown is the last crumb; keep it in sight.
        onCountChanged: Qt.callLater(positionViewAtEnd) // qmllint disable
        delegate: Row {
            id: crumbRow
            required property var modelData
            required property int index
            readonly property bool last: index === crumbs.count - 1 // qmllint disable
            height: crumbs.height // qmllint disable
            Label {
                visible: crumbRow.index > 0
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                color: Theme.mutedText
                font.pixelSize: 16
                rightPadding: 4
                leftPadding: 4
            }
            AbstractButton {
                anchors.verticalCenter: parent.verticalCenter
                height: parent.height
                enabled: !crumbRow.last
                focusPolicy: Qt.NoFocus
                background: null
                contentItem: Label {
                    text: crumbRow.modelData.title
                    color: crumbRow.last ? Theme.titleText
                                         : parent.pressed ? Theme.redPressed : Theme.mutedText // qmllint disable
                    font.pixelSize: 14
                    font.weight: crumbRow.last ? Font.Medium : Font.Normal
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: bar.controller.openFolder(crumbRow.modelData.folder) // qmllint disable
            }
        }
    }
}
