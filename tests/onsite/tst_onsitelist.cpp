#include "onsite/oninspectionlistviewmodel.h"
#include "screenrig.h"

#include <QTest>

using namespace veltrane;

namespace {

QImage photo()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// Today's list with an entry for KS-A01, one without key and one whose key is empty text.
struct OnsiteList
{
    ScreenRig rig;
    OnInspectionListViewModel vm{rig.client};

    OnsiteList()
    {
        rig.replies.insert(
            QStringLiteral("/notes/notestodayqzDeptKs"),
            R"({"code":1,"checkitems":[{"id":"1","key":"KS-A01","project":"采场边坡安全检查"},)"
            R"({"id":"2","project":"无编号的检查"},{"id":"3","key":"","project":"空编号"}]})");
    }

    bool appear()
    {
        vm.appeared();
        return QTest::qWaitFor([this] { return vm.checkitems()->rowCount() == 3; }, 10000);
    }

    // Opens the entry, lets the camera take `photos` photos, and closes it.
    void photograph(int row, int photos)
    {
        vm.openEntry(row);
        QVERIFY(vm.showCameraPicker());
        for (int i = 0; i < photos; ++i)
            vm.selectedImages()->append(photo());
        vm.cameraClosed();
        QVERIFY(!vm.showCameraPicker());
    }
};

} // namespace

class TestOnsiteList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the camera leaves behind decides whether the sheet opens.
    void cameraCloseRule_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("opens");
        QTest::newRow("photo taken") << 0 << 1 << true;
        QTest::newRow("cancelled") << 0 << 0 << false;
        QTest::newRow("entry without key") << 1 << 1 << false;
        QTest::newRow("empty key is a key") << 2 << 1 << true;
    }
    void cameraCloseRule()
    {
        QFETCH(int, row);
        QFETCH(int, photos);
        QFETCH(bool, opens);
        OnsiteList list;
        QVERIFY(list.appear());
        list.photograph(row, photos);
        QCOMPARE(list.vm.navigateToDetail(), opens);
        QCOMPARE(list.vm.selectedImages()->count(), photos);
    }

    // A photo taken for an entry without key goes with the next inspection opened, until the
    // list shows again.
    void aPhotoWithoutKeyWaitsForTheNextEntry()
    {
        OnsiteList list;
        QVERIFY(list.appear());
        list.photograph(1, 1);
        QVERIFY(!list.vm.navigateToDetail());
        list.photograph(0, 1);
        QVERIFY(list.vm.navigateToDetail());
        QCOMPARE(list.vm.selectedKeyText(), QStringLiteral("KS-A01"));
        QCOMPARE(list.vm.selectedImages()->count(), 2);

        // Back from the sheet: the list shows again and forgets those photos.
        list.vm.setNavigateToDetail(false);
        QVERIFY(list.appear());
        QCOMPARE(list.vm.selectedImages()->count(), 0);
    }

    // A scanned code leads to the camera once the scanner has gone, as an entry would.
    void aScannedCodeOpensTheCamera()
    {
        OnsiteList list;
        QVERIFY(list.appear());
        list.vm.openScanner();
        list.vm.didFindCode(QStringLiteral(R"({"key":"KS-A02","place":"主运输道路"})"));
        QCOMPARE(list.vm.selectedKeyText(), QStringLiteral("KS-A02"));
        QVERIFY(!list.vm.isScannerPresented());
        QVERIFY(!list.vm.showCameraPicker());
        QTRY_VERIFY(list.vm.showCameraPicker());
        list.vm.selectedImages()->append(photo());
        list.vm.cameraClosed();
        QVERIFY(list.vm.navigateToDetail());
    }
};

QTEST_GUILESS_MAIN(TestOnsiteList)
#include "tst_onsitelist.moc"
