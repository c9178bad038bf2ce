import QtQuick

// Theme's colours for the capture views, under the same names. The capture views also load on
// their own, outside the app's module, where the Theme singleton is out of reach; so they
// take their colours from here, and a value changed in Theme is changed here too.
QtObject {
    readonly property color red: "#D7282F"
    readonly property color redPressed: "#B51F25"
    readonly property color redLight: "#FDECEC"
    // The frame of the chosen place.
    readonly property color redBorder: "#F3B9BB"

    readonly property color background: "#F2F2F7"
    readonly property color card: "#FFFFFF"
    readonly property color separator: "#E3E3E8"
    readonly property color mediaBackground: "black"

    readonly property color titleText: "#4D4D4D"
    // Secondary texts that must be read: 4.5:1 on the page background.
    readonly property color mutedText: "#6C6C70"
    // Grey marks: icons, a chevron.
    readonly property color secondaryText: "#8E8E93"
    readonly property color chevron: "#C4C4C7"
    readonly property color placeholderIcon: "#B0B0B5"
    // A count the user should notice on a light ground.
    readonly property color warningText: "#E07B00"

    // Text and marks on the dark camera and scanner screens and on pictures.
    readonly property color textOnDark: "white"
    readonly property color hintOnDark: "#B0B0B5"
    readonly property color warningOnDark: "#FF9F0A"
    readonly property color controlBar: "#99000000"
    readonly property color shutterPressed: "#D0D0D0"
    readonly property color shutterRing: "#66FFFFFF"

    readonly property color pressedStrong: "#E5E5EA"
    readonly property color pressedRow: "#F0F0F3"
    // Where a picture will be until it has loaded.
    readonly property color pictureFrame: "#E5E5EA"
    // Veils over a picture: chosen, no longer choosable, pressed.
    readonly property color chosenVeil: "#40000000"
    readonly property color unavailableVeil: "#99FFFFFF"
    readonly property color pressedVeil: "#26000000"
    readonly property color overlayLight: "#33000000"
    readonly property color toastPanel: "#CC000000"

    // A folder drawn as a tab over a body.
    readonly property color folderTab: "#E9A23B"
    readonly property color folderBody: "#F6C344"
}
