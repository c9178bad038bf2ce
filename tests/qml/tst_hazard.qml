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
        name: "Hazard"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            TestRig.reset()
            TestRig.respondWith("/notes/notesStandardPlace",
                                '{"code":1,"checkitems":[{"place":"配电室"},{"place":"尾矿库"},{"place":"皮带廊道"}]}')
        }
        function cleanup() {
            root.height = 844
        }

        function tap(item) {
            verify(item, "nothing to tap")
            tryVerify(() => item.visible && item.width > 0)
            for (let ancestor = item; ancestor; ancestor = ancestor.parent)
                waitForItemPolished(ancestor)
            mouseClick(item)
        }

        // The signed-in home menu, then "隐患登记"; the form with its places loaded.
        function openForm() {
            TestRig.setInterfaceFlags("true", "false")
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "contentView") !== null)
            const stack = findChild(view, "contentView")
            tap(findChild(view, "hazardTile"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const form = stack.currentItem
            compare(form.title, "隐患登记")
            tryCompare(form.viewModel.rows[4].options, "length", 3)
            return form
        }

        function openWheel(form, row) {
            tap(findChild(form, "optionRow" + row))
            const picker = findChild(form, "pickerHolder" + row).picker
            tryCompare(picker, "opened", true)
            return picker
        }

        function test_wheelSheet() {
            const form = openForm()
            const level = findChild(findChild(form, "optionRow1"), "optionValue")
            compare(level.text, "一般隐患")

            // Opens on the current choice, over three tenths of the window.
            let picker = openWheel(form, 1)
            const wheel = findChild(picker, "pickerWheel")
            compare(wheel.count, 2)
            compare(wheel.currentIndex, 0)
            fuzzyCompare(picker.height, root.height * 0.3, 1)
            compare(picker.y + picker.height, root.height)

            // "完成" takes the row the wheel rests on.
            wheel.currentIndex = 1
            tap(findChild(picker, "pickerDoneButton"))
            tryCompare(picker, "visible", false)
            compare(level.text, "重大隐患")

            // Back on that row; "取消" clears it, and the level has no placeholder to show.
            picker = openWheel(form, 1)
            compare(wheel.currentIndex, 1)
            tap(findChild(picker, "pickerCancelButton"))
            tryCompare(picker, "visible", false)
            compare(level.text, "")
            compare(form.viewModel.rows[1].value, undefined)

            // The place wheel offers the loaded places.
            picker = openWheel(form, 4)
            compare(findChild(picker, "pickerWheel").count, 3)
            tap(findChild(picker, "pickerDoneButton"))
            tryCompare(picker, "visible", false)
            compare(findChild(findChild(form, "optionRow4"), "optionValue").text, "配电室")
        }

        // In a short window the sheet grows past three tenths so that its rows stay apart.
        function test_wheelRowsInAShortWindow() {
            root.height = 500
            const form = openForm()
            const picker = openWheel(form, 1)
            const wheel = findChild(picker, "pickerWheel")
            verify(picker.height > root.height * 0.3)
            compare(picker.y + picker.height, root.height)
            verify(wheel.availableHeight / wheel.visibleItemCount >= 40)
            wheel.currentIndex = 1
            tap(findChild(picker, "pickerDoneButton"))
            tryCompare(picker, "visible", false)
            compare(findChild(findChild(form, "optionRow1"), "optionValue").text, "重大隐患")
        }

        function test_secondLevelRowWithoutFirstLevelType() {
            const form = openForm()
            tap(findChild(form, "optionRow3"))
            const alert = findChild(form, "hazardAlert")
            tryCompare(alert, "opened", true)
            compare(alert.message, "请选择一级隐患类型后再选择二级隐患类型")
            compare(findChild(form, "pickerHolder3").picker.visible, false)
            tap(findChild(alert, "alertButton"))
            tryCompare(alert, "visible", false)
        }

        // A form that may be sent: a photo, a description and the three rows without defaults.
        function fillForm(form) {
            TestRig.addPhoto(form.viewModel.selectedImages)
            form.viewModel.descriptionText = "皮带廊道护栏缺失"
            for (const row of [0, 4, 5]) {
                const picker = openWheel(form, row)
                tap(findChild(picker, "pickerDoneButton"))
                tryCompare(picker, "visible", false)
            }
        }

        // While "新增" runs, neither the back arrow nor the back key leaves the form, and "新增"
        // is disabled for assistive technology too. The service then refuses the expired
        // session: "重新登录" signs in over the form, which comes back as it was and sends.
        function test_anExpiredSessionIsRenewedInPlace() {
            const form = openForm()
            TestRig.setSharedMobile("13800000001")
            const stack = form.navigator
            fillForm(form)
            TestRig.respondWith("/scfastdfs/fastdfs/upload/file/sample",
                                '{"success":true,"httpUrl":"files.test/1.jpg"}')
            TestRig.delayReplies("/scfastdfs/fastdfs/upload/file/sample", 1000)
            TestRig.respondWith("/notes/notescreateDanger", '{"code":9,"msg":"登录已失效，请重新登录"}')

            const submit = findChild(form, "submitButton")
            tap(submit)
            tryCompare(findChild(form, "busyOverlay"), "opened", true)
            expectFail("", "Qt 6.4 tells assistive technology nothing of a disabled item")
            verify(TestRig.accessible(submit).disabled)
            keyClick(Qt.Key_Escape)
            mouseClick(findChild(stack, "backButton"))
            compare(stack.depth, 2)
            compare(findChild(form, "discardQuestion").visible, false)

            const alert = findChild(form, "hazardAlert")
            tryCompare(alert, "opened", true, 10000)
            compare(alert.message, "登录已失效，请重新登录")
            compare(TestRig.sharedIslogin(), "false")
            verify(!TestRig.accessible(submit).disabled)
            const renew = findChild(alert, "alertSecondaryButton")
            compare(renew.text, "重新登录")
            tap(renew)
            tryCompare(alert, "visible", false)
            tryCompare(stack, "depth", 3)
            tryCompare(stack, "busy", false)
            const signIn = stack.currentItem
            compare(signIn.title, "重新登录")
            compare(findChild(signIn, "phoneNumberField").text, "13800000001")
            compare(findChild(signIn, "guestButton").visible, false)

            TestRig.respondWith("/notes/MobileLogin",
                '{"code":1,"userinfo":{"token":"fresh","username":"李明","mobile":"13800000001"}}')
            signIn.viewModel.password = "demo1234"
            tap(findChild(signIn, "signInButton"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            verify(stack.currentItem === form)
            compare(form.viewModel.descriptionText, "皮带廊道护栏缺失")
            compare(form.viewModel.selectedImages.count, 1)

            TestRig.respondWith("/notes/notescreateDanger", '{"code":1,"msg":"新增成功"}')
            tap(submit)
            tryCompare(alert, "opened", true, 10000)
            compare(alert.message, "新增成功")
            compare(findChild(alert, "alertSecondaryButton").visible, false)
            compare(TestRig.requestCount("/notes/notescreateDanger"), 2)
        }

        function test_refusalShowsItsMessage() {
            const form = openForm()
            tap(findChild(form, "submitButton"))
            const alert = findChild(form, "hazardAlert")
            tryCompare(alert, "opened", true)
            compare(alert.message, "请拍照上传隐患位置照片")
        }

        // The back arrow leaves an untouched form at once; with input it asks first.
        function test_leavingAsksFirst() {
            let form = openForm()
            let stack = form.navigator
            tap(findChild(stack, "backButton"))
            tryCompare(stack, "depth", 1)

            form = openForm()
            stack = form.navigator
            form.viewModel.descriptionText = "皮带廊道护栏缺失"
            const question = findChild(form, "discardQuestion")
            tap(findChild(stack, "backButton"))
            tryCompare(question, "opened", true)
            compare(findChild(question.contentItem, "discardQuestionText").text, "放弃本次填写的内容？")
            tap(findChild(question.contentItem, "keepEditingButton"))
            tryCompare(question, "visible", false)
            compare(stack.depth, 2)
            compare(form.viewModel.descriptionText, "皮带廊道护栏缺失")

            tap(findChild(stack, "backButton"))
            tryCompare(question, "opened", true)
            tap(findChild(question.contentItem, "discardButton"))
            tryCompare(stack, "depth", 1)
        }
    }
}
