import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Veltrane

// The main screens: the home and settings tabs in one navigation stack, the inline title of
// the selected tab, and the version check each time the tabs come into view.
NavigationStack {
    id: root
    objectName: "contentView"

    readonly property ContentViewModel viewModel: App.createContentViewModel(root)

    initialPage: Component {
        NavigationPage {
            id: tabsPage
            objectName: "tabsPage"
            title: root.viewModel.title // qmllint disable

            StackView.onActivated: root.viewModel.appeared() // qmllint disable

            StackLayout {
                anchors.fill: parent
                currentIndex: root.viewModel.selectedTab // qmllint disable

                HomeView {
                    objectName: "homeView"
                    navigator: root // qmllint disable
                }
                SettingsView {
                    objectName: "settingsView"
                    navigator: root // qmllint disable
                }
            }

            footer: TabBar {
                id: tabs
                objectName: "tabBar"
                implicitHeight: Theme.tabBarHeight
                currentIndex: root.viewModel.selectedTab // qmllint disable
                onCurrentIndexChanged: root.viewModel.selectedTab = currentIndex // qmllint disable

                background: Rectangle {
                    color: Theme.tabBar
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: 1
                        color: Theme.separator
                    }
                }

                TabItem {
                    objectName: "homeTab"
                    text: "首页"
                    icon.source: "qrc:/Veltrane/assets/home.svg"
                }
                TabItem {
                    objectName: "settingsTab"
                    text: "设置"
                    icon.source: "qrc:/Veltrane/assets/settings.svg"
                }
            }
        }
    }

    UpdatePrompt { checker: root.viewModel.versionChecker }
}
