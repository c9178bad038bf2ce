import QtQuick
import QtQuick.Controls

// A label in one of the Theme's named text styles.
Label {
    property var textStyle: Theme.regularTitle

    font.pixelSize: textStyle.size
    color: textStyle.color
}
