import QtQuick
import QtQuick.Controls
import Veltrane.Core

ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: "Veltrane"

    StackView {
        anchors.fill: parent
        initialItem: App.appState.signedIn ? mainPage : loginPage
    }

    Component {
        id: loginPage
        Page {
            Label { anchors.centerIn: parent; text: "登入" }
        }
    }
    Component {
        id: mainPage
        Page {
            Label { anchors.centerIn: parent; text: "首页" }
        }
    }
}
