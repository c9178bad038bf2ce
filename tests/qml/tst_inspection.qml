import QtQuick
import QtTest
import Veltrane
import Veltrane.Testing

Item {
    id: root
    width: 390
    height: 844

    Component {
        id: stackWith
        NavigationStack { anchors.fill: parent }
    }
    Component { id: checkSheet; DetailedInspectionListView {} }
    Component { id: todayList; InspectionListView {} }
    Component { id: onsiteList; OnInspectionListView {} }

    TestCase {
        name: "Inspection"
        when: windowShown

        function init() {
            // Photographs that cannot be had report themselves; any other warning is a fault.
            failOnWarning(/^(?!.*QML (QQuick)?Image: ).*/)
            TestRig.reset()
        }

        function open(page, properties) {
            const stack = createTemporaryObject(stackWith, root,
                                                { initialPage: page, initialProperties: properties })
            tryCompare(stack, "depth", 1)
            return stack
        }

        function photoCells(stack) {
            const grid = findChild(stack.currentItem, "photoGrid")
            verify(grid)
            let cells = 0
            for (let i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].objectName === "photoCell")
                    ++cells
            }
            return cells
        }

        function test_oneCellPerPhotograph_data() {
            const a = "https://127.0.0.1:1/files/a.png"
            const b = "https://127.0.0.1:1/files/b.png"
            return [
                { tag: "two", image: '"' + a + "----" + b + '"', cells: 2 },
                { tag: "stray separators and an invalid piece",
                  image: '"----' + a + "--------not a url----" + b + '----"', cells: 2 },
                { tag: "six", image: '"' + [a, b, a, b, a, b].join("----") + '"', cells: 6 },
                // The cache does not fetch local files, but the address still has its cell.
                { tag: "a local file", image: '"file:///etc/hostname----' + a + '"', cells: 2 },
                { tag: "empty", image: '""', cells: 0 },
                { tag: "absent", image: "", cells: 0 },
            ]
        }
        function test_oneCellPerPhotograph(data) {
            const image = data.image === "" ? "" : ',"image":' + data.image
            TestRig.respondWith("/notes/notestodayCheckNo",
                                '{"code":1' + image + ',"checkitems":[{"projectitem":"护栏","isapprove":"1"}]}')
            const stack = open(checkSheet, { key: "JC-1" })
            const page = stack.currentItem
            tryCompare(page.viewModel, "isLoading", false)
            compare(page.viewModel.hasError, false)
            tryCompare(findChild(page, "loadingOverlay"), "visible", false)
            tryVerify(() => photoCells(stack) === data.cells)
            wait(50)
            compare(photoCells(stack), data.cells)
        }

        // An address that is never fetched shows the picture symbol in its cell and opens nothing.
        function test_unfetchedAddressShowsThePhotoSymbol() {
            TestRig.respondWith("/notes/notestodayCheckNo",
                                '{"code":1,"image":"file:///etc/hostname","checkitems":[]}')
            const stack = open(checkSheet, { key: "JC-1" })
            const page = stack.currentItem
            tryCompare(page.viewModel, "isLoading", false)
            tryVerify(() => photoCells(stack) === 1)
            const cell = findChild(findChild(page, "photoGrid"), "photoCell")
            tryVerify(() => findChild(cell, "failedThumbnail").visible)
            mouseClick(cell)
            wait(50)
            compare(page.viewModel.hasSelectedImage, false)
        }

        function test_emptyListSaysSoAndPullingReloads_data() {
            return [
                { tag: "今日检查", page: todayList },
                { tag: "现场检查", page: onsiteList },
            ]
        }
        function test_emptyListSaysSoAndPullingReloads(data) {
            const path = "/notes/notestodayqzDeptKs"
            TestRig.respondWith(path, '{"code":1,"checkitems":[]}')
            const stack = open(data.page, {})
            const page = stack.currentItem
            const empty = findChild(page, "emptyMessage")
            tryVerify(() => empty.visible)
            compare(empty.text, "今日暂无检查任务")
            compare(TestRig.requestCount(path), 1)

            TestRig.respondWith(path, '{"code":1,"checkitems":[{"key":"K1","project":"一号"}]}')
            const list = findChild(page, "inspectionList")
            mouseDrag(list, list.width / 2, 40, 0, 300)
            tryCompare(page.viewModel, "busy", false)
            tryCompare(list, "count", 1)
            compare(TestRig.requestCount(path), 2)
            compare(empty.visible, false)

            // A short pull is only scrolling.
            mouseDrag(list, list.width / 2, 40, 0, 30)
            wait(50)
            compare(TestRig.requestCount(path), 2)
        }

        // A scanned inspection code pushes that inspection's records, by its key.
        function test_scannedCodeOpensTheRecords() {
            TestRig.respondWith("/notes/notestodayqzDeptKs", '{"code":1,"checkitems":[]}')
            const stack = open(todayList, {})
            const page = stack.currentItem
            page.viewModel.openScanner()
            page.viewModel.didFindCode('{"key":"KS-A01"}')
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.key, "KS-A01")
            compare(stack.currentItem.title, "检查记录")
            compare(findChild(page, "scannerSheet").visible, false)

            // A code that is not an inspection's opens nothing.
            stack.pop()
            tryCompare(stack, "depth", 1)
            page.viewModel.didFindCode('{"key":7}')
            wait(50)
            compare(stack.depth, 1)
        }
    }
}
