import QtQuick
import QtQuick.Controls
import Veltrane

// The wheel chooser: a sheet over the lower three tenths of the window, "取消" and "完成" above
// a one-column wheel of the bound choice's options. It comes up while `choice.pickerShown` is
// set; its coordinator decides where the wheel starts and what the buttons do.
Popup {
    id: sheet

    property OptionChoice choice
    readonly property int minimumRowHeight: 40

    parent: Overlay.overlay
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 0
    // At least three rows that a finger can tell apart, even in a short window.
    height: parent ? Math.max(Math.round(parent.height * 0.3), 44 + 3 * minimumRowHeight) : 0
    padding: 0
    modal: true
    visible: choice !== null && choice.pickerShown
    // A tap beside the sheet closes it without touching the choice.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle { color: Theme.overlayLight }

    PlacePickerCoordinator {
        id: coordinator
        choice: sheet.choice
    }

    onAboutToShow: {
        coordinator.present()
        if (wheel.count > 0) {
            wheel.currentIndex = coordinator.selectedRow
            wheel.positionViewAtIndex(coordinator.selectedRow, Tumbler.Center)
        }
    }
    onClosed: coordinator.dismiss()

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent.height; to: sheet.parent.height - sheet.height; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent.height; duration: 160; easing.type: Easing.InCubic }
    }

    background: Rectangle { color: Theme.card }

    component ToolbarButton: AbstractButton {
        id: toolbarButton
        property color textColor
        height: 36
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.NoFocus
        font.pixelSize: 16
        contentItem: Label {
            text: toolbarButton.text
            font: toolbarButton.font
            color: toolbarButton.textColor
            opacity: toolbarButton.pressed ? 0.5 : 1
            verticalAlignment: Text.AlignVCenter
        }
        background: null
    }

    contentItem: Item {
        Rectangle {
            id: toolbar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 44
            color: Theme.fieldBackground

            ToolbarButton {
                objectName: "pickerCancelButton"
                anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                text: "取消"
                textColor: Theme.tabItem
                onClicked: coordinator.cancel()
            }
            Label {
                anchors.centerIn: parent
                text: sheet.choice ? sheet.choice.title : ""
                font.pixelSize: 15
                color: Theme.regularTitle.color
            }
            ToolbarButton {
                objectName: "pickerDoneButton"
                anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                text: "完成"
                textColor: Theme.red
                font.weight: Font.DemiBold
                onClicked: coordinator.done()
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.separator
            }
        }

        Tumbler {
            id: wheel
            objectName: "pickerWheel"
            anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
            model: sheet.choice ? sheet.choice.options : []
            // Five rows when they fit, else three (an odd count keeps one row in the middle).
            visibleItemCount: availableHeight >= 5 * sheet.minimumRowHeight ? 5 : 3
            wrap: false
            // Rows past the edge are cut off, not faded over the toolbar.
            clip: true

            // The wheel rests on a row when it stops turning, or when it is set without turning.
            onMovingChanged: if (!moving && currentIndex >= 0) coordinator.rowSettled(currentIndex)
            onCurrentIndexChanged: if (!moving && currentIndex >= 0) coordinator.rowSettled(currentIndex)

            delegate: Label {
                required property var modelData
                required property int index
                text: modelData
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.pixelSize: 18
                // No fading: every row shown stays readable.
                color: index === wheel.currentIndex ? Theme.text : Theme.secondaryText // qmllint disable

                TapHandler {
                    onTapped: wheel.currentIndex = parent.index // qmllint disable
                }
            }

            // The band of the row in the middle.
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 12
                height: wheel.availableHeight / wheel.visibleItemCount
                radius: 8
                color: Theme.wheelBand
                z: -1
            }
        }

        Label {
            anchors.centerIn: wheel
            visible: wheel.count === 0
            text: "暂无可选项"
            font.pixelSize: 15
            color: Theme.placeholder
        }
    }
}
