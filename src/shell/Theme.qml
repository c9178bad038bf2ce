pragma Singleton
import QtQuick

// Colours, metrics and the five named text styles shared by every screen.
QtObject {
    readonly property string fontFamily: "Noto Sans CJK SC"

    readonly property color red: "#D7282F"
    readonly property color redPressed: "#B51F25"
    readonly property color redLight: "#FDECEC"
    readonly property color background: "#F2F2F7"
    readonly property color card: "#FFFFFF"
    readonly property color separator: "#E3E3E8"
    readonly property color border: "#C8C8CD"
    readonly property color tabBar: "#F8F8F8"
    readonly property color tabItem: "#8E8E93"
    readonly property color placeholder: "#B0B0B5"
    readonly property color disabledText: "#B8B8BD"
    readonly property color overlayDim: "#66000000"

    readonly property int navigationBarHeight: 48
    readonly property int tabBarHeight: 58
    readonly property int cornerRadius: 12
    readonly property int fieldHeight: 48
    readonly property int margin: 20

    readonly property QtObject bigTitleRed: QtObject {
        readonly property int size: 17
        readonly property color color: Qt.rgba(1, 0, 0, 1)
    }
    readonly property QtObject bigTitle: QtObject {
        readonly property int size: 17
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property QtObject middleTitle: QtObject {
        readonly property int size: 16
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property QtObject regularTitle: QtObject {
        readonly property int size: 15
        readonly property color color: Qt.rgba(0.3, 0.3, 0.3, 1)
    }
    readonly property QtObject smallText: QtObject {
        readonly property int size: 12
        readonly property color color: Qt.rgba(0.6, 0.6, 0.6, 1)
    }
}
