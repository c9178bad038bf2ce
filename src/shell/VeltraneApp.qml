import QtQuick
import QtQuick.Controls

// The application entry: a phone-sized window with the root router in it.
ApplicationWindow {
    id: app

    width: 390
    height: 844
    visible: true
    title: "Veltrane"
    font.family: Theme.fontFamily
    color: Theme.background

    RootView {
        objectName: "rootView"
        anchors.fill: parent
    }
}
