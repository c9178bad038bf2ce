import QtQuick
import QtQuick.Controls
import Veltrane

// "今日检查": today's inspections of the user's department. An entry, or the QR code posted
// at an inspection place, opens that inspection's check records.
NavigationPage {
    id: page

    readonly property InspectionListViewModel viewModel: App.createInspectionListViewModel(page)

    title: "今日检查"
    barTrailing: Component {
        BarButton {
            objectName: "scanButton"
            iconSource: "qrc:/Veltrane/assets/qrcode-scan.svg"
            onClicked: page.viewModel.openScanner() // qmllint disable
        }
    }

    StackView.onActivated: page.viewModel.appeared()

    InspectionListBody {
        anchors.fill: parent
        viewModel: page.viewModel
    }

    Component { id: records; InspectionItemDetailView {} }

    NavigationLink {
        navigator: page.navigator
        active: page.viewModel.navigateToDetail
        page: records
        properties: ({ key: page.viewModel.key })
        onPopped: page.viewModel.navigateToDetail = false
    }

    ScannerSheet {
        objectName: "scannerSheet"
        visible: page.viewModel.isScannerPresented
        onDidFindCode: code => page.viewModel.didFindCode(code)
        onCloseRequested: page.viewModel.isScannerPresented = false
    }
}
