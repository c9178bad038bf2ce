import QtQuick
import Veltrane

// The photo library: choose pictures to append to `selectedImages`, never more than eight in
// the list. open() shows the gallery; `closed` follows at once when the user is done, while
// the chosen pictures keep loading and arrive one by one.
Item {
    id: root

    property PhotoList selectedImages

    signal closed()

    function open() {
        gallery.open()
    }

    visible: false

    ImagePickerController {
        id: picker
        objectName: "imagePickerController"
        captureContext: App.capture
        selectedImages: root.selectedImages
    }

    GalleryPicker {
        id: gallery
        objectName: "gallery"
        title: "选择照片"
        multipleSelection: true
        selectionLimit: picker.selectionLimit
        onPicked: images => {
            picker.pick(images)
            root.closed()
        }
        onCancelled: root.closed()
    }
}
