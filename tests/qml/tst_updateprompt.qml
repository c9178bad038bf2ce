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
        name: "UpdatePrompt"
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

        function test_backKeyDoesNotDismissThePrompt() {
            TestRig.setInterfaceFlags("true", "false")
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "updatePrompt") !== null)
            const prompt = findChild(view, "updatePrompt")
            TestRig.announceNewerBuild("请更新到最新版本", "https://example.com/app")
            tryCompare(prompt, "opened", true)
            keyClick(Qt.Key_Back)
            keyClick(Qt.Key_Escape)
            compare(App.versionChecker.showAlert, true)
            compare(TestRig.openedUrls, [])
            verify(prompt.opened)
        }

        function test_promptComesBackAfterEachConfirmation_data() {
            return [
                { tag: "main screens", islogin: "true", address: "https://example.com/app",
                  opened: ["https://example.com/app"] },
                { tag: "sign-in screen", islogin: "false", address: "https://example.com/app",
                  opened: ["https://example.com/app"] },
                { tag: "no address", islogin: "true", address: "", opened: [] },
            ]
        }
        function test_promptComesBackAfterEachConfirmation(data) {
            TestRig.setInterfaceFlags(data.islogin, "false")
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "updatePrompt") !== null)
            const prompt = findChild(view, "updatePrompt")

            TestRig.announceNewerBuild("请更新到最新版本", data.address)
            tryCompare(prompt, "opened", true)
            compare(prompt.title, "更新提示")
            compare(prompt.message, "请更新到最新版本")
            compare(prompt.buttonText, "确认")

            tap(findChild(prompt, "alertButton"))
            // The button closed the prompt and opened the download page.
            compare(App.versionChecker.showAlert, false)
            compare(prompt.opened, false)
            compare(TestRig.openedUrls, data.opened)

            // Back 0.1 s later: the timer is armed with that delay and fired here directly.
            compare(TestRig.reraiseInterval(), 100)
            verify(TestRig.reraisePending())
            TestRig.fireReraise()
            compare(App.versionChecker.showAlert, true)
            tryCompare(prompt, "opened", true)
        }
    }
}
