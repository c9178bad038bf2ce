import QtQuick
import QtQuick.Controls

// A screen on a navigation stack. The stack hands itself in as navigator so that the screen
// can push further screens; popped() lets whoever pushed it lower its navigation flag. A screen
// that sets holdsBack decides itself whether the back arrow leaves: it gets backRequested().
Page {
    property NavigationStack navigator
    property bool navigationBarHidden: false
    // Buttons of the bar while this page is on top; barLeading takes the back arrow's place.
    property Component barLeading: null
    property Component barTrailing: null
    property bool holdsBack: false
    signal popped()
    signal backRequested()

    StackView.onRemoved: popped()

    background: Rectangle { color: Theme.background }
}
