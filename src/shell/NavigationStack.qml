import QtQuick
import QtQuick.Controls

// One navigation stack with its red bar. Screens are NavigationPages; the bar shows the title
// of the top one and a back arrow whenever there is something to go back to.
Item {
    id: root

    property Component initialPage
    property var initialProperties: ({})
    readonly property int depth: stack.depth
    readonly property bool busy: stack.busy
    readonly property Item currentItem: stack.currentItem

    function push(page, properties) {
        return stack.push(page, Object.assign({ navigator: root }, properties || {}))
    }
    function pop() {
        return stack.pop()
    }
    // Pops every screen above `page`, which stays on top.
    function popTo(page) {
        return stack.pop(page)
    }
    // The back arrow or key: a screen that holds it decides itself.
    function goBack() {
        if (stack.currentItem && stack.currentItem.holdsBack) // qmllint disable
            stack.currentItem.backRequested()
        else
            stack.pop()
    }

    NavigationBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: !(stack.currentItem && stack.currentItem.navigationBarHidden) // qmllint disable
        height: visible ? implicitHeight : 0
        title: stack.currentItem ? stack.currentItem.title : "" // qmllint disable
        canGoBack: stack.depth > 1
        leading: (stack.currentItem && stack.currentItem.barLeading) || null // qmllint disable
        trailing: (stack.currentItem && stack.currentItem.barTrailing) || null // qmllint disable
        onBackClicked: root.goBack()
    }

    // The Android back key and Escape go back one screen. On the first screen the key is left
    // to the platform; an open popup blocks this shortcut and answers the key itself.
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: root.visible && stack.depth > 1 && !stack.busy
        onActivated: root.goBack()
    }

    StackView {
        id: stack
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        clip: true
    }

    Component.onCompleted: {
        if (initialPage)
            stack.push(initialPage, Object.assign({ navigator: root }, initialProperties),
                       StackView.Immediate)
    }
}
