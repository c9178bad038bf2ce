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
        name: "Home"
        when: windowShown

        function init() {
            // A QML warning (a failed binding, a missing property) is a fault of the view.
            failOnWarning(/.*/)
            TestRig.reset()
        }
        function cleanup() {
            root.height = 844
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

        function openHome(isGuest) {
            TestRig.setInterfaceFlags("true", isGuest)
            const view = createTemporaryObject(rootView, root)
            tryVerify(() => findChild(view, "contentView") !== null)
            const stack = findChild(view, "contentView")
            tryCompare(stack, "depth", 1)
            return view
        }

        function test_guestIsTurnedAwayFromInspections_data() {
            return [ { tag: "today", tile: "todayInspectionTile" },
                     { tag: "on site", tile: "onSiteInspectionTile" } ]
        }
        function test_guestIsTurnedAwayFromInspections(data) {
            const view = openHome("true")
            const stack = findChild(view, "contentView")
            tap(findChild(view, data.tile))

            const alert = findChild(view, "homeAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "提示")
            compare(alert.message, "游客模式不能使用")
            compare(stack.depth, 1)

            tap(findChild(alert, "alertButton"))
            tryCompare(alert, "visible", false)
            compare(stack.depth, 1)
        }

        function test_signedInUserOpensInspections() {
            const view = openHome("false")
            const stack = findChild(view, "contentView")
            const home = findChild(view, "homeView")
            tap(findChild(view, "todayInspectionTile"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.title, "今日检查")
            verify(home.viewModel.isinLogin)

            // Going back lowers the flag, so the tile opens the list again.
            tap(findChild(view, "backButton"))
            tryCompare(stack, "depth", 1)
            tryCompare(home.viewModel, "isinLogin", false)
            compare(findChild(view, "homeAlert").visible, false)
        }

        function test_hazardTileIsOpenToGuests() {
            const view = openHome("true")
            const stack = findChild(view, "contentView")
            tap(findChild(view, "hazardTile"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.title, "隐患登记")
        }

        function test_scannedTextOpensTheAnnouncementPage() {
            const view = openHome("true")
            const stack = findChild(view, "contentView")
            const home = findChild(view, "homeView")
            tap(findChild(view, "announcementTile"))
            tryCompare(home.viewModel, "isScannerPresented", true)

            home.viewModel.didFindCode("A区 3号皮带")
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.title, "风险公告")
            compare(stack.currentItem.key, "A区 3号皮带")
            const error = findChild(stack.currentItem, "announcementError")
            verify(error.visible)
            compare(error.text, "链接错误，请重试")
            compare(home.viewModel.isScannerPresented, false)
        }
    
        // A short window scrolls the menu, so the last tile can still be reached.
        function test_shortWindowScrollsToEveryTile() {
            root.height = 500
            const view = openHome("true")
            const home = findChild(view, "homeView")
            const menu = findChild(view, "homeMenu")
            const tile = findChild(view, "announcementTile")
            tryVerify(() => menu.contentHeight > menu.height)
            waitForItemPolished(menu)
            mouseDrag(menu, menu.width / 2, menu.height - 10, 0, -(menu.height - 20))
            tryVerify(() => !menu.moving)
            tryVerify(() => tile.mapToItem(menu, 0, tile.height).y <= menu.height)
            tap(tile)
            tryCompare(home.viewModel, "isScannerPresented", true)
        }
    }
}
