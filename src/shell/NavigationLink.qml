import QtQuick

// Binds a navigation flag to a destination: pushes the page when the flag rises and reports
// popped() when that page leaves the stack, where the owner lowers the flag again.
QtObject {
    id: link

    property NavigationStack navigator
    property bool active: false
    // A Component, or the address of a QML file when the destination cannot be named here.
    property var page
    property var properties: ({})
    signal popped()

    onActiveChanged: {
        if (!active || !navigator)
            return
        const item = navigator.push(page, properties)
        if (item)
            item.popped.connect(link.popped)
    }
}
