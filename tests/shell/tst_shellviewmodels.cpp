/*
 * Tests the shell's view models and small helpers, mostly on a ScreenRig whose appState is the
 * interface session, with some values written to User::shared(). The tests show that a change to
 * appState notifies the view model at once, while a change to the shared session is picked up only
 * when the view model is asked again, for instance on appeared(). Timers are never waited out:
 * each test takes the QTimer a class exposes and emits its timeout directly. Network-bound checks
 * use QTRY macros or a short qWait against the in-test peer. Log output is matched exactly with
 * QTest::ignoreMessage.
 */
#include "screenrig.h"
#include "shell/contentviewmodel.h"
#include "shell/homeviewmodel.h"
#include "shell/riskannouncementviewmodel.h"
#include "shell/settingsviewmodel.h"
#include "shell/toastmanager.h"
#include "shell/webviewcoordinator.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace veltrane;

namespace {

// Emits the timer's timeout signal by name through the meta-object system, so whatever is
// connected to it runs now instead of after the real interval.
void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout");
}

// A null pointer becomes nullopt, so data rows can write an absent value as text(nullptr). Any
// other C string is decoded as UTF-8.
std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

} // namespace

class TestShellViewModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toastShowsForItsOwnTwoSeconds()
    {
        ToastManager toast;
        QSignalSpy changes(&toast, &ToastManager::isShowingChanged);
        toast.show(QStringLiteral("手机号不能为空"));
        QVERIFY(toast.isShowing());
        QCOMPARE(toast.message(), QStringLiteral("手机号不能为空"));
        // Each show() call makes its own single-shot, precise 2000 ms reset timer, listed in
        // pendingResets() until it fires.
        QCOMPARE(toast.pendingResets().size(), 1);
        QTimer* reset = toast.pendingResets().first();
        QCOMPARE(reset->interval(), 2000);
        QCOMPARE(reset->timerType(), Qt::PreciseTimer);
        QVERIFY(reset->isSingleShot());
        QVERIFY(reset->isActive());

        fire(reset);
        QVERIFY(!toast.isShowing());
        QVERIFY(toast.pendingResets().isEmpty());
        // Two change signals are expected: one when shown and one when the reset hides the toast.
        QCOMPARE(changes.count(), 2);
    }

    void overlappingToastsEndWithTheFirstReset()
    {
        ToastManager toast;
        toast.show(QStringLiteral("手机号不能为空"));
        toast.show(QStringLiteral("密码不能为空"));
        QCOMPARE(toast.message(), QStringLiteral("密码不能为空"));
        QVERIFY(toast.isShowing());
        const QList<QTimer*> resets = toast.pendingResets();
        // show() neither restarts nor cancels the earlier reset, so two independent timers are
        // pending.
        QCOMPARE(resets.size(), 2);

        // The first call's reset still fires at its own time and hides the second message.
        fire(resets.at(0));
        QVERIFY(!toast.isShowing());
        // The later reset finds nothing left to hide. Each timer leaves pendingResets() once it
        // has fired, so the list ends empty.
        fire(resets.at(1));
        QVERIFY(!toast.isShowing());
        QVERIFY(toast.pendingResets().isEmpty());
    }

    void tabTitles_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        // Tab 0 is already selected, so choosing it emits no change. An index with no title of its
        // own gives an empty text.
        QTest::newRow("home") << 0 << "Dalmere集团欢迎您";
        QTest::newRow("settings") << 1 << "个人设定";
        QTest::newRow("other") << 2 << "";
    }
    void tabTitles()
    {
        QFETCH(int, tab);
        QFETCH(QString, title);
        ScreenRig rig;
        ContentViewModel tabs(rig.versionChecker);
        QCOMPARE(tabs.selectedTab(), 0);
        QSignalSpy changed(&tabs, &ContentViewModel::selectedTabChanged);
        tabs.setSelectedTab(tab);
        QCOMPARE(tabs.title(), title);
        QCOMPARE(changed.count(), tab == 0 ? 0 : 1);
    }

    void everyAppearanceChecksTheVersionUntilCompleted()
    {
        ScreenRig rig;
        ContentViewModel tabs(rig.versionChecker);
        // Each appeared() sends one version query while the checker is not marked completed.
        // QTRY_COMPARE waits until the in-test peer has received it.
        tabs.appeared();
        QTRY_COMPARE(rig.requestCount(), 1);
        tabs.appeared();
        QTRY_COMPARE(rig.requestCount(), 2);
        QCOMPARE(rig.lastPath(), VersionChecker::queryPath);

        // Once the update is marked completed, a further appearance sends nothing. The short wait
        // gives a stray request time to arrive, so the unchanged count of 2 means something.
        rig.versionChecker.setUpdateCompleted(true);
        tabs.appeared();
        QTest::qWait(50);
        QCOMPARE(rig.requestCount(), 2);
    }

    void guestTest_data()
    {
        QTest::addColumn<std::optional<QString>>("isGuest");
        QTest::addColumn<bool>("refused");
        // Refusal follows the exact-text rule of the session flags: only "true" counts as a guest,
        // and "True" does not.
        QTest::newRow("guest") << text("true") << true;
        QTest::newRow("other letter case") << text("True") << false;
        QTest::newRow("signed-in user") << text("false") << false;
        QTest::newRow("absent") << text(nullptr) << false;
    }
    void guestTest()
    {
        QFETCH(std::optional<QString>, isGuest);
        QFETCH(bool, refused);

        ScreenRig rig;
        rig.appState->setIsGuest(isGuest);
        HomeViewModel home(*rig.appState);
        // Both inspection entries are tried. For a guest each is refused, its navigation flag
        // stays false and the alert carries the refusal text.
        home.openTodayInspections();
        home.openOnSiteInspections();

        QCOMPARE(home.isinLogin(), !refused);
        QCOMPARE(home.isonLogin(), !refused);
        QCOMPARE(home.showAlert(), refused);
        QCOMPARE(home.alertMessage(), refused ? QStringLiteral("游客模式不能使用") : QString());

        // Dismissing only clears the alert and leaves the refused navigation flags as they were.
        home.dismissAlert();
        QVERIFY(!home.showAlert());
        QCOMPARE(home.isinLogin(), !refused);

        // The scanner is open to everyone.
        home.openAnnouncementScanner();
        QVERIFY(home.isScannerPresented());
    }

    void scannedCodeOpensTheAnnouncement()
    {
        ScreenRig rig;
        HomeViewModel home(*rig.appState);
        home.openAnnouncementScanner();
        QSignalSpy navigate(&home, &HomeViewModel::shouldNavigateChanged);
        // Any scanned text is taken as the key as it is, with no check on its form. The scan also
        // closes the scanner and raises shouldNavigate with one signal.
        home.didFindCode(QStringLiteral("不是网址 也没关系"));
        QCOMPARE(home.selectedKey(), QStringLiteral("不是网址 也没关系"));
        QVERIFY(home.shouldNavigate());
        QVERIFY(!home.isScannerPresented());
        QCOMPARE(navigate.count(), 1);

        // Going back lowers the flag; the key stays for the next time.
        home.setShouldNavigate(false);
        // Opening and closing the scanner again must neither raise the flag nor clear the key.
        home.openAnnouncementScanner();
        home.setScannerPresented(false);
        QVERIFY(!home.shouldNavigate());
        QCOMPARE(home.selectedKey(), QStringLiteral("不是网址 也没关系"));
    }

    void greetingReadsTheSharedSession_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("user") << text("张三") << "尊敬的用户 : 张三";
        QTest::newRow("guest") << text("游客模式") << "尊敬的用户 : 游客模式";
        QTest::newRow("none") << text(nullptr) << "尊敬的用户 : ";
    }
    void greetingReadsTheSharedSession()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(QString, greeting);
        ScreenRig rig;
        HomeViewModel home(*rig.appState);
        // The name is written to the shared session after the view model is built, and greeting()
        // is read after appeared(), which also starts the animation. An absent name leaves nothing
        // after the prefix.
        User::shared().setUsername(username);
        QVERIFY(!home.isAnimating());
        home.appeared();
        QVERIFY(home.isAnimating());
        QCOMPARE(home.greeting(), greeting);
    }

    void settingsShowsTheSessions_data()
    {
        QTest::addColumn<std::optional<QString>>("mobile");
        QTest::addColumn<std::optional<QString>>("isGuest");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("rowsEnabled");
        // account shows the shared session's mobile, or a fixed placeholder text when there is
        // none. The rows are disabled only when appState's isGuest is exactly "true", and an
        // absent flag leaves them enabled.
        QTest::newRow("signed in") << text("13800000001") << text("false") << "13800000001" << true;
        QTest::newRow("signed in by name, no number")
            << text(nullptr) << text("false") << "游客" << true;
        QTest::newRow("guest") << text("游客") << text("true") << "游客" << false;
        QTest::newRow("guest flag absent")
            << text("13800000001") << text(nullptr) << "13800000001" << true;
    }
    void settingsShowsTheSessions()
    {
        QFETCH(std::optional<QString>, mobile);
        QFETCH(std::optional<QString>, isGuest);
        QFETCH(QString, account);
        QFETCH(bool, rowsEnabled);

        ScreenRig rig;
        User::shared().setMobile(mobile);
        rig.appState->setIsGuest(isGuest);
        SettingsViewModel settings(*rig.appState, rig.bundle);
        QCOMPARE(settings.account(), account);
        QCOMPARE(settings.accountRowsEnabled(), rowsEnabled);
        // The version comes from the bundle's short-version entry in FakeBundleInfo, as the next
        // test shows by removing it.
        QCOMPARE(settings.version(), QStringLiteral("2.3.4"));
    }

    void settingsFollowChanges()
    {
        ScreenRig rig;
        // Without the short-version entry the version is an empty text, not a default.
        rig.bundle.values.remove(BundleInfo::shortVersionKey);
        SettingsViewModel settings(*rig.appState, rig.bundle);
        QCOMPARE(settings.version(), QString());
        QSignalSpy rows(&settings, &SettingsViewModel::accountRowsEnabledChanged);
        // appState changes reach the view model at once: setting isGuest to "true" emits
        // accountRowsEnabledChanged once and disables the rows.
        rig.appState->setIsGuest(QStringLiteral("true"));
        QCOMPARE(rows.count(), 1);
        QVERIFY(!settings.accountRowsEnabled());

        // The shared session notifies nobody: the tab picks a new number up when shown again.
        User::shared().setMobile(QStringLiteral("13900000003"));
        QCOMPARE(settings.account(), QStringLiteral("游客"));
        settings.appeared();
        QCOMPARE(settings.account(), QStringLiteral("13900000003"));
    }

    // Sign-out writes the two flags and forgets the token; the profile stays.
    void signOutWritesTheFlagsAndForgetsTheToken()
    {
        ScreenRig rig;
        User& shared = User::shared();
        // The shared session holds the profile, token and password, and appState holds its own
        // token copy with both flags on. This lets the checks below tell what sign-out clears from
        // what it keeps.
        shared.setMobile(QStringLiteral("游客"));
        shared.setUsername(QStringLiteral("游客模式"));
        shared.setToken(QStringLiteral("tok"));
        shared.setPassword(QStringLiteral("pw"));
        rig.appState->setToken(QStringLiteral("tok"));
        rig.appState->setIslogin(QStringLiteral("true"));
        rig.appState->setIsGuest(QStringLiteral("true"));
        SettingsViewModel settings(*rig.appState, rig.bundle);

        QStringList order;
        connect(rig.appState.get(), &User::isloginChanged, this, [&] { order << "islogin"; });
        connect(rig.appState.get(), &User::isGuestChanged, this, [&] { order << "isGuest"; });
        settings.signOut();
        // isloginChanged must be emitted before isGuestChanged.
        QCOMPARE(order, (QStringList{"islogin", "isGuest"}));

        // A fresh reload shows both flags stored as "false", with the profile and password kept.
        // The token is gone from both live objects and from storage.
        const auto restarted = rig.session.reload();
        QCOMPARE(restarted->islogin(), QStringLiteral("false"));
        QCOMPARE(restarted->isGuest(), QStringLiteral("false"));
        QCOMPARE(restarted->username(), QStringLiteral("游客模式"));
        QCOMPARE(restarted->mobile(), QStringLiteral("游客"));
        QCOMPARE(restarted->password(), QStringLiteral("pw"));
        QCOMPARE(shared.token(), std::nullopt);
        QCOMPARE(rig.appState->token(), std::nullopt);
        QCOMPARE(restarted->token(), std::nullopt);
    }

    void announcementOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QUrl>("page");
        // Only http and https addresses with a host open a page. The scheme is matched regardless
        // of case, and the result equals the lower-case form. Empty text, plain words, JSON, a
        // missing scheme or host, and every other scheme give an empty QUrl.
        QTest::newRow("https") << "https://example.com/notice?id=3"
                               << QUrl(QStringLiteral("https://example.com/notice?id=3"));
        QTest::newRow("http with port")
            << "http://127.0.0.1:50001/announcements/notice.html"
            << QUrl(QStringLiteral("http://127.0.0.1:50001/announcements/notice.html"));
        QTest::newRow("scheme in capitals")
            << "HTTPS://EXAMPLE.COM/" << QUrl(QStringLiteral("https://example.com/"));
        QTest::newRow("empty") << "" << QUrl();
        QTest::newRow("plain words with blanks") << "A区 3号皮带" << QUrl();
        QTest::newRow("inspection code") << R"({"key":"KS-A01"})" << QUrl();
        QTest::newRow("no scheme") << "example.com/notice" << QUrl();
        QTest::newRow("no host") << "http://" << QUrl();
        QTest::newRow("script") << "javascript:alert(1)" << QUrl();
        QTest::newRow("local file") << "file:///etc/passwd" << QUrl();
        QTest::newRow("data") << "data:text/html,<b>x</b>" << QUrl();
        QTest::newRow("other scheme") << "ftp://example.com/notice" << QUrl();
    }
    void announcementOpensOnlyWebAddresses()
    {
        QFETCH(QString, key);
        QFETCH(QUrl, page);
        RiskAnnouncementViewModel announcement(key);
        QCOMPARE(announcement.key(), key);
        QCOMPARE(announcement.showsPage(), !page.isEmpty());
        QCOMPARE(announcement.pageUrl(), page);
        // errorText() returns the same text for every row, whether or not a page is shown.
        QCOMPARE(announcement.errorText(), QStringLiteral("链接错误，请重试"));
    }

    void webViewLogsItsLoadingEvents()
    {
        WebViewCoordinator coordinator;
        const QUrl page(QStringLiteral("https://example.com/"));
        // ignoreMessage both expects this exact debug line and keeps it out of the output. A
        // missing or different line fails the test.
        QTest::ignoreMessage(QtDebugMsg, "Started to load: https://example.com/");
        coordinator.loadingChanged(WebViewCoordinator::LoadStarted, page, QString());
        QTest::ignoreMessage(QtDebugMsg, "Finished loading: https://example.com/");
        coordinator.loadingChanged(WebViewCoordinator::LoadSucceeded, page, QString());
        QTest::ignoreMessage(QtDebugMsg, "Failed to start loading: Host not found");
        // The two failures log different prefixes: this one follows a finished load, the later one
        // follows a start, so the wording depends on the event that came before.
        coordinator.loadingChanged(WebViewCoordinator::LoadFailed, page,
                                   QStringLiteral("Host not found"));
        QTest::ignoreMessage(QtDebugMsg, "Started to load: ");
        // An empty address still logs the start, with nothing after the prefix.
        coordinator.loadingChanged(WebViewCoordinator::LoadStarted, QUrl(), QString());
        QTest::ignoreMessage(QtDebugMsg, "Failed to load: Connection reset");
        coordinator.loadingChanged(WebViewCoordinator::LoadFailed, page,
                                   QStringLiteral("Connection reset"));
    }
};

QTEST_GUILESS_MAIN(TestShellViewModels)
#include "tst_shellviewmodels.moc"
