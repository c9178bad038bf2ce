/*
 * Tests the version check from reply to prompt. The service reply is read into a Version record
 * and the installed build number is parsed. The two are compared to decide whether VersionChecker
 * raises its update alert, with which message and which address. Network cases go through the
 * ScreenRig's in-test peer, with reply bodies set by request path, and LogCapture records log
 * lines for replies that are only logged. Other tests check that nothing is sent once the update
 * is completed, that held checks go out once on release, and that confirming opens the address and
 * re-raises the alert through a 100 ms timer fired by hand.
 */
#include "screenrig.h"
#include "shell/version.h"
#include "shell/versionchecker.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// Builds a Version with only number, memo and address set, so each row passes only what it varies.
// The memo defaults to an empty text, not absent, and the address to a usable https address.
Version release(std::optional<qint64> number, std::optional<QString> memo = QString(),
                std::optional<QString> address = QStringLiteral("https://example.com/app"))
{
    Version version;
    version.v_number = number;
    version.v_memo = std::move(memo);
    version.v_address = std::move(address);
    return version;
}

// Collects what is written to the log while it exists.
class LogCapture
{
public:
    LogCapture()
    {
        // Lines from any earlier capture are dropped. The previous handler is kept so that
        // handle() can chain to it and the destructor can put it back.
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    [[nodiscard]] QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Every message is recorded. Info and debug messages stop here, while warnings and worse
        // still reach the previous handler, so test warnings and failures keep their usual effect.
        s_lines.append(message);
        if (type != QtInfoMsg && type != QtDebugMsg)
            s_previous(type, context, message);
    }
    // handle() is a plain function with no object, so the lines live in static storage, shared by
    // any capture that exists.
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The memo is read from the reply key "v_meno", so "v_memo" is ignored. A reply is usable
    // whenever version is an object, even an empty one. A member of the wrong type, such as the
    // number 1 for the memo, null for the address or the text "7" for v_number, leaves its field
    // absent. v_number takes a double only if it is integral: 7.0 gives 7, while 7.5 gives
    // nothing.
    void readsTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::addColumn<std::optional<QString>>("memo");
        QTest::addColumn<std::optional<QString>>("address");

        const std::optional<qint64> noNumber;
        const std::optional<QString> noText;
        QTest::newRow("complete") << QByteArray(
            "{\"code\":1,\"version\":{\"v_number\":7,\"v_meno\":\"新版\","
            "\"v_address\":\"https://d.example/app\",\"v_title\":\"t\"}}")
                                  << true << std::optional<qint64>(7)
                                  << std::optional<QString>("新版")
                                  << std::optional<QString>("https://d.example/app");
        QTest::newRow("integral double") << QByteArray(R"({"version":{"v_number":7.0}})") << true
                                         << std::optional<qint64>(7) << noText << noText;
        QTest::newRow("fractional number") << QByteArray(R"({"version":{"v_number":7.5}})") << true
                                           << noNumber << noText << noText;
        QTest::newRow("number as text") << QByteArray(R"({"version":{"v_number":"7"}})") << true
                                        << noNumber << noText << noText;
        QTest::newRow("texts mistyped")
            << QByteArray(R"({"version":{"v_meno":1,"v_address":null}})") << true << noNumber
            << noText << noText;
        QTest::newRow("memo spelled as the field")
            << QByteArray(R"({"version":{"v_memo":"x"}})") << true << noNumber << noText << noText;
        QTest::newRow("no members") << QByteArray("{}") << false << noNumber << noText << noText;
        QTest::newRow("no version")
            << QByteArray(R"({"code":1})") << false << noNumber << noText << noText;
        QTest::newRow("version is a list")
            << QByteArray(R"({"code":1,"version":[]})") << false << noNumber << noText << noText;
        QTest::newRow("version is text")
            << QByteArray(R"({"code":1,"version":"9"})") << false << noNumber << noText << noText;
    }
    void readsTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, usable);
        QFETCH(std::optional<qint64>, number);
        QFETCH(std::optional<QString>, memo);
        QFETCH(std::optional<QString>, address);

        // The record starts with id and v_connect set, which no reply carries, to show that
        // reading writes only the reply's own members.
        Version record;
        record.id = 3;
        record.v_connect = QStringLiteral("kept");
        QCOMPARE(readVersionReply(QJsonDocument::fromJson(reply).object(), record), usable);
        if (!usable) {
            // An unusable reply must leave the whole record equal to its starting state, compared
            // through Version's equality.
            QCOMPARE(record, [] {
                Version v;
                v.id = 3;
                v.v_connect = QStringLiteral("kept");
                return v;
            }());
            return;
        }
        QCOMPARE(record.v_number, number);
        QCOMPARE(record.v_memo, memo);
        QCOMPARE(record.v_address, address);
        // Members the reply does not carry are never touched.
        QCOMPARE(record.id, std::optional<qint64>(3));
        QCOMPARE(record.v_connect, std::optional<QString>(QStringLiteral("kept")));
        // v_edition is never set by the test, so this value is Version's own default.
        QCOMPARE(record.v_edition, std::optional<QString>(QStringLiteral("ios")));
    }

    // Only an optional sign followed by digits parses, and leading zeros are allowed. Blanks,
    // decimal points, dotted versions, a lone sign and values beyond the qint64 range give
    // nothing.
    void parsesBuildNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::newRow("plain") << "12" << std::optional<qint64>(12);
        QTest::newRow("plus sign") << "+5" << std::optional<qint64>(5);
        QTest::newRow("minus sign") << "-3" << std::optional<qint64>(-3);
        QTest::newRow("leading zeros") << "007" << std::optional<qint64>(7);
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("blank before") << " 1" << std::optional<qint64>();
        QTest::newRow("decimal point") << "1.0" << std::optional<qint64>();
        QTest::newRow("sign alone") << "+" << std::optional<qint64>();
        QTest::newRow("dotted version") << "1.0.0" << std::optional<qint64>();
        QTest::newRow("too large") << "99999999999999999999" << std::optional<qint64>();
    }
    void parsesBuildNumbers()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, number);
        QCOMPARE(parseBuildNumber(text), number);
    }

    // A prompt is raised only when the installed build is lower than the reply's number, with an
    // absent number counting as 0. The comparison is signed, so -2 against 0 prompts. The message
    // is the memo: an empty memo stays empty, and only an absent one gets a fixed fallback text.
    // The update URL is set only for an http or https address with a host; any other address still
    // prompts, but leaves the URL empty.
    void comparesAndPrompts_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::addColumn<std::optional<QString>>("memo");
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QUrl>("url");

        const QUrl app(QStringLiteral("https://example.com/app"));
        const std::optional<QString> appText = app.toString();
        QTest::newRow("same build")
            << "7" << std::optional<qint64>(7) << std::optional<QString>("m") << appText << false
            << QString() << QUrl();
        QTest::newRow("newer installed")
            << "8" << std::optional<qint64>(7) << std::optional<QString>("m") << appText << false
            << QString() << QUrl();
        QTest::newRow("one behind")
            << "6" << std::optional<qint64>(7) << std::optional<QString>("请更新") << appText
            << true << "请更新" << app;
        QTest::newRow("no memo") << "6" << std::optional<qint64>(7) << std::optional<QString>()
                                 << appText << true << "请更新到新版本" << app;
        QTest::newRow("empty memo") << "6" << std::optional<qint64>(7) << std::optional<QString>("")
                                    << appText << true << "" << app;
        QTest::newRow("no number counts as 0")
            << "1" << std::optional<qint64>() << std::optional<QString>("m") << appText << false
            << QString() << QUrl();
        QTest::newRow("signed comparison")
            << "-2" << std::optional<qint64>(0) << std::optional<QString>("m") << appText << true
            << "m" << app;
        QTest::newRow("no address")
            << "6" << std::optional<qint64>(7) << std::optional<QString>("m")
            << std::optional<QString>() << true << "m" << QUrl();
        QTest::newRow("unusable address")
            << "6" << std::optional<qint64>(7) << std::optional<QString>("m")
            << std::optional<QString>("not an address") << true << "m" << QUrl();
        // Anything but a web page leaves the button with nothing to open.
        for (const char* other :
             {"file:///etc/passwd", "smb://files.example/share/app.ipa", "veltrane-admin://reset",
              "https:///no-host", "javascript:alert(1)"})
            QTest::addRow("not a web page: %s", other)
                << "6" << std::optional<qint64>(7) << std::optional<QString>("m")
                << std::optional<QString>(other) << true << "m" << QUrl();
        QTest::newRow("http address")
            << "6" << std::optional<qint64>(7) << std::optional<QString>("m")
            << std::optional<QString>("http://d.example/app") << true << "m"
            << QUrl(QStringLiteral("http://d.example/app"));
        QTest::newRow("installed build unreadable")
            << "1.0" << std::optional<qint64>(7) << std::optional<QString>("m") << appText << false
            << QString() << QUrl();
    }
    void comparesAndPrompts()
    {
        QFETCH(QString, installed);
        QFETCH(std::optional<qint64>, number);
        QFETCH(std::optional<QString>, memo);
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, prompt);
        QFETCH(QString, message);
        QFETCH(QUrl, url);

        ScreenRig rig;
        rig.bundle.values[BundleInfo::buildNumberKey] = installed;
        QSignalSpy shown(&rig.versionChecker, &VersionChecker::showAlertChanged);
        // An unreadable installed build must log a warning mentioning the build number and raise
        // no prompt. ignoreMessage also makes that warning required for those rows.
        if (!parseBuildNumber(installed))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("build number"));
        rig.versionChecker.compareAndPrompt(release(number, memo, address));

        QCOMPARE(rig.versionChecker.showAlert(), prompt);
        QCOMPARE(shown.count(), prompt ? 1 : 0);
        QCOMPARE(rig.versionChecker.alertMessage(), message);
        QCOMPARE(rig.versionChecker.updateURL(), url);
        // Comparing never marks the update completed, whatever the outcome.
        QVERIFY(!rig.versionChecker.updateCompleted());
    }

    void queriesAndPromptsOnAppearance()
    {
        ScreenRig rig;
        // Installed build 1 against a reply number of 2 means the check prompts once the reply has
        // been read.
        rig.bundle.values[BundleInfo::buildNumberKey] = QStringLiteral("1");
        rig.replies[VersionChecker::queryPath] =
            QJsonDocument(
                QJsonObject{{"code", 1},
                            {"version", QJsonObject{{"v_number", 2},
                                                    {"v_meno", "有新版本"},
                                                    {"v_address", "https://d.example/v2"}}}})
                .toJson(QJsonDocument::Compact);
        rig.versionChecker.checkIfNeeded();
        QTRY_VERIFY(rig.versionChecker.showAlert());

        // The query goes to this path under the context path and carries an edition form field.
        QCOMPARE(rig.lastPath(), QStringLiteral("/notes/QueryVersion2"));
        QCOMPARE(rig.lastForm().value(QStringLiteral("edition")), QStringLiteral("ios"));
        QCOMPARE(rig.versionChecker.alertMessage(), QStringLiteral("有新版本"));
        QCOMPARE(rig.versionChecker.updateURL(), QUrl(QStringLiteral("https://d.example/v2")));
        QCOMPARE(rig.versionChecker.latestVersion().v_number, std::optional<qint64>(2));
    }

    void unusableRepliesAreOnlyLogged_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("logged");
        // A version that is not an object logs one fixed text, a code-0 reply logs its msg, and a
        // body that is not JSON logs another fixed text. None of them raises an alert or sets a
        // message.
        QTest::newRow("version is a list")
            << QByteArray(R"({"code":1,"version":[]})") << "数据错误!!!";
        QTest::newRow("version is text")
            << QByteArray(R"({"code":1,"version":"2"})") << "数据错误!!!";
        QTest::newRow("service refusal")
            << QByteArray(R"({"code":0,"msg":"停止服务"})") << "停止服务";
        QTest::newRow("not JSON") << QByteArray("<html>") << "网络错误!";
    }
    void unusableRepliesAreOnlyLogged()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, logged);

        ScreenRig rig;
        rig.replies[VersionChecker::queryPath] = reply;
        // Capture begins before the check, so the line written when the reply arrives is caught.
        // QTRY_VERIFY waits for it.
        LogCapture log;
        rig.versionChecker.checkIfNeeded();
        QTRY_VERIFY(log.lines().contains(logged));
        QVERIFY(!rig.versionChecker.showAlert());
        QVERIFY(rig.versionChecker.alertMessage().isEmpty());
    }

    void completedUpdateSendsNothing()
    {
        ScreenRig rig;
        // With the update completed, checkIfNeeded sends nothing. The 50 ms wait gives a stray
        // request time to reach the peer.
        rig.versionChecker.setUpdateCompleted(true);
        rig.versionChecker.checkIfNeeded();
        QTest::qWait(50);
        QCOMPARE(rig.requestCount(), 0);
    }

    // Checks asked for while held go out once, on release; later ones go straight out again.
    void heldChecksGoOutOnRelease()
    {
        ScreenRig rig;
        rig.versionChecker.holdChecks();
        rig.versionChecker.checkIfNeeded();
        rig.versionChecker.checkIfNeeded();
        QTest::qWait(50);
        // The wait shows that nothing at all is sent while checks are held.
        QCOMPARE(rig.requestCount(), 0);

        rig.versionChecker.releaseChecks();
        QTRY_COMPARE(rig.requestCount(), 1);
        QCOMPARE(rig.lastPath(), QStringLiteral("/notes/QueryVersion2"));
        rig.versionChecker.checkIfNeeded();
        QTRY_COMPARE(rig.requestCount(), 2);
    }

    void confirmingOpensTheAddressAndComesBack_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::newRow("with address") << std::optional<QString>("https://d.example/v2")
                                      << QList<QUrl>{QUrl(QStringLiteral("https://d.example/v2"))};
        QTest::newRow("without address") << std::optional<QString>() << QList<QUrl>();
    }
    void confirmingOpensTheAddressAndComesBack()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(QList<QUrl>, opened);

        ScreenRig rig;
        rig.bundle.values[BundleInfo::buildNumberKey] = QStringLiteral("1");
        // Installed build 1 against 2 raises the alert with this memo. The address may be absent.
        rig.versionChecker.compareAndPrompt(release(2, QStringLiteral("更新"), address));
        QVERIFY(rig.versionChecker.showAlert());

        // reraiseTimer() exposes the single-shot, precise 100 ms timer that brings the alert back
        // after a confirm.
        QTimer& reraise = rig.versionChecker.reraiseTimer();
        QCOMPARE(reraise.interval(), 100);
        QCOMPARE(reraise.timerType(), Qt::PreciseTimer);
        QVERIFY(reraise.isSingleShot());
        // Each confirm hides the alert, opens the address if there is one, and starts the timer;
        // firing its timeout shows the alert again. Two taps therefore open the address twice, and
        // with no address nothing is opened.
        for (int tap = 0; tap < 2; ++tap) {
            rig.versionChecker.confirmUpdate();
            QVERIFY(!rig.versionChecker.showAlert());
            QVERIFY(reraise.isActive());
            QMetaObject::invokeMethod(&reraise, "timeout");
            QVERIFY(rig.versionChecker.showAlert());
        }
        QList<QUrl> expected;
        for (int tap = 0; tap < 2; ++tap)
            expected += opened;
        QCOMPARE(rig.opener.opened, expected);
    }
};

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
