import QtQuick
import QtQuick.Controls
import Veltrane

// The home tab: the greeting and the four tiles. Guests are turned away from the two
// inspection lists; "信息公告" scans a place's code and opens its announcement page.
Item {
    id: root

    property NavigationStack navigator
    readonly property HomeViewModel viewModel: App.createHomeViewModel(root)

    // Scrolls when the window is too short for the greeting and all four tiles.
    Flickable {
        id: menu
        objectName: "homeMenu"
        anchors.fill: parent
        contentHeight: tiles.y + tiles.height + Theme.margin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        Rectangle {
            id: banner
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.margin }
            height: 112
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.red }
                GradientStop { position: 1; color: Theme.redGradientEnd }
            }

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: bannerArt.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Label {
                    objectName: "greeting"
                    width: parent.width
                    elide: Text.ElideRight
                    text: root.viewModel.greeting
                    color: Theme.textOnDark
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Label {
                    width: parent.width
                    elide: Text.ElideRight
                    text: "安全生产，人人有责"
                    color: Theme.greetingText
                    font.pixelSize: 13
                }
            }
            Image {
                id: bannerArt
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 72
                height: 72
                opacity: 0.9
                sourceSize: Qt.size(144, 144) // qmllint disable
                source: "qrc:/Veltrane/assets/helmet.svg"
            }
        }

        Grid {
            id: tiles
            anchors.top: banner.bottom
            anchors.topMargin: 28
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 2
            spacing: 20
            opacity: root.viewModel.isAnimating ? 1 : 0
            scale: root.viewModel.isAnimating ? 1 : 0.94
            Behavior on opacity { NumberAnimation { duration: 250 } }
            Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

            readonly property real tileWidth: (root.width - 2 * Theme.margin - spacing) / 2

            FeatureButton {
                objectName: "todayInspectionTile"
                width: tiles.tileWidth
                text: "今日检查"
                imageName: "today"
                onClicked: root.viewModel.openTodayInspections()
            }
            FeatureButton {
                objectName: "onSiteInspectionTile"
                width: tiles.tileWidth
                text: "现场检查"
                imageName: "onsite"
                onClicked: root.viewModel.openOnSiteInspections()
            }
            FeatureButton {
                objectName: "hazardTile"
                width: tiles.tileWidth
                text: "隐患登记"
                imageName: "hazard"
                onClicked: root.navigator.push(hazardForm)
            }
            FeatureButton {
                objectName: "announcementTile"
                width: tiles.tileWidth
                text: "信息公告"
                imageName: "announcement"
                onClicked: root.viewModel.openAnnouncementScanner()
            }
        }
    }

    Component { id: comingSoon; ComingSoonView {} }
    Component { id: hazardForm; SHazardDescriptorView {} }
    Component { id: announcement; RiskAnnouncementWebView {} }
    Component { id: onsiteInspections; OnInspectionListView {} }

    Component { id: todayInspections; InspectionListView {} }

    NavigationLink {
        navigator: root.navigator
        active: root.viewModel.isinLogin
        page: todayInspections
        onPopped: root.viewModel.isinLogin = false
    }
    NavigationLink {
        navigator: root.navigator
        active: root.viewModel.isonLogin
        page: onsiteInspections
        onPopped: root.viewModel.isonLogin = false
    }
    NavigationLink {
        navigator: root.navigator
        active: root.viewModel.shouldNavigate
        page: announcement
        properties: ({ key: root.viewModel.selectedKey })
        onPopped: root.viewModel.shouldNavigate = false
    }

    ScannerSheet {
        objectName: "scannerSheet"
        visible: root.viewModel.isScannerPresented
        onDidFindCode: code => root.viewModel.didFindCode(code)
        onCloseRequested: root.viewModel.isScannerPresented = false
    }

    MessageAlert {
        objectName: "homeAlert"
        visible: root.viewModel.showAlert
        message: root.viewModel.alertMessage
        onAccepted: root.viewModel.dismissAlert()
    }

    ToastBridgeView { manager: root.viewModel.toastManager }

    Component.onCompleted: viewModel.appeared()
}
