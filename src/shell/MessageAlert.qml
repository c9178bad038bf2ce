import QtQuick
import QtQuick.Controls

// The one alert style of the app: a title, a message and a button, with an optional second one
// above it that leads on (secondaryText). It stays up until a button is tapped; the screen's
// view model decides what the tap does.
Popup {
    id: alert

    property string title: "提示"
    property string message
    // Why a request failed, when known: one smaller line under the message.
    property string cause
    property string buttonText: "确定"
    // Whether the back key and Escape answer the alert as its button would.
    property bool dismissible: true
    // A second button's text, shown when not empty; its tap gives secondaryAccepted().
    property string secondaryText
    signal accepted()
    signal secondaryAccepted()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 280
    padding: 0
    modal: true
    closePolicy: Popup.NoAutoClose

    Overlay.modal: Rectangle { color: Theme.overlayDim }

    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: alert.visible && alert.dismissible
        onActivated: alert.accepted()
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 1.08; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    background: Rectangle {
        radius: 14
        color: Theme.card
    }

    contentItem: Column {
        spacing: 0

        Item { width: 1; height: 20 }
        Label {
            width: alert.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: alert.title
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.text
        }
        Item { width: 1; height: 6 }
        Label {
            objectName: "alertMessage"
            width: alert.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: alert.message
            visible: text.length > 0
            font.pixelSize: 14
            lineHeight: 1.2
            color: Theme.bodyText
        }
        Label {
            objectName: "alertCause"
            width: alert.width - 32
            x: 16
            topPadding: 4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: alert.cause
            visible: text.length > 0
            font.pixelSize: 12
            color: Theme.secondaryText
        }
        Item { width: 1; height: 20 }
        Rectangle { width: alert.width; height: 1; color: Theme.separator }
        AbstractButton {
            id: secondaryButton
            objectName: "alertSecondaryButton"
            visible: text.length > 0
            width: alert.width
            height: visible ? 46 : 0
            focusPolicy: Qt.NoFocus
            text: alert.secondaryText
            contentItem: Label {
                text: secondaryButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 17
                color: Theme.red
            }
            background: Rectangle { color: secondaryButton.pressed ? Theme.pressed : "transparent" }
            onClicked: alert.secondaryAccepted()
        }
        Rectangle {
            visible: secondaryButton.visible
            width: alert.width
            height: 1
            color: Theme.separator
        }
        AbstractButton {
            id: button
            objectName: "alertButton"
            width: alert.width
            height: 46
            focusPolicy: Qt.NoFocus
            text: alert.buttonText
            contentItem: Label {
                text: button.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: Theme.red
            }
            background: Rectangle {
                color: button.pressed ? Theme.pressed : "transparent"
                radius: 14
                // Square the top corners so the press shade meets the separator.
                Rectangle {
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: parent.radius
                    color: parent.color
                }
            }
            onClicked: alert.accepted()
        }
    }
}
