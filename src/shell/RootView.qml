import QtQuick
import Veltrane

// Shows the main tabs while the interface session is signed in, the sign-in stack otherwise,
// and only the logo until the session is fully loaded.
// Each switch builds the side that appears afresh, once the action that wrote the flag has
// finished all its writes (guest entry sets the user name after the flag, and the home
// greeting must see it).
// The main screens are compiled from their address on the first sign-in, not with this file:
// naming them here would make the login screen's first frame wait for every tab, the scanner
// and the libraries they load.
Item {
    id: root

    // Made once, on first use; a plain holder, so that filling it notifies no binding.
    readonly property var compiled: ({ mainScreens: null })

    function mainScreensComponent() {
        if (!compiled.mainScreens)
            compiled.mainScreens = Qt.createComponent("ContentView.qml", root)
        return compiled.mainScreens
    }

    Loader {
        id: loader
        objectName: "rootLoader"
        anchors.fill: parent
    }
    Binding {
        target: loader
        property: "sourceComponent"
        value: !App.ready ? launch : App.appState.signedIn ? root.mainScreensComponent() : signIn
        delayed: true
    }

    // Until the session's secrets are in, which decides between the two sides.
    Component {
        id: launch
        Item {
            objectName: "launchScreen"
            Image {
                anchors.centerIn: parent
                width: 96
                height: 96
                sourceSize: Qt.size(192, 192) // qmllint disable
                source: "image://asset/logo.svg"
            }
        }
    }
    Component {
        id: signIn
        NavigationStack {
            objectName: "loginStack"
            initialPage: Component { LoginView {} }
        }
    }
}
