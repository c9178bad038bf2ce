import QtQuick
import QtQuick.Dialogs
import Veltrane.Capture

// The photo library: choose pictures to append to `selectedImages`, never more than eight in
// the list. open() shows the chooser; `closed` follows at once when the user is done, while
// the chosen pictures keep loading and arrive one by one.
Item {
    id: root

    property PhotoList selectedImages

    signal closed()

    function open() {
        dialog.open()
    }

    visible: false

    ImagePickerController {
        id: picker
        objectName: "imagePickerController"
        selectedImages: root.selectedImages
    }

    FileDialog {
        id: dialog
        objectName: "imageDialog"
        // A desktop file dialog cannot cap the selection; the title says the limit and
        // the controller enforces it.
        title: picker.selectionLimit > 0 ? "选择照片（最多 %1 张）".arg(picker.selectionLimit)
                                         : "已有 8 张照片，无法再添加"
        fileMode: FileDialog.OpenFiles
        currentFolder: picker.libraryFolder
        nameFilters: picker.nameFilters
        onAccepted: {
            picker.pick(selectedFiles)
            root.closed()
        }
        onRejected: root.closed()
    }
}
