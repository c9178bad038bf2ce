import QtQuick
import QtQuick.Controls
import Veltrane

// The content of a list of today's inspections: the entries, a line saying there are none,
// or the error in their place. Pulled down and let go, the list loads again. Shared by
// "今日检查" and "现场检查"; choosing a row goes to the view model.
Item {
    id: root

    required property TodayInspectionsViewModel viewModel

    ListView {
        id: list
        objectName: "inspectionList"
        // How far the list is pulled past its top before letting go reloads it.
        readonly property real reloadDistance: 60

        anchors.fill: parent
        visible: !root.viewModel.hasError
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.DragOverBounds
        model: root.viewModel.checkitems
        delegate: InspectionRow {
            required property int index
            required title
            width: ListView.view.width
            onChosen: root.viewModel.openEntry(index) // qmllint disable
        }
        onDragEnded: {
            if (verticalOvershoot <= -reloadDistance)
                root.viewModel.reload()
        }
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    StyledText {
        objectName: "emptyMessage"
        anchors.centerIn: parent
        width: parent.width
        padding: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: root.viewModel.isEmpty && !root.viewModel.hasError
        textStyle: Theme.middleTitle
        text: root.viewModel.emptyMessage
    }

    BusyIndicator {
        objectName: "listBusy"
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred while there is nothing to show yet; at the top over a list being reloaded.
        y: list.count === 0 && !root.viewModel.isEmpty ? (parent.height - height) / 2 : 8
        running: root.viewModel.busy && !root.viewModel.hasError
        visible: running
    }

    LoadErrorView {
        anchors.fill: parent
        visible: root.viewModel.hasError
        message: root.viewModel.errorMessage
        onReloadRequested: root.viewModel.reload()
    }
}
