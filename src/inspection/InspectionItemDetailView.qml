import QtQuick
import QtQuick.Controls
import Veltrane

// The check records made today for one inspection; a record opens the outcome of its check.
NavigationPage {
    id: page

    required property string key
    readonly property InspectionItemDetailViewModel viewModel:
        App.createInspectionItemDetailViewModel(key, page)

    title: "检查记录"

    // Every return from a check's outcome loads again, even over an error.
    StackView.onActivated: page.viewModel.appeared()

    ListView {
        id: list
        objectName: "recordList"
        anchors.fill: parent
        visible: !page.viewModel.hasError
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.viewModel.checkitems
        delegate: AbstractButton {
            id: entry
            objectName: "recordEntry"
            required property int index
            required property string checkname
            required property string checkdate
            required property string checkpeople
            width: ListView.view.width
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            onClicked: page.viewModel.openEntry(index) // qmllint disable
            contentItem: Column {
                InspectionView {
                    width: parent.width
                    checkname: entry.checkname
                    checkdate: entry.checkdate
                    checkpeople: entry.checkpeople
                    opacity: entry.pressed ? 0.6 : 1
                }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
            }
        }
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: page.viewModel.busy && list.count === 0 && !page.viewModel.hasError
        visible: running
    }

    LoadErrorView {
        anchors.fill: parent
        visible: page.viewModel.hasError
        message: page.viewModel.errorMessage
        onReloadRequested: page.viewModel.reload()
    }

    Component { id: checkSheet; DetailedInspectionListView {} }

    NavigationLink {
        navigator: page.navigator
        active: page.viewModel.navigateToDetail
        page: checkSheet
        properties: ({ key: page.viewModel.frmno })
        onPopped: page.viewModel.navigateToDetail = false
    }
}
