import QtQuick
import QtQuick.Controls
import Veltrane

// The content of a list of today's inspections: the entries, or the error in their place.
// Shared by "今日检查" and "现场检查"; choosing a row goes to the view model.
Item {
    id: root

    required property TodayInspectionsViewModel viewModel

    ListView {
        id: list
        objectName: "inspectionList"
        anchors.fill: parent
        visible: !root.viewModel.hasError
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel.checkitems
        delegate: InspectionRow {
            required property int index
            required title
            width: ListView.view.width
            onChosen: root.viewModel.openEntry(index) // qmllint disable
        }
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: root.viewModel.busy && list.count === 0 && !root.viewModel.hasError
        visible: running
    }

    LoadErrorView {
        anchors.fill: parent
        visible: root.viewModel.hasError
        message: root.viewModel.errorMessage
        onReloadRequested: root.viewModel.reload()
    }
}
