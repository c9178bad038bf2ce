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
    Component {
        id: shortFrame
        Item {
            width: 390
            height: 500
            RootView { objectName: "shortRoot"; anchors.fill: parent }
        }
    }

    TestCase {
        name: "Login"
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

        function type(field, text) {
            tap(field)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function signInRefused(view, message) {
            TestRig.respondWith("/notes/NotesLogin", JSON.stringify({ code: 0, msg: message }))
            const stack = findChild(view, "loginStack")
            type(findChild(stack.currentItem, "phoneNumberField").input, "zhaolei")
            type(findChild(stack.currentItem, "passwordField").input, "demo1234")
            tap(findChild(stack.currentItem, "signInButton"))
            const alert = findChild(stack.currentItem, "loginAlert")
            tryCompare(alert, "opened", true)
            compare(alert.message, message)
            return alert
        }

        // The logo is drawn from its SVG at the size asked for, not scaled up from a small one.
        function test_artworkIsDrawn() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "logo") !== null)
            const logo = findChild(view, "logo")
            tryCompare(logo, "status", Image.Ready)
            compare(logo.implicitWidth, 192)
            compare(logo.implicitHeight, 192)
        }

        function test_dismissingLeadsToPhoneBinding() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            const login = stack.currentItem

            const alert = signInRefused(view, "此账号未绑定手机号，请绑定手机号")
            compare(stack.depth, 1)
            tap(findChild(alert, "alertButton"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const binding = stack.currentItem
            verify(binding.viewModel.toString().indexOf("BindPhoneViewModel") >= 0)
            compare(binding.viewModel.username, "zhaolei")
            compare(binding.viewModel.password, "demo1234")

            tap(findChild(view, "backButton"))
            tryCompare(stack, "depth", 1)
            tryCompare(login.viewModel, "shouldNavigatemobile", false)
            compare(login.viewModel.shouldNavigate, false)
        }

        function test_signingInAgainReturnsToTheLoginScreen_data() {
            return [
                { tag: "after a reset", flow: "reset" },
                { tag: "after a binding", flow: "bind" },
            ]
        }
        function test_signingInAgainReturnsToTheLoginScreen(data) {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            const login = stack.currentItem
            if (data.flow === "reset") {
                tap(findChild(login, "forgotPasswordButton"))
            } else {
                const refused = signInRefused(view, "此账号未绑定手机号，请绑定手机号")
                tap(findChild(refused, "alertButton"))
            }
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const form = stack.currentItem
            type(findChild(form, data.flow === "reset" ? "mobileField" : "phoneNumberField").input,
                 "13800000001")
            type(findChild(form, "verificationCodeField").input, "123456")
            if (data.flow === "reset") {
                type(findChild(form, "newPasswordField").input, "secret1")
                type(findChild(form, "repeatPasswordField").input, "secret1")
                tap(findChild(form, "changeButton"))
            } else {
                tap(findChild(form, "bindButton"))
            }
            const alert = findChild(form, data.flow === "reset" ? "changePasswordAlert" : "bindPhoneAlert")
            tryCompare(alert, "opened", true)
            tap(findChild(alert, "alertButton"))

            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem, login)
            compare(findChild(login, "phoneNumberField").text, "13800000001")
            compare(findChild(login, "passwordField").text, "")
            compare(App.appState.signedIn, false)
        }

        function test_otherRefusalsOnlyShowTheMessage() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            const alert = signInRefused(view, "密码错误")
            tap(findChild(alert, "alertButton"))
            tryCompare(alert, "visible", false)
            compare(stack.depth, 1)
        }

        function test_differingPasswordsLeadToTheResetScreen() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            const alert = signInRefused(view, "Notes与APP密码不一致，请前往修改密码")
            tap(findChild(alert, "alertButton"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.title, "修改密码")
            compare(stack.currentItem.ispassword, true)
        }

        function test_backKeyClosesTheTopmostThing() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            const login = stack.currentItem

            // An alert first: the key answers it as its button would.
            const alert = signInRefused(view, "此账号未绑定手机号，请绑定手机号")
            keyClick(Qt.Key_Back)
            tryCompare(alert, "visible", false)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)

            // Then the pushed screen, with either key.
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem, login)

            // On the first screen the key is the platform's: the screen stays as it is.
            keyClick(Qt.Key_Back)
            wait(50)
            compare(stack.depth, 1)
            compare(stack.currentItem, login)
        }

        function test_shortWindowScrollsWithoutOverlap_data() {
            return [
                { tag: "sign-in", form: "" },
                { tag: "reset", form: "forgotPasswordButton" },
            ]
        }
        function test_shortWindowScrollsWithoutOverlap(data) {
            // About half a phone screen, as with the keyboard up.
            const frame = createTemporaryObject(shortFrame, root)
            const view = findChild(frame, "shortRoot")
            tryVerify(() => findChild(view, "loginStack") !== null)
            const stack = findChild(view, "loginStack")
            if (data.form) {
                tap(findChild(stack.currentItem, data.form))
                tryCompare(stack, "depth", 2)
                tryCompare(stack, "busy", false)
            }
            const page = stack.currentItem
            const names = data.form
                ? ["mobileField", "verificationCodeField", "newPasswordField", "repeatPasswordField",
                   "changeButton"]
                : ["phoneNumberField", "passwordField", "signInButton", "forgotPasswordButton",
                   "companyWebsiteButton"]
            const scroller = findChild(page, "formScroller")
            // What does not fit is reached by scrolling.
            verify(scroller.contentHeight >= scroller.height)
            let previousBottom = -1
            for (const name of names) {
                const item = findChild(page, name)
                waitForItemPolished(item.parent)
                const top = item.mapToItem(scroller.contentItem, 0, 0).y
                verify(top >= previousBottom, name + " overlaps the control above it")
                previousBottom = top + item.height
                verify(previousBottom <= scroller.contentHeight, name + " is cut off")
            }
        }

        function test_focusedEntryIsOutlinedInRed() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const login = findChild(view, "loginStack").currentItem
            const phone = findChild(login, "phoneNumberField")
            const password = findChild(login, "passwordField")

            tap(phone)
            compare(login.viewModel.focusedField, LoginViewModel.PhoneNumber)
            compare(phone.border.color, Theme.red)
            compare(password.border.color, Theme.border)

            tap(password)
            compare(login.viewModel.focusedField, LoginViewModel.Password)
            compare(phone.border.color, Theme.border)
            compare(password.border.color, Theme.red)

            // A tap on empty space takes the keyboard away.
            mouseClick(login, login.width / 2, login.height - 120)
            compare(login.viewModel.focusedField, undefined)
            verify(!password.input.activeFocus)
            compare(password.border.color, Theme.border)
        }

        // "登入" shows its sign-in running and takes no second tap; assistive technology reads
        // the password entry as one, without the password.
        function test_signInRunsOnceAndThePasswordStaysMasked() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const login = findChild(view, "loginStack").currentItem
            type(findChild(login, "phoneNumberField").input, "zhaolei")
            const password = findChild(login, "passwordField").input
            type(password, "demo1234")
            const told = TestRig.accessible(password)
            verify(told.passwordEdit)
            expectFail("", "Qt 6.4 reads an entry's text to assistive technology unmasked")
            verify(told.texts.indexOf("demo1234") < 0, told.texts)

            TestRig.respondWith("/notes/NotesLogin", '{"code":0,"msg":"密码错误"}')
            TestRig.delayReplies("/notes/NotesLogin", 500)
            const button = findChild(login, "signInButton")
            tap(button)
            compare(button.enabled, false)
            verify(findChild(button, "buttonBusyIndicator").visible)
            expectFail("", "Qt 6.4 tells assistive technology nothing of a disabled item")
            verify(TestRig.accessible(button).disabled)
            mouseClick(button)
            mouseClick(button)
            const alert = findChild(login, "loginAlert")
            tryCompare(alert, "opened", true)
            compare(button.enabled, true)
            compare(TestRig.requestCount("/notes/NotesLogin"), 1)
        }

        function test_emptyAccountShowsAToast() {
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "loginStack") !== null)
            const login = findChild(view, "loginStack").currentItem
            tap(findChild(login, "signInButton"))
            const toast = findChild(login, "toast")
            tryVerify(() => toast.visible)
            compare(login.viewModel.toastManager.message, "手机号不能为空")
        }
    }
}
