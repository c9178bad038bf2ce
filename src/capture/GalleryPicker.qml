import QtQuick
import QtQuick.Controls
import Veltrane

// The app's own gallery of the image files on this device, over the whole window: folders to
// walk through and their pictures as thumbnails. A tap chooses a picture; with
// `multipleSelection`, taps mark up to `selectionLimit` pictures and "完成" hands them on.
// After open(), exactly one of picked(urls) and cancelled() follows.
Popup {
    id: root

    property string title: "选择图片"
    property bool multipleSelection: false
    property int selectionLimit: 1

    signal picked(var images)
    signal cancelled()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: gallery.reset()
    // Escape closes the popup by itself: that cancels, unless a choice was already made.
    onClosed: gallery.cancel()

    // Escape closes through the close policy; the Android back key does the same.
    Shortcut {
        sequence: "Back"
        enabled: root.visible
        onActivated: root.close()
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: root.height; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; from: 0; to: root.height; duration: 160; easing.type: Easing.InCubic }
    }

    GalleryPickerController {
        id: gallery
        objectName: "galleryController"
        captureContext: App.capture
        multipleSelection: root.multipleSelection
        selectionLimit: root.selectionLimit
        onPicked: images => {
            root.close()
            root.picked(images)
        }
        onCancelled: {
            root.close()
            root.cancelled()
        }
        onSelectionRefused: message => toast.show(message)
        onListingChanged: {
            grid.showTop = true
            grid.positionViewAtBeginning()
        }
    }

    background: Rectangle { color: Theme.background }

    contentItem: Item {
        Rectangle {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 48
            color: Theme.red

            AbstractButton {
                id: cancelButton
                objectName: "galleryCancelButton"
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                leftPadding: 16
                rightPadding: 16
                focusPolicy: Qt.NoFocus
                background: null
                contentItem: Label {
                    text: "取消"
                    color: Theme.textOnDark
                    opacity: cancelButton.pressed ? 0.6 : 1
                    font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: gallery.cancel()
            }
            Label {
                anchors.centerIn: parent
                width: parent.width - 2 * 72
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: root.title
                color: Theme.textOnDark
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }

        Rectangle {
            id: locationBar
            anchors { left: parent.left; right: parent.right; top: header.bottom }
            height: locationColumn.implicitHeight
            color: Theme.card

            Column {
                id: locationColumn
                width: parent.width
                topPadding: 10
                bottomPadding: 4
                spacing: 6

                GalleryPlaces {
                    width: parent.width
                    controller: gallery
                }
                GalleryFolderBar {
                    width: parent.width
                    controller: gallery
                }
            }

            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.separator
            }
        }

        WheelScroller {
            flickable: grid
            active: root.opened
        }

        GridView {
            id: grid
            objectName: "galleryGrid"
            anchors { left: parent.left; right: parent.right; top: locationBar.bottom; bottom: selectionBar.top }
            clip: true
            cellWidth: Math.floor((width - 4) / 4)
            // Room for the file name under each picture: files, unlike photos, are told apart
            // by name (codes look alike).
            cellHeight: cellWidth + 20
            leftMargin: Math.floor((width - 4 * cellWidth) / 2)
            rightMargin: leftMargin
            bottomMargin: 4
            cacheBuffer: cellHeight * 2
            boundsBehavior: Flickable.StopAtBounds
            model: gallery.images
            ScrollIndicator.vertical: ScrollIndicator {}

            // A folder opens at its top, however late its rows and pictures arrive.
            property bool showTop: true
            onMovementStarted: showTop = false

            // Thumbnails are decoded small (the cell in device pixels) on Qt's loader thread.
            readonly property int thumbnailPixels: Math.ceil(cellWidth * Screen.devicePixelRatio)

            header: Column {
                width: grid.width - grid.leftMargin - grid.rightMargin // qmllint disable
                topPadding: 10
                bottomPadding: 6
                onHeightChanged: if (grid.showTop) grid.positionViewAtBeginning() // qmllint disable

                GalleryFolderList {
                    x: 10
                    width: parent.width - 20
                    controller: gallery // qmllint disable
                }

                Label {
                    visible: gallery.images.count > 0 // qmllint disable
                    x: 12
                    topPadding: gallery.folders.count > 0 ? 14 : 0 // qmllint disable
                    bottomPadding: 4
                    text: "%1 张图片".arg(gallery.images.count) // qmllint disable
                    color: Theme.mutedText
                    font.pixelSize: 13
                }
            }

            // Where the grid would be: a word on an empty or unreadable folder, or the wait.
            footer: Item {
                width: grid.width - grid.leftMargin - grid.rightMargin // qmllint disable
                height: gallery.images.count > 0 ? 8 // qmllint disable
                        : Math.max(160, grid.height - (grid.headerItem ? grid.headerItem.height : 0))

                BusyIndicator {
                    anchors.centerIn: parent
                    running: gallery.loading // qmllint disable
                    visible: running
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    visible: gallery.noImages || gallery.folderUnreadable // qmllint disable
                    spacing: 12

                    PicturePlaceholderIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        scale: 1.6
                        color: Theme.chevron
                    }
                    Label {
                        objectName: "galleryMessage"
                        width: parent.width
                        topPadding: 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: gallery.folderUnreadable ? "无法打开此文件夹" : "此文件夹中没有图片" // qmllint disable
                        color: Theme.mutedText
                        font.pixelSize: 15
                    }
                }
            }

            delegate: GalleryCell {
                width: grid.cellWidth // qmllint disable
                height: grid.cellHeight // qmllint disable
                thumbnailPixels: grid.thumbnailPixels // qmllint disable
                multipleSelection: root.multipleSelection // qmllint disable
                selectionFull: gallery.selectionFull // qmllint disable
                onClicked: gallery.activate(url) // qmllint disable
            }
        }

        GallerySelectionBar {
            id: selectionBar
            visible: root.multipleSelection
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: visible ? 60 : 0
            controller: gallery
        }

        Rectangle {
            id: toast
            objectName: "galleryToast"
            property alias message: toastText.text
            function show(text) {
                message = text
                visible = true
                toastTimer.restart()
            }
            visible: false
            anchors { horizontalCenter: parent.horizontalCenter; bottom: selectionBar.top; bottomMargin: 24 }
            width: Math.min(parent.width - 48, toastText.implicitWidth + 32)
            height: toastText.implicitHeight + 20
            radius: 10
            color: Theme.galleryToastPanel
            Label {
                id: toastText
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textOnDark
                font.pixelSize: 14
            }
            Timer {
                id: toastTimer
                interval: 1800
                onTriggered: toast.visible = false
            }
        }
    }
}
