import QtQuick
import QtTest
import Veltrane

Item {
    id: root
    width: 390
    height: 844

    Component {
        id: stackComponent
        NavigationStack {
            anchors.fill: parent
            initialPage: Component { NavigationPage { title: "首页" } }
        }
    }
    Component {
        id: holdingPage
        NavigationPage {
            property int backRequests: 0
            title: "现场检查"
            holdsBack: true
            onBackRequested: backRequests++
        }
    }

    TestCase {
        name: "Navigation"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        // A screen that holds the back arrow decides itself; one that does not is popped.
        function test_backArrow() {
            const stack = createTemporaryObject(stackComponent, root)
            const page = stack.push(holdingPage)
            tryVerify(() => !stack.busy)
            const back = findChild(stack, "backButton")
            mouseClick(back)
            compare(page.backRequests, 1)
            compare(stack.depth, 2)

            page.holdsBack = false
            mouseClick(back)
            tryVerify(() => stack.depth === 1)
            compare(page.backRequests, 1)
        }
    }
}
