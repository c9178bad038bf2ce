import QtQuick
import QtQuick.Controls
import Veltrane

// "现场检查": today's inspections of the user's department, as on "今日检查". An entry, or the
// QR code posted at the place, first opens the camera; the photo of the place then opens the
// on-site sheet for that inspection.
NavigationPage {
    id: page

    readonly property OnInspectionListViewModel viewModel: App.createOnInspectionListViewModel(page)

    objectName: "onInspectionListView"
    title: "现场检查"
    barTrailing: Component {
        BarButton {
            objectName: "scanButton"
            iconSource: "qrc:/Veltrane/assets/qrcode-scan.svg"
            onClicked: page.viewModel.openScanner() // qmllint disable
        }
    }

    StackView.onActivated: page.viewModel.appeared()

    DismissKeyboardOnTapModifier {}

    InspectionListBody {
        anchors.fill: parent
        viewModel: page.viewModel
    }

    Component { id: sheet; DetailedOnspectionListView {} }

    NavigationLink {
        navigator: page.navigator
        active: page.viewModel.navigateToDetail
        page: sheet
        properties: ({ key: page.viewModel.selectedKey, placePhotos: page.viewModel.selectedImages,
                       isAnimating: false })
        onPopped: page.viewModel.navigateToDetail = false
    }

    Connections {
        target: page.viewModel
        function onShowCameraPickerChanged() {
            if (page.viewModel.showCameraPicker)
                camera.open()
        }
    }

    CameraPicker {
        id: camera
        objectName: "placeCamera"
        selectedImages: page.viewModel.selectedImages
        onClosed: page.viewModel.cameraClosed()
    }

    ScannerSheet {
        objectName: "scannerSheet"
        visible: page.viewModel.isScannerPresented
        onDidFindCode: code => page.viewModel.didFindCode(code)
        onCloseRequested: page.viewModel.isScannerPresented = false
    }
}
