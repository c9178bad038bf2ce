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
