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

        function test_accountRowsAreDisabledForGuests_data() {
            return [
                { tag: "guest", isGuest: "true", enabled: false, description: "游客模式不能使用" },
                { tag: "signed in", isGuest: "false", enabled: true, description: "" },
            ]
        }
        function test_accountRowsAreDisabledForGuests(data) {
            TestRig.setInterfaceFlags("true", data.isGuest)
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "contentView"))
            tap(findChild(view, "settingsTab"))
            const stack = findChild(view, "contentView")
            for (const name of ["changePasswordRow", "bindPhoneRow"]) {
                const row = findChild(view, name)
                tryVerify(() => row.visible)
                compare(row.enabled, data.enabled, name)
                compare(row.Accessible.description, data.description, name)
            }
            tap(findChild(view, "changePasswordRow"))
            tryCompare(stack, "depth", data.enabled ? 2 : 1)
        }

        // WCAG contrast ratio of two colours.
        function contrast(a, b) {
            const channel = c => c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
            const luminance = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
            const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x)
            return (high + 0.05) / (low + 0.05)
        }

        function test_textIsReadableOutdoors_data() {
            return [
                { tag: "notes and values", text: Theme.smallText.color, ground: Theme.background },
                { tag: "values on cards", text: Theme.smallText.color, ground: Theme.card },
                { tag: "placeholders", text: Theme.placeholder, ground: Theme.card },
                { tag: "tab labels", text: Theme.tabItem, ground: Theme.tabBar },
                { tag: "selected tab label", text: Theme.red, ground: Theme.tabBar },
                { tag: "text links", text: Theme.redText, ground: Theme.background },
                { tag: "code button", text: Theme.redText, ground: Theme.redLight },
                { tag: "navigation bar", text: Qt.color("white"), ground: Theme.red },
            ]
        }
        function test_textIsReadableOutdoors(data) {
            verify(contrast(data.text, data.ground) >= 4.5,
                   data.tag + ": " + contrast(data.text, data.ground).toFixed(2))
        }

        function test_targetsAndTabLabelsAreLargeEnough() {
            TestRig.setInterfaceFlags("false", "false")
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => shown(view, "loginStack"))
            for (const name of ["forgotPasswordButton", "companyWebsiteButton", "guestButton"]) {
                const target = findChild(view, name)
                verify(target.width >= 44 && target.height >= 44, name)
            }
            TestRig.setInterfaceFlags("true", "false")
            tryVerify(() => shown(view, "contentView"))
            const tab = findChild(view, "homeTab")
            verify(tab.font.pixelSize >= 12)
            verify(tab.height >= 44)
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
