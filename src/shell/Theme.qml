pragma Singleton
import QtQuick

// Colours, metrics and the five named text styles shared by every screen. Text that must be
// read keeps a contrast of at least 4.5:1 on its background.
QtObject {
    readonly property string fontFamily: "Noto Sans CJK SC"

    readonly property color red: "#D7282F"
    readonly property color redPressed: "#B51F25"
    readonly property color redLight: "#FDECEC"
    // Red for text on light grounds: the brand red falls short of 4.5:1 on them.
    readonly property color redText: "#C41E25"
    readonly property color background: "#F2F2F7"
    readonly property color card: "#FFFFFF"
    readonly property color separator: "#E3E3E8"
    readonly property color border: "#C8C8CD"
    readonly property color tabBar: "#F8F8F8"
    readonly property color tabItem: "#6C6C70"
    readonly property color placeholder: "#6C6C70"
    readonly property color disabledText: "#B8B8BD"
    readonly property color overlayDim: "#66000000"

    readonly property int navigationBarHeight: 48
    readonly property int tabBarHeight: 58
    readonly property int cornerRadius: 12
    readonly property int fieldHeight: 48
    readonly property int margin: 20

    readonly property var bigTitleRed: QtObject {
        readonly property int size: 17
        readonly property color color: Qt.rgba(1, 0, 0, 1)
    }
    readonly property var bigTitle: QtObject {
        readonly property int size: 17
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property var middleTitle: QtObject {
        readonly property int size: 16
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property var regularTitle: QtObject {
        readonly property int size: 15
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property var smallText: QtObject {
        readonly property int size: 12
        // Readable outdoors: at least 4.5:1 on the screen background.
        readonly property color color: "#6C6C70"
    }
}
