import QtQuick
import QtQuick.Controls
import Veltrane

// The on-site inspection sheet: the place photos taken before it opened, one row per check
// item to judge, the item photos, and "上传" within reach of the thumb at the bottom.
NavigationPage {
    id: page

    // Given by the opener: the inspection's key and the photos of the place.
    property string key
    property PhotoList placePhotos
    property bool isAnimating: false
    readonly property DetailedOnspectionListViewModel viewModel:
        App.createDetailedOnspectionListViewModel(key, placePhotos, isAnimating, page)

    objectName: "onsiteSheet"
    title: "现场检查"
    // Leaving a sheet that holds judgements or photos asks first.
    holdsBack: true
    onBackRequested: viewModel.formDraft.requestLeave()

    Connections {
        target: page.viewModel
        function onCloseRequested() { page.navigator.pop() }
        function onFocusCleared() {
            focusSink.forceActiveFocus()
            Qt.inputMethod.hide() // qmllint disable
        }
        function onShowCameraPickerChanged() {
            if (page.viewModel.showCameraPicker)
                camera.open()
        }
        function onShowImagePickerChanged() {
            if (page.viewModel.showImagePicker)
                library.open()
        }
    }

    Connections {
        target: page.viewModel.formDraft
        function onLeaveConfirmed() { page.navigator.pop() }
    }

    // Takes the keyboard focus when an editor must give it up.
    Item { id: focusSink; focus: false }

    DismissKeyboardOnTapModifier {}

    LoadErrorView {
        objectName: "errorDisplay"
        anchors.fill: parent
        visible: page.viewModel.hasError
        message: page.viewModel.errorMessage
        onReloadRequested: page.viewModel.reload()
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: page.viewModel.isFetching && page.viewModel.items.count === 0
                 && !page.viewModel.hasError
        visible: running
    }

    RestoredNotice {
        id: restoredNotice
        anchors { left: parent.left; right: parent.right; top: parent.top }
        draft: page.viewModel.formDraft
    }

    ListView {
        id: list
        objectName: "itemList"
        visible: !page.viewModel.hasError
        anchors {
            left: parent.left
            right: parent.right
            top: restoredNotice.bottom
            bottom: bottomBar.top
        }
        topMargin: 12
        bottomMargin: 12
        spacing: 12
        clip: true
        // Keeps the rows near the screen alive, so a quick fling does not rebuild them.
        cacheBuffer: 800
        boundsBehavior: Flickable.StopAtBounds
        opacity: page.viewModel.isAnimating ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        model: page.viewModel.items

        header: Column {
            width: list.width // qmllint disable
            bottomPadding: 12
            spacing: 8
            visible: page.viewModel.onselectedImages.count > 0 // qmllint disable

            StyledText {
                x: Theme.margin
                textStyle: Theme.smallText
                font.pixelSize: 13
                text: "位置照片（" + page.viewModel.onselectedImages.count + "）" // qmllint disable
            }
            ListView {
                objectName: "placePhotos"
                x: Theme.margin
                width: parent.width - 2 * Theme.margin
                height: 72
                orientation: ListView.Horizontal
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: page.viewModel.onselectedImages // qmllint disable
                delegate: Item {
                    id: placeCell
                    required property var image
                    required property int index
                    width: 72
                    height: 72
                    PhotoView {
                        anchors.fill: parent
                        fillMode: PhotoView.PreserveAspectCrop
                        image: placeCell.image
                    }
                    TapHandler { onTapped: page.viewModel.preview(true, placeCell.index) } // qmllint disable
                }
            }
        }

        delegate: OnsiteInspectionItemView {
            x: Theme.margin
            width: list.width - 2 * Theme.margin // qmllint disable
            sheet: page.viewModel // qmllint disable
        }

        footer: Column {
            width: list.width // qmllint disable
            topPadding: 12
            bottomPadding: 16
            spacing: 10

            StyledText {
                x: Theme.margin
                textStyle: Theme.smallText
                font.pixelSize: 13
                text: "隐患照片（" + page.viewModel.selectedImages.count + "）" // qmllint disable
            }
            Flow {
                x: Theme.margin
                width: parent.width - 2 * Theme.margin
                spacing: 10

                Repeater {
                    model: page.viewModel.selectedImages // qmllint disable
                    delegate: Item {
                        id: cell
                        required property var image
                        required property int index
                        objectName: "itemPhoto" + index
                        width: 80
                        height: 80

                        PhotoView {
                            anchors.fill: parent
                            anchors.margins: 4
                            fillMode: PhotoView.PreserveAspectCrop
                            image: cell.image
                            TapHandler { onTapped: page.viewModel.preview(false, cell.index) } // qmllint disable
                        }
                        AbstractButton {
                            objectName: "deletePhotoButton"
                            anchors { top: parent.top; right: parent.right }
                            width: 28
                            height: 28
                            focusPolicy: Qt.NoFocus
                            background: Rectangle {
                                radius: 14
                                color: Theme.red
                                border.color: Theme.textOnDark
                                border.width: 2
                            }
                            contentItem: Label {
                                text: "×"
                                color: Theme.textOnDark
                                font.pixelSize: 18
                                font.bold: true
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: page.viewModel.removePhoto(cell.index) // qmllint disable
                        }
                    }
                }

                AbstractButton {
                    id: addButton
                    objectName: "addPhotoButton"
                    width: 80
                    height: 80
                    focusPolicy: Qt.NoFocus
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 8
                        color: addButton.pressed ? Theme.pressedStrong : Theme.card
                        border.color: Theme.border
                        border.width: 1
                    }
                    contentItem: Column {
                        spacing: 2
                        topPadding: 14
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "+"
                            color: Theme.secondaryText
                            font.pixelSize: 26
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "添加图片"
                            color: Theme.secondaryText
                            font.pixelSize: 12
                        }
                    }
                    onClicked: page.viewModel.addPhotos() // qmllint disable
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: page.viewModel.hasError ? 0 : 76
        visible: !page.viewModel.hasError
        color: Theme.card

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.separator
        }
        PrimaryButton {
            objectName: "uploadButton"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            anchors.margins: Theme.margin
            text: "上传"
            // A second press while the first submission runs would send a second record.
            enabled: !page.viewModel.isLoading
            opacity: enabled ? 1 : 0.5
            onClicked: page.viewModel.submit()
        }
    }

    ImageSourceActionSheet {
        objectName: "sourceActionSheet"
        choiceColor: Theme.accent
        cancelColor: Theme.accent
        visible: page.viewModel.showImageSourceActionSheet
        onLibraryChosen: page.viewModel.chooseSource(DetailedOnspectionListViewModel.Library)
        onCameraChosen: page.viewModel.chooseSource(DetailedOnspectionListViewModel.Camera)
        onCancelled: page.viewModel.showImageSourceActionSheet = false
    }

    CameraPicker {
        id: camera
        objectName: "itemCamera"
        selectedImages: page.viewModel.selectedImages
        onClosed: page.viewModel.showCameraPicker = false
    }

    ImagePicker {
        id: library
        objectName: "itemLibrary"
        selectedImages: page.viewModel.selectedImages
        onClosed: page.viewModel.showImagePicker = false
    }

    Popup {
        objectName: "photoPreview"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape
        visible: page.viewModel.previewImage !== undefined
        onClosed: page.viewModel.closePreview()
        contentItem: ImagePreviewView {
            image: page.viewModel.previewImage
            onCloseRequested: page.viewModel.closePreview()
        }
    }

    BusyOverlay {
        objectName: "busyOverlay"
        running: page.viewModel.isLoading
        progress: page.viewModel.uploadProgress
    }

    MessageAlert {
        objectName: "sheetAlert"
        visible: page.viewModel.showAlert
        message: page.viewModel.alertMessage
        cause: page.viewModel.alertCause
        secondaryText: page.viewModel.sessionExpired ? "重新登录" : ""
        onAccepted: page.viewModel.dismissAlert()
        // Signs in over this screen, which stays as it is for the next try.
        onSecondaryAccepted: {
            page.viewModel.dismissAlert()
            page.navigator.push(renewSignIn)
        }
    }
    Component {
        id: renewSignIn
        LoginView { renewing: true }
    }

    DiscardQuestion {
        objectName: "discardQuestion"
        draft: page.viewModel.formDraft
    }

    Component.onCompleted: viewModel.appeared()
}
