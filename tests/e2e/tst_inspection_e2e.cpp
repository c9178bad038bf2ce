#include "demostack.h"
#include "inspection/checkitemlistmodel.h"
#include "inspection/detailedinspectionlistviewmodel.h"
#include "inspection/inspectionitemdetailviewmodel.h"
#include "inspection/inspectionlistviewmodel.h"
#include "inspection/photocache.h"
#include "inspection/photoimageprovider.h"

#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// Waits for the view model's load under way to end.
template <typename ViewModel>
bool settled(ViewModel& viewModel)
{
    QSignalSpy busy(&viewModel, &ViewModel::busyChanged);
    return viewModel.busy() && busy.wait(20000) && !viewModel.busy();
}

} // namespace

// An inspector's whole read path against the demo server: today's list of the department, a
// scanned code, the check records, one check's items and photographs, and a photograph itself.
class TestInspectionEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inspectorReadsTodaysChecks()
    {
        DemoServer server;
        QVERIFY(server.start(DemoServer::fastHashing));
        DemoStack stack(server);
        ServiceClient& client = stack.client;
        QString failure;
        QVERIFY2(stack.signIn(QStringLiteral("13800000001"), &failure), qPrintable(failure));

        InspectionListViewModel list(client);
        list.appeared();
        QVERIFY(settled(list));
        QVERIFY2(!list.hasError(), qPrintable(list.errorMessage()));
        const CheckitemListModel& entries = *list.checkitems();
        QVERIFY(entries.rowCount() >= 2);
        for (const Checkitem& entry : entries.items())
            QVERIFY2(entry.key->startsWith(QStringLiteral("KS-")), qPrintable(*entry.key));

        // The code posted at the first inspection's place opens it, like choosing the entry.
        const QString key = *entries.items().first().key;
        list.didFindCode(QStringLiteral(R"({"key":"%1"})").arg(key));
        QTRY_VERIFY(list.navigateToDetail());
        QCOMPARE(list.key(), key);

        InspectionItemDetailViewModel records(client, list.key());
        records.appeared();
        QVERIFY(settled(records));
        QVERIFY2(!records.hasError(), qPrintable(records.errorMessage()));
        QVERIFY(records.checkitems()->rowCount() >= 1);
        records.openEntry(0);
        QVERIFY(records.frmno().startsWith(QStringLiteral("JC")));

        DetailedInspectionListViewModel check(client, records.frmno());
        check.appeared();
        QVERIFY(settled(check));
        QVERIFY2(!check.hasError(), qPrintable(check.errorMessage()));
        QVERIFY(!check.isLoading());
        QVERIFY(check.checkitems()->rowCount() >= 3);
        const QList<QUrl> photos = check.photoUrls();
        QVERIFY(photos.size() >= 2 && photos.size() <= 6);
        for (const QUrl& photo : photos)
            QCOMPARE(photo.port(), int(server.filePort()));

        // The photograph over the file port, once: the second request is served from memory.
        PhotoCache cache(stack.network);
        QByteArray fetched;
        cache.fetch(photos.first(),
                    [&](const QByteArray& bytes, const QString&) { fetched = bytes; });
        QTRY_VERIFY_WITH_TIMEOUT(!fetched.isEmpty(), 20000);
        QVERIFY(fetched.startsWith("\x89PNG"));
        QByteArray again;
        cache.fetch(photos.first(),
                    [&](const QByteArray& bytes, const QString&) { again = bytes; });
        QTRY_COMPARE(again, fetched);
        QCOMPARE(cache.networkFetches(), 1);

        // A thumbnail is decoded at the size of its cell, not at the photograph's.
        PhotoImageProvider provider(cache);
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
            PhotoImageProvider::sourceFor(photos.first()).section(QLatin1Char('/'), 3),
            QSize(80, 80)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        QVERIFY(finished.wait(20000));
        QVERIFY2(response->errorString().isEmpty(), qPrintable(response->errorString()));
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        QVERIFY(texture);
        const QSize size = texture->textureSize();
        QVERIFY2(size.height() == 80 && size.width() <= 120,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
};

QTEST_MAIN(TestInspectionEndToEnd)
#include "tst_inspection_e2e.moc"
