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

    NavigationBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: !(stack.currentItem && stack.currentItem.navigationBarHidden)
        height: visible ? implicitHeight : 0
        title: stack.currentItem ? stack.currentItem.title : ""
        canGoBack: stack.depth > 1
        leading: (stack.currentItem && stack.currentItem.barLeading) || null
        trailing: (stack.currentItem && stack.currentItem.barTrailing) || null
        onBackClicked: stack.pop()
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
