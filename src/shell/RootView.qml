import QtQuick
import Veltrane.Core

// Shows the main tabs while the interface session is signed in, the sign-in stack otherwise,
// and only the logo until the session is fully loaded.
// Each switch builds the side that appears afresh, once the action that wrote the flag has
// finished all its writes (guest entry sets the user name after the flag, and the home
// greeting must see it).
Item {
    id: root

    Loader {
        id: loader
        objectName: "rootLoader"
        anchors.fill: parent
    }
    Binding {
        target: loader
        property: "sourceComponent"
        value: !App.ready ? launch : App.appState.signedIn ? mainScreens : signIn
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
                sourceSize: Qt.size(192, 192)
                source: "qrc:/Veltrane/assets/logo.svg"
            }
        }
    }
    Component {
        id: mainScreens
        ContentView { objectName: "contentView" }
    }
    Component {
        id: signIn
        NavigationStack {
            objectName: "loginStack"
            initialPage: Component { LoginView {} }
        }
    }
}
