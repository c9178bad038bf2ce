pragma Singleton
import QtQuick

// Colours, metrics and the five named text styles shared by every screen. Text that must be
// read keeps a contrast of at least 4.5:1 on its background. Colours are named by what they
// are for, so that a screen never spells out a colour of its own.
QtObject {
    readonly property string fontFamily: "Noto Sans CJK SC"

    // The brand red: bars, primary buttons, marks.
    readonly property color red: "#D7282F"
    readonly property color redPressed: "#B51F25"
    readonly property color redLight: "#FDECEC"
    // Red for text on light grounds: the brand red falls short of 4.5:1 on them.
    readonly property color redText: "#C41E25"
    // The lighter red at the far end of the home header's gradient: white text on it keeps
    // 4.5:1.
    readonly property color redGradientEnd: "#DA3732"
    // The tiles' badges carry no text.
    readonly property color redTileGradientEnd: "#EE4B4F"
    // A red tap feedback on light grounds.
    readonly property color redPressedLight: "#33D7282F"
    // The blue of the on-site sheet's choices; also their text, so 4.5:1 on light grounds.
    readonly property color accent: "#1769C8"
    // A judgement label of a recorded check: highlighted when it is the one given.
    readonly property color selection: "#007AFF"
    readonly property color unselectedLabel: Qt.rgba(0.5, 0.5, 0.5, 0.2)
    readonly property color labelText: "black"

    readonly property color background: "#F2F2F7"
    readonly property color card: "#FFFFFF"
    readonly property color separator: "#E3E3E8"
    readonly property color border: "#C8C8CD"
    readonly property color tileBorder: "#ECECF0"
    readonly property color tabBar: "#F8F8F8"
    readonly property color tabItem: "#6C6C70"
    // Grounds of lesser things: an add tile, a wheel's header, an expanded item.
    readonly property color fieldBackground: "#F7F7F8"
    readonly property color insetBackground: "#FAFAFC"
    // Where a picture will be until it has loaded.
    readonly property color imagePlaceholder: "#E9E9EE"
    readonly property color pictureFrame: "#E5E5EA"
    readonly property color mediaBackground: "black"

    readonly property color text: "#1C1C1E"
    readonly property color bodyText: "#3A3A3C"
    // Captions and section titles: 4.5:1 on the light grounds.
    readonly property color secondaryText: "#6C6C70"
    readonly property color placeholder: "#6C6C70"
    readonly property color disabledText: "#B8B8BD"
    // Text and marks on the red bar, on pictures and on dark panels.
    readonly property color textOnDark: "white"
    // A second line of text on the dark camera and scanner screens.
    readonly property color hintOnDark: "#B0B0B5"
    // Grey drawings, not text, on the dark camera and scanner screens.
    readonly property color markOnDark: "#8E8E93"
    // Warnings on the dark camera and scanner screens.
    readonly property color warningOnDark: "#FF9F0A"

    // A tap on a row, a button or a cell of a light ground.
    readonly property color pressed: "#EDEDF0"
    readonly property color pressedStrong: "#E5E5EA"
    // A tap on a segment that is already grey.
    readonly property color pressedOnGrey: "#D9D9DE"
    readonly property color pressedOnRed: "#33FFFFFF"
    readonly property color pressedTile: "#F7F0F0"

    // Notices of a restored draft.
    readonly property color noticeBackground: "#FFF4E5"
    readonly property color noticeText: "#8A5300"

    readonly property color overlayDim: "#66000000"
    readonly property color overlayLight: "#33000000"
    // The band under a wheel's chosen row.
    readonly property color wheelBand: "#0D000000"
    // The dark rounded panels: busy, loading and the toast.
    readonly property color busyPanel: "#CC1C1C1E"
    readonly property color loadingPanel: "#CC333333"
    readonly property color toastPanel: "#E6303030"
    // Opaque: any veil of the red ground takes the header's text below 4.5:1.
    readonly property color greetingText: "#FFFFFF"

    readonly property int navigationBarHeight: 48
    readonly property int tabBarHeight: 58
    readonly property int cornerRadius: 12
    readonly property int sheetRadius: 14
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

    // The camera, scanner and gallery screens.
    // The frame of the chosen place.
    readonly property color redBorder: "#F3B9BB"
    readonly property color titleText: "#4D4D4D"
    // Secondary texts that must be read: 4.5:1 on the page background.
    readonly property color mutedText: "#6C6C70"
    readonly property color chevron: "#C4C4C7"
    readonly property color placeholderIcon: "#B0B0B5"
    // A count the user should notice on a light ground.
    readonly property color warningText: "#A05800"
    readonly property color controlBar: "#99000000"
    readonly property color shutterPressed: "#D0D0D0"
    readonly property color shutterRing: "#66FFFFFF"
    readonly property color pressedRow: "#F0F0F3"
    // Veils over a picture: chosen, no longer choosable, pressed.
    readonly property color chosenVeil: "#40000000"
    readonly property color unavailableVeil: "#99FFFFFF"
    readonly property color pressedVeil: "#26000000"
    readonly property color galleryToastPanel: "#CC000000"
    // A folder drawn as a tab over a body.
    readonly property color folderTab: "#E9A23B"
    readonly property color folderBody: "#F6C344"
}
