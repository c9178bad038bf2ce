import QtQuick
import QtQuick.Controls
import Veltrane

// The outcome of one check, read-only: its photographs as a grid of thumbnails, then every
// item with its judgement and, for an unqualified one, the defect text.
NavigationPage {
    id: page

    required property string key
    readonly property DetailedInspectionListViewModel viewModel:
        App.createDetailedInspectionListViewModel(key, page)

    title: "检查详情"
    // This screen brings its own way back in place of the arrow.
    barLeading: Component {
        BarButton {
            objectName: "returnButton"
            iconSource: "qrc:/Veltrane/assets/back.svg"
            text: "返回"
            onClicked: page.navigator.pop() // qmllint disable
        }
    }

    StackView.onActivated: page.viewModel.appeared()

    ListView {
        id: items
        objectName: "judgedItems"
        anchors.fill: parent
        visible: !page.viewModel.hasError
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        model: page.viewModel.checkitems

        header: Item {
            width: ListView.view.width
            height: photos.count > 0 ? grid.height + 2 * 12 : 0
            Grid {
                id: grid
                objectName: "photoGrid"
                y: 12
                x: 10
                width: parent.width - 20
                columns: 4
                columnSpacing: 10
                rowSpacing: 10
                readonly property real columnWidth: (width - 3 * columnSpacing) / 4
                Repeater {
                    id: photos
                    model: page.viewModel.photoUrls // qmllint disable
                    delegate: Item {
                        id: photoCell
                        objectName: "photoCell"
                        required property int index
                        required property url modelData
                        width: grid.columnWidth // qmllint disable
                        height: 80
                        PhotoThumbnail {
                            anchors.centerIn: parent
                            width: Math.min(80, parent.width - 2 * 5)
                            height: 80
                            source: App.photoSource(photoCell.modelData)
                            onOpened: page.viewModel.openPhoto(photoCell.index) // qmllint disable
                        }
                    }
                }
            }
        }

        delegate: InspectionItemView {
            required title
            required qualified
            required unqualified
            required showsDefect
            required defect
            width: ListView.view.width
        }

        footer: Item { width: 1; height: 15 }
        ScrollIndicator.vertical: ScrollIndicator {}
    }

    LoadErrorView {
        anchors.fill: parent
        visible: page.viewModel.hasError
        message: page.viewModel.errorMessage
        onReloadRequested: page.viewModel.reload()
    }

    // The first load only: later ones refresh in place.
    Rectangle {
        objectName: "loadingOverlay"
        visible: page.viewModel.isLoading
        anchors.centerIn: parent
        width: 140
        height: 110
        radius: 12
        color: Theme.loadingPanel
        Column {
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.parent.visible
                palette.dark: Theme.textOnDark
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Loading..."
                color: Theme.textOnDark
                font.pixelSize: 15
            }
        }
    }

    PhotoSheet {
        objectName: "photoSheet"
        visible: page.viewModel.hasSelectedImage
        source: page.viewModel.hasSelectedImage ? App.photoSource(page.viewModel.selectedImageUrl) : ""
        onCloseRequested: page.viewModel.closePhoto()
    }
}
