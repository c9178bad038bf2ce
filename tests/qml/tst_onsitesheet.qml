import QtQuick
import QtTest
import Veltrane
import Veltrane.Testing

Item {
    id: root
    width: 390
    height: 844

    PhotoList { id: placePhotos }

    Component {
        id: startPage
        NavigationPage { title: "现场检查" }
    }
    Component {
        id: sheetPage
        DetailedOnspectionListView {}
    }
    Component {
        id: stackComponent
        NavigationStack { anchors.fill: parent; initialPage: startPage }
    }

    TestCase {
        name: "OnsiteSheet"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            TestRig.reset()
            placePhotos.clear()
        }

        function tap(item) {
            verify(item, "nothing to tap")
            tryVerify(() => item.visible && item.width > 0)
            for (let ancestor = item; ancestor; ancestor = ancestor.parent)
                waitForItemPolished(ancestor)
            mouseClick(item)
        }

        // While the upload runs the overlay takes every tap: a second "上传" sends nothing and
        // the judgements stay as sent; "确定" on the outcome closes the sheet.
        function test_aSecondUploadPressIsBlocked() {
            TestRig.respondWith("/notes/notesreceiveKs",
                '{"code":1,"key":"KS-A01","rowcount":1,"checkitems":[{"id":"1","projectitem":"边坡有无裂缝"}]}')
            TestRig.respondWith("/scfastdfs/fastdfs/upload/file/sample",
                                '{"success":true,"httpUrl":"files.test/1.jpg"}')
            TestRig.delayReplies("/scfastdfs/fastdfs/upload/file/sample", 1500)
            TestRig.respondWith("/notes/notescreate", '{"code":1,"msg":"提交成功"}')
            TestRig.addPhoto(placePhotos)

            const stack = createTemporaryObject(stackComponent, root)
            tryCompare(stack, "depth", 1)
            const sheet = stack.push(sheetPage, { key: "KS-A01", placePhotos: placePhotos })
            tryCompare(stack, "busy", false)

            tryVerify(() => findChild(sheet, "qualifiedButton") !== null)
            tap(findChild(sheet, "qualifiedButton"))
            const qualified = findChild(sheet, "qualifiedButton")
            tryCompare(qualified, "chosen", true)

            const upload = findChild(sheet, "uploadButton")
            tap(upload)
            const overlay = findChild(sheet, "busyOverlay")
            tryCompare(overlay, "opened", true)
            verify(sheet.viewModel.isLoading)
            compare(upload.enabled, false)
            // Under "Loading...", the photos stored so far and a bar.
            const count = findChild(overlay.contentItem, "uploadCount")
            verify(count.visible)
            compare(count.text, "正在上传照片 0/1")
            verify(findChild(overlay.contentItem, "uploadBar").visible)

            mouseClick(upload)
            mouseClick(findChild(sheet, "unqualifiedButton"))
            mouseClick(findChild(stack, "backButton"))
            compare(stack.depth, 2)

            const alert = findChild(sheet, "sheetAlert")
            tryCompare(alert, "opened", true, 10000)
            compare(alert.message, "提交成功")
            compare(TestRig.requestCount("/notes/notescreate"), 1)
            compare(TestRig.requestCount("/notes/notesreceiveKs"), 1)
            compare(TestRig.requestCount("/scfastdfs/fastdfs/upload/file/sample"), 1)
            verify(qualified.chosen)
            compare(findChild(sheet, "descriptionEditor").visible, false)
            tryCompare(overlay, "visible", false)

            tap(findChild(alert, "alertButton"))
            tryCompare(stack, "depth", 1)
        }

        // The back arrow leaves an untouched sheet at once (the place photo came with it);
        // after a judgement it asks, and "放弃" leaves.
        function test_leavingAsksFirst() {
            TestRig.respondWith("/notes/notesreceiveKs",
                '{"code":1,"key":"KS-A01","rowcount":1,"checkitems":[{"id":"1","projectitem":"边坡有无裂缝"}]}')
            TestRig.addPhoto(placePhotos)
            const stack = createTemporaryObject(stackComponent, root)
            tryCompare(stack, "depth", 1)
            let sheet = stack.push(sheetPage, { key: "KS-A01", placePhotos: placePhotos })
            tryCompare(stack, "busy", false)
            tryVerify(() => findChild(sheet, "qualifiedButton") !== null)
            tap(findChild(stack, "backButton"))
            tryCompare(stack, "depth", 1)

            sheet = stack.push(sheetPage, { key: "KS-A01", placePhotos: placePhotos })
            tryCompare(stack, "busy", false)
            tryVerify(() => findChild(sheet, "qualifiedButton") !== null)
            tap(findChild(sheet, "qualifiedButton"))
            tap(findChild(stack, "backButton"))
            const question = findChild(sheet, "discardQuestion")
            tryCompare(question, "opened", true)
            compare(stack.depth, 2)
            tap(findChild(question.contentItem, "discardButton"))
            tryCompare(stack, "depth", 1)
        }
    }
}
