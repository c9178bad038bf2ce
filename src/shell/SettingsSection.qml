import QtQuick

// A white rounded group of settings rows.
Rectangle {
    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    radius: Theme.cornerRadius
    color: Theme.card
    clip: true

    Column {
        id: column
        width: parent.width
    }
}
