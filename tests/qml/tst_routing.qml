import QtQuick
import QtTest
import Veltrane
import Veltrane.Testing

Item {
    id: root
    width: 390
    height: 844

    Component {
        id: rootView
        RootView { anchors.fill: parent }
    }

    TestCase {
        name: "Routing"
        when: windowShown

        function init() {
            // A QML warning (a failed binding, a missing property) is a fault of the view.
            failOnWarning(/.*/)
            TestRig.reset()
        }

        // Taps an item once it is laid out and nothing on screen is moving.
        function tap(item) {
            verify(item, "nothing to tap")
            tryVerify(() => item.visible && item.width > 0)
            // Positioners and lists place their children when polished.
            for (let ancestor = item; ancestor; ancestor = ancestor.parent)
                waitForItemPolished(ancestor)
            mouseClick(item)
        }

        function shown(view, name) {
            const loader = findChild(view, "rootLoader")
            return loader.item !== null && loader.item.objectName === name
        }

        function test_firstStartShowsSignIn() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "loginStack"))
        }

        function test_flagDecides_data() {
            return [
                { tag: "signed in", islogin: "true", isGuest: "false", screen: "contentView" },
                { tag: "guest", islogin: "true", isGuest: "true", screen: "contentView" },
                { tag: "signed out", islogin: "false", isGuest: "false", screen: "loginStack" },
                { tag: "other letter case", islogin: "True", isGuest: "false", screen: "loginStack" },
                { tag: "other text", islogin: "yes", isGuest: "false", screen: "loginStack" },
            ]
        }
        function test_flagDecides(data) {
            TestRig.setInterfaceFlags(data.islogin, data.isGuest)
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, data.screen))
        }

        function test_followsTheFlagBothWays() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "loginStack"))
            TestRig.setInterfaceFlags("true", "false")
            tryVerify(() => shown(view, "contentView"))
            TestRig.setInterfaceFlags("false", "false")
            tryVerify(() => shown(view, "loginStack"))
        }

        function test_guestEntryAndSignOutSwitchAtOnce() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "loginStack"))
            const guest = findChild(view, "guestButton")
            verify(guest)
            tap(guest)
            tryVerify(() => shown(view, "contentView"))
            // The greeting already sees the user name written after the flags.
            const greeting = findChild(view, "greeting")
            tryCompare(greeting, "text", "尊敬的用户 : 游客模式")

            tap(findChild(view, "settingsTab"))
            const signOut = findChild(view, "signOutButton")
            tryVerify(() => signOut.visible)
            tap(signOut)
            tryVerify(() => shown(view, "loginStack"))
        }

        function test_tabsComeBackOnTheHomeTab() {
            TestRig.setInterfaceFlags("true", "false")
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "contentView"))
            tap(findChild(view, "settingsTab"))
            tryCompare(findChild(view, "contentView").viewModel, "selectedTab", 1)
            compare(findChild(view, "tabsPage").title, "个人设定")

            TestRig.setInterfaceFlags("false", "false")
            tryVerify(() => shown(view, "loginStack"))
            TestRig.setInterfaceFlags("true", "false")
            tryVerify(() => shown(view, "contentView"))
            compare(findChild(view, "contentView").viewModel.selectedTab, 0)
            compare(findChild(view, "tabsPage").title, "Dalmere集团欢迎您")
        }
    }
}
