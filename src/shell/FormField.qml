import QtQuick
import QtQuick.Controls

// A rounded entry with an optional label in front and an optional control at its end. The
// border is red while the entry is highlighted (by default: while it has the keyboard).
Rectangle {
    id: field

    property alias label: labelText.text
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    property bool highlighted: input.activeFocus
    property int labelWidth: 64
    // An optional control at the end of the entry, such as a send-code button.
    property alias trailing: trailingLoader.sourceComponent
    signal textEdited()

    implicitHeight: Theme.fieldHeight
    radius: 10
    color: Theme.card
    border.width: field.highlighted ? 1.5 : 1
    border.color: field.highlighted ? Theme.red : Theme.border

    MouseArea {
        anchors.fill: parent
        onClicked: input.forceActiveFocus()
    }

    Label {
        id: labelText
        visible: text.length > 0
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? field.labelWidth - 14 : 0
        font.pixelSize: Theme.regularTitle.size
        color: Theme.regularTitle.color
    }

    TextField {
        id: input
        anchors.left: labelText.visible ? labelText.right : parent.left
        anchors.leftMargin: labelText.visible ? 0 : 6
        anchors.right: trailingLoader.left
        anchors.rightMargin: trailingLoader.width > 0 ? 8 : 6
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 15
        color: Theme.text
        placeholderTextColor: Theme.placeholder
        selectByMouse: true
        background: null
        // A masked entry is read out as one, never with what was typed.
        Accessible.passwordEdit: echoMode !== TextInput.Normal
        Accessible.description: ""
        onTextEdited: field.textEdited()
    }

    Loader {
        id: trailingLoader
        anchors.right: parent.right
        anchors.rightMargin: item ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
    }
}
