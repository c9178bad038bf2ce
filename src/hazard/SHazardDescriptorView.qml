import QtQuick
import QtQuick.Controls
import Veltrane

// "隐患登记": a hazard found outside a schedule, with its source, level, types, place and
// weather from wheels, a description and photos, sent with "新增".
NavigationPage {
    id: screen

    readonly property SHazardDescriptorViewModel viewModel: App.createSHazardDescriptorViewModel(screen)

    title: "隐患登记"
    // Leaving a form that holds input asks first.
    holdsBack: true
    onBackRequested: viewModel.formDraft.requestLeave()

    StackView.onActivated: viewModel.appeared()

    component Card: Rectangle {
        default property alias content: cardColumn.data
        width: parent.width
        height: cardColumn.implicitHeight
        radius: Theme.cornerRadius
        color: Theme.card
        clip: true
        Column {
            id: cardColumn
            width: parent.width
        }
    }
    component SectionTitle: Label {
        leftPadding: 4
        font.pixelSize: 13
        color: Theme.secondaryText
    }

    RestoredNotice {
        id: restoredNotice
        anchors { left: parent.left; right: parent.right; top: parent.top }
        draft: screen.viewModel.formDraft
    }

    Flickable {
        id: flick
        objectName: "hazardForm"
        anchors { left: parent.left; right: parent.right; top: restoredNotice.bottom; bottom: parent.bottom }
        contentHeight: form.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        interactive: !screen.viewModel.isLoading

        // A tap beside the editor takes the keyboard away.
        MouseArea {
            width: flick.width
            height: Math.max(flick.height, flick.contentHeight)
            onClicked: screen.viewModel.descriptionFocused = false
        }

        Column {
            id: form
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 10

            SectionTitle { text: "隐患信息" }
            Card {
                Repeater {
                    model: screen.viewModel.rows // qmllint disable
                    delegate: Column {
                        id: rowItem
                        required property var modelData
                        required property int index
                        width: parent.width
                        Rectangle {
                            visible: rowItem.index > 0
                            x: 16
                            width: parent.width - 16
                            height: 1
                            color: Theme.separator
                        }
                        OptionRow {
                            objectName: "optionRow" + rowItem.index
                            width: parent.width
                            title: rowItem.modelData.title
                            placeholder: rowItem.modelData.placeholder
                            value: rowItem.modelData.text
                            hasValue: rowItem.modelData.shown
                            onClicked: screen.viewModel.openRow(rowItem.index) // qmllint disable
                        }
                    }
                }
            }

            Item { width: 1; height: 4 }
            SectionTitle { text: "隐患描述" }
            Card {
                Item {
                    width: parent.width
                    height: 132
                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 6
                        TextArea {
                            id: editor
                            objectName: "descriptionEditor"
                            placeholderText: "请输入隐患描述信息"
                            placeholderTextColor: Theme.placeholder
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: 15
                            color: Theme.text
                            selectByMouse: true
                            background: null
                            text: screen.viewModel.descriptionText
                            onTextChanged: if (text !== screen.viewModel.descriptionText) screen.viewModel.descriptionText = text
                            onActiveFocusChanged: screen.viewModel.descriptionFocused = activeFocus
                        }
                    }
                }
            }

            Item { width: 1; height: 4 }
            SectionTitle { text: "隐患照片" }
            Card {
                Item {
                    width: parent.width
                    height: photos.implicitHeight + 28
                    PhotoStrip {
                        id: photos
                        objectName: "photoStrip"
                        x: 14
                        y: 14
                        width: parent.width - 28
                        photos: screen.viewModel.selectedImages
                        onAddRequested: screen.viewModel.addPhotos()
                        onRemoveRequested: index => screen.viewModel.removePhoto(index)
                        onPreviewRequested: index => screen.viewModel.previewPhoto(index)
                    }
                }
            }

            Item { width: 1; height: 14 }
            PrimaryButton {
                objectName: "submitButton"
                width: parent.width
                text: "新增"
                enabled: !screen.viewModel.isLoading
                opacity: enabled ? 1 : 0.5
                onClicked: screen.viewModel.submit()
            }
        }
    }

    // Takes the keyboard focus away when the form says so (a row, a photo, "新增").
    Connections {
        target: screen.viewModel
        function onDescriptionFocusedChanged() {
            if (!screen.viewModel.descriptionFocused && editor.activeFocus) {
                flick.forceActiveFocus()
                Qt.inputMethod.hide() // qmllint disable
            }
        }
        function onShowImagePickerChanged() {
            if (screen.viewModel.showImagePicker)
                library.open()
        }
        function onShowCameraPickerChanged() {
            if (screen.viewModel.showCameraPicker)
                camera.open()
        }
        function onCloseRequested() {
            screen.navigator.pop()
        }
    }
    Connections {
        target: screen.viewModel.formDraft
        function onLeaveConfirmed() {
            screen.navigator.pop()
        }
    }

    Repeater {
        model: screen.viewModel.rows // qmllint disable
        delegate: Item {
            id: pickerHolder
            required property var modelData
            required property int index
            readonly property alias picker: picker
            objectName: "pickerHolder" + index
            PlacePickerView {
                id: picker
                objectName: "placePicker"
                choice: pickerHolder.modelData
            }
        }
    }

    ImageSourceActionSheet {
        objectName: "imageSourceSheet"
        visible: screen.viewModel.showImageSourceActionSheet
        onLibraryChosen: screen.viewModel.pickFromLibrary()
        onCameraChosen: screen.viewModel.takePhoto()
        onCancelled: screen.viewModel.showImageSourceActionSheet = false
    }

    ImagePicker {
        id: library
        selectedImages: screen.viewModel.selectedImages
        onClosed: screen.viewModel.showImagePicker = false
    }

    CameraPicker {
        id: camera
        selectedImages: screen.viewModel.selectedImages
        onClosed: screen.viewModel.showCameraPicker = false
    }

    Popup {
        objectName: "imagePreview"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        visible: screen.viewModel.showImagePreview
        closePolicy: Popup.CloseOnEscape
        onClosed: screen.viewModel.showImagePreview = false
        background: null
        contentItem: ImagePreviewView {
            image: screen.viewModel.selectedImageForPreview
            onCloseRequested: screen.viewModel.showImagePreview = false
        }
    }

    BusyOverlay {
        objectName: "busyOverlay"
        running: screen.viewModel.isLoading
        progress: screen.viewModel.uploadProgress
    }

    MessageAlert {
        objectName: "hazardAlert"
        visible: screen.viewModel.showAlert
        message: screen.viewModel.alertMessage
        cause: screen.viewModel.alertCause
        secondaryText: screen.viewModel.sessionExpired ? "重新登录" : ""
        onAccepted: screen.viewModel.dismissAlert()
        // Signs in over this screen, which stays as it is for the next try.
        onSecondaryAccepted: {
            screen.viewModel.dismissAlert()
            screen.navigator.push(renewSignIn)
        }
    }
    Component {
        id: renewSignIn
        LoginView { renewing: true }
    }

    DiscardQuestion {
        objectName: "discardQuestion"
        draft: screen.viewModel.formDraft
    }
}
