/*
 * Unit tests for the shared core helpers. wholeNumber is checked against a table of JSON scalars.
 * ScreenState is driven through a small subclass that exposes its protected alert and
 * setIsLoading, with QSignalSpy counting change signals to show that repeating an equal value
 * emits nothing.
 */
#include "core/jsonnumber.h"
#include "core/screenstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// A screen that raises the shared state the way the view models do.
class Screen : public ScreenState
{
public:
    using ScreenState::alert;
    using ScreenState::setIsLoading;
};

} // namespace

class TestCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeNumber_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An empty optional means wholeNumber must refuse the value; a filled one is the exact
        // integer it must return.
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("integer") << QByteArray("7") << std::optional<qint64>(7);
        QTest::newRow("negative") << QByteArray("-12") << std::optional<qint64>(-12);
        QTest::newRow("zero") << QByteArray("0") << std::optional<qint64>(0);
        // 7.0 and 1e3 count as whole, so the check is on the numeric value, not on how the text
        // was written.
        QTest::newRow("written as a fraction") << QByteArray("7.0") << std::optional<qint64>(7);
        QTest::newRow("exponent") << QByteArray("1e3") << std::optional<qint64>(1000);
        // The last integer every double holds exactly.
        QTest::newRow("2^53") << QByteArray("9007199254740992")
                              << std::optional<qint64>(Q_INT64_C(9007199254740992));
        QTest::newRow("fraction") << QByteArray("7.5") << std::optional<qint64>();
        QTest::newRow("small fraction") << QByteArray("-0.25") << std::optional<qint64>();
        // 1e19 is past the largest qint64 (about 9.22e18), so it must come back empty rather than
        // wrapped or clamped.
        QTest::newRow("beyond qint64") << QByteArray("1e19") << std::optional<qint64>();
        // Other JSON types never convert, even a string holding digits.
        QTest::newRow("string") << QByteArray("\"7\"") << std::optional<qint64>();
        QTest::newRow("boolean") << QByteArray("true") << std::optional<qint64>();
        QTest::newRow("null") << QByteArray("null") << std::optional<qint64>();
    }

    void wholeNumber()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<qint64>, expected);
        // A top-level scalar is no document: read it as the one element of an array.
        const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        QCOMPARE(veltrane::wholeNumber(value), expected);
    }

    void missingValueIsNoNumber()
    {
        // QJsonObject::value gives Undefined for an absent key, so a missing member must also
        // yield no number.
        QCOMPARE(veltrane::wholeNumber(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    }

    void alertShowsMessageAndDismissHides()
    {
        Screen screen;
        QSignalSpy shown(&screen, &ScreenState::showAlertChanged);
        QSignalSpy message(&screen, &ScreenState::alertMessageChanged);
        QVERIFY(!screen.showAlert());

        screen.alert(QStringLiteral("请输入验证码"));
        QVERIFY(screen.showAlert());
        QCOMPARE(screen.alertMessage(), QStringLiteral("请输入验证码"));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(message.count(), 1);

        // The same alert again changes nothing the view sees.
        screen.alert(QStringLiteral("请输入验证码"));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(message.count(), 1);

        // Called as QML calls it, through the meta-object.
        QVERIFY(QMetaObject::invokeMethod(&screen, "dismissAlert"));
        QVERIFY(!screen.showAlert());
        // Dismissing emits showAlertChanged a second time while alertMessageChanged stays at one.
        QCOMPARE(shown.count(), 2);
        // Only the box goes; the text stays.
        QCOMPARE(screen.alertMessage(), QStringLiteral("请输入验证码"));
    }

    void loadingEmitsOnlyOnChange()
    {
        Screen screen;
        QSignalSpy loading(&screen, &ScreenState::isLoadingChanged);
        // Setting the value it already holds, false at the start, emits nothing; the second true
        // is silent too.
        screen.setIsLoading(false);
        QCOMPARE(loading.count(), 0);
        screen.setIsLoading(true);
        screen.setIsLoading(true);
        QCOMPARE(loading.count(), 1);
        // Reading through property() checks that isLoading is reachable by name through the
        // meta-object, as QML reads it.
        QVERIFY(screen.property("isLoading").toBool());
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
