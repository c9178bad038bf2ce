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

    // The app's Theme values, repeated: the capture views also load outside the app module.
    readonly property color red: "#D7282F"
    readonly property color redPressed: "#B51F25"
    readonly property color redLight: "#FDECEC"
    readonly property color pageBackground: "#F2F2F7"
    readonly property color separator: "#E3E3E8"
    readonly property color textColor: "#4D4D4D"
    // Secondary texts still reach 4.5:1 on the page background.
    readonly property color secondaryTextColor: "#6C6C70"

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

    background: Rectangle { color: root.pageBackground }

    contentItem: Item {
        Rectangle {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 48
            color: root.red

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
                    color: "white"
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
                color: "white"
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }

        Rectangle {
            id: locationBar
            anchors { left: parent.left; right: parent.right; top: header.bottom }
            height: locationColumn.implicitHeight
            color: "white"

            Column {
                id: locationColumn
                width: parent.width
                topPadding: 10
                bottomPadding: 4
                spacing: 6

                ListView {
                    objectName: "galleryPlaces"
                    width: parent.width
                    height: 30
                    visible: count > 0
                    orientation: ListView.Horizontal
                    leftMargin: 16
                    rightMargin: 16
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds
                    model: gallery.places
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        required property int index
                        readonly property bool current: index === gallery.currentPlace // qmllint disable
                        objectName: "place:" + modelData.title
                        height: 30
                        leftPadding: 14
                        rightPadding: 14
                        focusPolicy: Qt.NoFocus
                        contentItem: Label {
                            text: chip.modelData.title
                            color: chip.current ? root.red : root.textColor // qmllint disable
                            font.pixelSize: 14
                            font.weight: chip.current ? Font.Medium : Font.Normal
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 15
                            color: chip.current ? root.redLight : chip.pressed ? "#E5E5EA" : root.pageBackground // qmllint disable
                            border.width: chip.current ? 1 : 0
                            border.color: "#F3B9BB"
                        }
                        onClicked: gallery.openFolder(modelData.folder) // qmllint disable
                    }
                }

                Item {
                    width: parent.width
                    height: 36

                    AbstractButton {
                        id: upButton
                        objectName: "galleryUpButton"
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        height: 32
                        leftPadding: 8
                        rightPadding: 10
                        enabled: gallery.canGoUp
                        focusPolicy: Qt.NoFocus
                        opacity: enabled ? 1 : 0.35
                        contentItem: Row {
                            spacing: 4
                            // An upward chevron drawn from two strokes.
                            Item {
                                width: 14
                                height: 32
                                Rectangle {
                                    x: 1; y: 15; width: 9; height: 2; radius: 1
                                    rotation: -45
                                    color: root.red
                                }
                                Rectangle {
                                    x: 5; y: 15; width: 9; height: 2; radius: 1
                                    rotation: 45
                                    color: root.red
                                }
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "上一级"
                                color: root.red
                                font.pixelSize: 14
                            }
                        }
                        background: Rectangle {
                            radius: 8
                            color: upButton.pressed ? root.redLight : "transparent"
                        }
                        onClicked: gallery.goUp()
                    }

                    Rectangle {
                        id: crumbDivider
                        anchors { left: upButton.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                        width: 1
                        height: 16
                        color: root.separator
                    }

                    ListView {
                        id: crumbs
                        objectName: "galleryBreadcrumbs"
                        anchors {
                            left: crumbDivider.right; leftMargin: 6
                            right: parent.right; rightMargin: 12
                            top: parent.top; bottom: parent.bottom
                        }
                        orientation: ListView.Horizontal
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: gallery.breadcrumbs
                        // The folder shown is the last crumb; keep it in sight.
                        onCountChanged: Qt.callLater(positionViewAtEnd) // qmllint disable
                        delegate: Row {
                            id: crumbRow
                            required property var modelData
                            required property int index
                            readonly property bool last: index === crumbs.count - 1 // qmllint disable
                            height: crumbs.height // qmllint disable
                            Label {
                                visible: crumbRow.index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                text: "›"
                                color: root.secondaryTextColor // qmllint disable
                                font.pixelSize: 16
                                rightPadding: 4
                                leftPadding: 4
                            }
                            AbstractButton {
                                id: crumbButton
                                anchors.verticalCenter: parent.verticalCenter
                                height: parent.height
                                enabled: !crumbRow.last
                                focusPolicy: Qt.NoFocus
                                background: null
                                contentItem: Label {
                                    text: crumbRow.modelData.title
                                    color: crumbRow.last ? root.textColor : crumbButton.pressed ? root.redPressed : root.secondaryTextColor // qmllint disable
                                    font.pixelSize: 14
                                    font.weight: crumbRow.last ? Font.Medium : Font.Normal
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onClicked: gallery.openFolder(crumbRow.modelData.folder) // qmllint disable
                            }
                        }
                    }
                }
            }

            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: root.separator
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

                Rectangle {
                    visible: gallery.folders.count > 0 // qmllint disable
                    x: 10
                    width: parent.width - 20
                    height: folderColumn.height
                    radius: 12
                    color: "white"
                    clip: true

                    Column {
                        id: folderColumn
                        width: parent.width
                        Repeater {
                            model: gallery.folders // qmllint disable
                            delegate: AbstractButton {
                                id: folderRow
                                required property string name
                                required property url url
                                required property int index
                                objectName: "folder:" + name
                                width: folderColumn.width // qmllint disable
                                height: 52
                                focusPolicy: Qt.NoFocus
                                background: Rectangle { color: folderRow.pressed ? "#F0F0F3" : "white" }
                                contentItem: Item {
                                    // A folder drawn as a tab over a body.
                                    Item {
                                        id: folderIcon
                                        x: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 28
                                        height: 22
                                        Rectangle { width: 12; height: 8; radius: 2; color: "#E9A23B" }
                                        Rectangle { y: 3; width: 28; height: 19; radius: 3; color: "#F6C344" }
                                    }
                                    Label {
                                        anchors { left: folderIcon.right; leftMargin: 14; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                                        text: folderRow.name
                                        elide: Text.ElideMiddle
                                        color: root.textColor // qmllint disable
                                        font.pixelSize: 16
                                    }
                                    Label {
                                        id: chevron
                                        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                                        text: "›"
                                        color: "#C4C4C7"
                                        font.pixelSize: 22
                                    }
                                    Rectangle {
                                        visible: folderRow.index > 0
                                        anchors { left: parent.left; leftMargin: 58; right: parent.right; top: parent.top }
                                        height: 1
                                        color: root.separator // qmllint disable
                                    }
                                }
                                onClicked: gallery.openFolder(url) // qmllint disable
                            }
                        }
                    }
                }

                Label {
                    visible: gallery.images.count > 0 // qmllint disable
                    x: 12
                    topPadding: gallery.folders.count > 0 ? 14 : 0 // qmllint disable
                    bottomPadding: 4
                    text: "%1 张图片".arg(gallery.images.count) // qmllint disable
                    color: root.secondaryTextColor // qmllint disable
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
                        color: "#C4C4C7"
                    }
                    Label {
                        objectName: "galleryMessage"
                        width: parent.width
                        topPadding: 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: gallery.folderUnreadable ? "无法打开此文件夹" : "此文件夹中没有图片" // qmllint disable
                        color: root.secondaryTextColor // qmllint disable
                        font.pixelSize: 15
                    }
                }
            }

            delegate: AbstractButton {
                id: tile
                required property string name
                required property url url
                required property int selectionNumber
                objectName: "image:" + name
                width: grid.cellWidth // qmllint disable
                height: grid.cellHeight // qmllint disable
                padding: 0
                focusPolicy: Qt.NoFocus
                // An unreadable file shows what it is but cannot be chosen.
                enabled: thumbnail.status !== Image.Error
                background: null
                onClicked: gallery.activate(url) // qmllint disable

                contentItem: Item {
                    Rectangle {
                        id: frame
                        x: 1.5
                        y: 1.5
                        width: parent.width - 3
                        height: width
                        color: "#E5E5EA"
                        clip: true

                        Column {
                            anchors.centerIn: parent
                            visible: thumbnail.status !== Image.Ready
                            spacing: 4
                            PicturePlaceholderIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                color: "#B0B0B5"
                            }
                            Label {
                                visible: thumbnail.status === Image.Error
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "无法读取"
                                color: root.secondaryTextColor // qmllint disable
                                font.pixelSize: 11
                            }
                        }
                        Image {
                            id: thumbnail
                            objectName: "thumbnail"
                            anchors.fill: parent
                            asynchronous: true
                            autoTransform: true
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: grid.thumbnailPixels // qmllint disable
                            sourceSize.height: grid.thumbnailPixels // qmllint disable
                            source: tile.url
                            opacity: status === Image.Ready ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 120 } }
                        }
                        // Chosen, or no longer choosable: a veil over the picture.
                        Rectangle {
                            anchors.fill: parent
                            visible: tile.selectionNumber > 0 || (gallery.selectionFull && root.multipleSelection) // qmllint disable
                            color: tile.selectionNumber > 0 ? "#40000000" : "#99FFFFFF"
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: tile.pressed
                            color: "#26000000"
                        }
                        Rectangle {
                            objectName: "selectionBadge"
                            visible: root.multipleSelection && tile.enabled // qmllint disable
                            anchors { top: parent.top; right: parent.right; margins: 6 }
                            width: 22
                            height: 22
                            radius: 11
                            color: tile.selectionNumber > 0 ? root.red : "#33000000" // qmllint disable
                            border.color: "white"
                            border.width: 1.5
                            Label {
                                anchors.centerIn: parent
                                visible: tile.selectionNumber > 0
                                text: String(tile.selectionNumber)
                                color: "white"
                                font.pixelSize: 12
                                font.bold: true
                            }
                        }
                    }
                    Label {
                        anchors { left: frame.left; right: frame.right; top: frame.bottom }
                        height: 18
                        leftPadding: 2
                        rightPadding: 2
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideMiddle
                        text: tile.name
                        color: tile.selectionNumber > 0 ? root.red : root.secondaryTextColor // qmllint disable
                        font.pixelSize: 11
                    }
                }
            }
        }

        Rectangle {
            id: selectionBar
            visible: root.multipleSelection
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: visible ? 60 : 0
            color: "white"

            Rectangle {
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 1
                color: root.separator
            }
            Label {
                objectName: "gallerySelectionSummary"
                anchors { left: parent.left; leftMargin: 16; right: doneButton.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                text: gallery.selectionSummary
                color: gallery.selectionLimit > 0 ? root.textColor : "#E07B00"
                font.pixelSize: 15
            }
            AbstractButton {
                id: doneButton
                objectName: "galleryDoneButton"
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                width: 92
                height: 38
                enabled: gallery.selectedCount > 0
                focusPolicy: Qt.NoFocus
                contentItem: Label {
                    text: "完成"
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 19
                    color: doneButton.pressed ? root.redPressed : root.red
                    opacity: doneButton.enabled ? 1 : 0.4
                }
                onClicked: gallery.finish()
            }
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
            color: "#CC000000"
            Label {
                id: toastText
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "white"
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
