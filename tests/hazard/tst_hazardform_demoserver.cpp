/*
 * Drives the hazard report form against a demo server it starts itself: it signs in through a
 * DemoStack, adds a photo, sets every picker row, submits, and then reads the stored report back
 * over the service. The server's log joins the two halves, because the check number it prints
 * after storing is the only handle used to fetch the record. Every wait is bounded by a QTRY
 * timeout, so a stalled server fails the test instead of hanging it.
 */
#include "demostack.h"
#include "expectedjpeg.h"
#include "hazard/placepickercoordinator.h"
#include "hazard/shazarddescriptorviewmodel.h"
#include "records/decoderecord.h"

#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace veltrane;
using Form = SHazardDescriptorViewModel;

namespace {

// Builds a 1024x768 gradient with one thick yellow line so the image has real detail; the same
// QImage is later re-encoded and compared with the bytes the server returns.
QImage photo()
{
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 768);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(90, 70, 50));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(Qt::yellow, 12));
    painter.drawLine(100, 600, 900, 420);
    return image;
}

// Sets a picker row the way the screen does: it opens the row, binds a fresh picker to it, settles
// on the option's index within that row and closes the picker. An option that is not in the row
// gives indexOf -1, which is passed on as is.
void choose(Form& form, Form::Row row, const QString& option)
{
    form.openRow(row);
    PlacePickerCoordinator wheel;
    wheel.setChoice(&form.row(row));
    wheel.present();
    wheel.rowSettled(int(form.row(row).options().indexOf(option)));
    wheel.done();
}

} // namespace

// A hazard reported through the form reaches the demo server with its photo, and can be read
// back by its check number.
class TestHazardFormDemoServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportIsStoredWithItsPhoto()
    {
        DemoServer server;
        QVERIFY(server.start(DemoServer::fastHashing));
        DemoStack stack(server);
        ServiceClient& client = stack.client;
        NetworkAccess& network = stack.network;
        QString failure;
        QVERIFY2(stack.signIn(QStringLiteral("13800000001"), &failure), qPrintable(failure));

        Form form(client);
        form.appeared();
        // The place list arrives asynchronously after appeared(). The wait ends on either a filled
        // list or an alert, so a failed load is reported by the next check rather than by the
        // 20-second timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!form.place().isEmpty() || form.showAlert(), 20000);
        QVERIFY2(!form.showAlert(), qPrintable(form.alertMessage()));
        QCOMPARE(form.place().first(), QStringLiteral("一号采场"));
        QVERIFY(form.place().contains(QStringLiteral("皮带廊道")));

        const QImage picture = photo();
        form.selectedImages()->append(picture);
        form.setDescriptionText(QStringLiteral("皮带廊道护栏缺失\n需尽快修复"));
        choose(form, Form::SourceRow, QStringLiteral("车间隐患排查"));
        choose(form, Form::LevelRow, QStringLiteral("重大隐患"));
        choose(form, Form::PrimaryTypeRow, QStringLiteral("现场管理"));
        choose(form, Form::SecondaryTypeRow, QStringLiteral("防护、保险、信号等装置装备"));
        choose(form, Form::PlaceRow, QStringLiteral("皮带廊道"));
        choose(form, Form::WeatherRow, QStringLiteral("雪"));
        form.submit();
        // Checked right after submit() to show the upload runs asynchronously; the wait below then
        // allows 30 seconds for it to finish.
        QVERIFY(form.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!form.isLoading(), 30000);
        QCOMPARE(form.alertMessage(), QStringLiteral("提交成功"));
        QVERIFY2(form.navigateToContentView(), qPrintable(server.log()));

        // The server names the stored report in its log; read it back by that check number.
        const QRegularExpressionMatch stored =
            QRegularExpression(QStringLiteral("hazard (YH\\d{8}-\\d{4}) stored"))
                .match(server.log());
        // Example: a log line "hazard YH12345678-0001 stored" yields capture 1 "YH12345678-0001",
        // which is sent as frmno below. When nothing matches, the whole log is printed.
        QVERIFY2(stored.hasMatch(), qPrintable(server.log()));
        std::optional<DetailitemTodayData> record;
        client.requestJSON(
            QStringLiteral("/notes/notestodayCheckNo"), HttpMethod::Post,
            {{QStringLiteral("db"), Configuration::database},
             {QStringLiteral("db_vw"), QStringLiteral("vw-ByTodayCheckByNo")},
             {QStringLiteral("server"), network.configuration().notesServer},
             {QStringLiteral("frmno"), stored.captured(1)}},
            [&](const AppResponse& response) {
                decodeRecord<DetailitemTodayData>(
                    response.json, [](qint64, const QString& m) { QFAIL(qPrintable(m)); },
                    [&](const DetailitemTodayData& data) { record = data; });
            },
            [](qint64, const QString& message) { QFAIL(qPrintable(message)); });
        // The callbacks run only from the event loop, which QTRY keeps spinning until the decoded
        // record is set.
        QTRY_VERIFY_WITH_TIMEOUT(record.has_value(), 20000);
        // Exactly one check item is expected: the one this form created.
        QVERIFY(record->checkitems && record->checkitems->size() == 1);
        const DetailitemCheckitem& item = record->checkitems->first();
        QCOMPARE(item.isapprove, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(item.distription,
                 std::optional<QString>(QStringLiteral("皮带廊道护栏缺失\n需尽快修复")));
        QCOMPARE(item.yhlevel, std::optional<QString>(QStringLiteral("重大隐患")));
        QCOMPARE(item.yhtype, std::optional<QString>(QStringLiteral("现场管理")));
        QCOMPARE(item.yhtypes,
                 std::optional<QString>(QStringLiteral("防护、保险、信号等装置装备")));
        QCOMPARE(record->checkdept, std::optional<QString>(QStringLiteral("矿山公司/采矿车间")));

        // The photo served back is the one the form encoded.
        const QStringList urls = record->image.value_or(QString()).split(QStringLiteral("----"));
        // One photo means no separator in the image field, so the split yields a single URL.
        QCOMPARE(urls.size(), 1);
        std::unique_ptr<QNetworkReply> reply(
            network.manager().get(QNetworkRequest(QUrl(urls.first()))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // A byte-for-byte comparison: the served file must equal jpegAtHalfQuality of the same
        // source picture.
        QVERIFY(reply->readAll() == jpegAtHalfQuality(picture));
    }
};

QTEST_MAIN(TestHazardFormDemoServer)
#include "tst_hazardform_demoserver.moc"
