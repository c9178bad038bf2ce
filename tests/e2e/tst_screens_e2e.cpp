/*
 * Drives the account and shell view models the way their screens would, each test against its own
 * freshly started demo server. Stack adds to DemoStack a version checker and the app state
 * reloaded from the session; the login, home, settings, bind and password view models all share
 * that app state. signIn types into a LoginViewModel, taps, and spins the event loop until the
 * session is signed in, an alert shows, or 20 seconds pass. Each flow then follows the user's
 * order: act, wait for the alert, read it, dismiss it, and check the navigation flag the dismissal
 * leaves set.
 */
#include "account/bindphoneviewmodel.h"
#include "account/changepasswordviewmodel.h"
#include "account/loginviewmodel.h"
#include "demostack.h"
#include "screenrig.h"
#include "shell/contentviewmodel.h"
#include "shell/homeviewmodel.h"
#include "shell/settingsviewmodel.h"

#include <QDeadlineTimer>
#include <QTest>

using namespace veltrane;

namespace {

// Every test starts its server with these arguments; the update-prompt test appends a version
// number to them.
const QStringList fastServer =
    DemoServer::fastHashing + QStringList{QStringLiteral("--code-interval"), QStringLiteral("0")};
// Signs in every seeded account used here; for wangfang it stops working once
// signedInUserChangesThePassword has changed the password.
const QString demoPassword = DemoStack::password;

// The screens' services against a running demo server, with fresh sessions.
struct Stack : DemoStack
{
    // Declared before versionChecker, so it is already built when the checker's constructor
    // receives it.
    RecordingUrlOpener opener;
    VersionChecker versionChecker;
    // Loaded from the session when the stack is built; tests read isSignedIn and islogin from it,
    // which can differ from User::shared() after a rejected token.
    std::unique_ptr<User> appState;

    // The initialiser list runs in field order after the DemoStack base, so client, bundle and
    // opener exist before versionChecker takes them. The build number is written afterwards, yet
    // before any test calls appeared() and starts a version check.
    explicit Stack(const Configuration& config)
        : DemoStack(config)
        , versionChecker(client, bundle, opener)
        , appState(session.reload())
    {
        // As installed: build 1, the demo server's default release.
        bundle.values[BundleInfo::buildNumberKey] = QStringLiteral("1");
    }

    // A new view model per call: signIn stops as soon as showAlert is true, so a view model still
    // showing an earlier failure's alert would make it return at once.
    std::unique_ptr<LoginViewModel> login()
    {
        return std::make_unique<LoginViewModel>(*appState, account, versionChecker,
                                                QStringLiteral("http://localhost/"));
    }
};

// Types the entries and taps "登入"; true once the interface session is signed in.
bool signIn(Stack& stack, LoginViewModel& login, const QString& account, const QString& password)
{
    // Only whether the app state ended signed in is returned; on a false result callers read
    // alertMessage to learn why.
    login.setPhoneNumber(account);
    login.setPassword(password);
    login.signIn();
    QDeadlineTimer deadline(20000);
    // The 10 ms waits run the event loop so the network replies arrive. An alert ends the loop
    // early, which is how a refused sign-in returns false without waiting out the deadline.
    while (!stack.appState->isSignedIn() && !login.showAlert() && !deadline.hasExpired())
        QTest::qWait(10);
    return stack.appState->isSignedIn();
}

} // namespace

class TestScreensEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // account is what the user types, mobile what Settings should show: signing in as wangfang
    // shows the bound number 13800000002.
    void signInReachesTheMainScreens_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("mobile");
        QTest::newRow("by mobile number") << "13800000001"
                                          << "13800000001";
        QTest::newRow("by account name") << "wangfang"
                                         << "13800000002";
    }
    void signInReachesTheMainScreens()
    {
        QFETCH(QString, account);
        QFETCH(QString, mobile);
        DemoServer server;
        QVERIFY(server.start(fastServer));
        Stack stack(server.configuration());
        auto login = stack.login();
        QVERIFY2(signIn(stack, *login, account, demoPassword), qPrintable(login->alertMessage()));
        QVERIFY(!stack.appState->isGuestMode());

        HomeViewModel home(*stack.appState);
        home.appeared();
        // Longer than the fixed salutation alone means a name followed it.
        QVERIFY(home.greeting().size() > QStringLiteral("尊敬的用户 : ").size());
        SettingsViewModel settings(*stack.appState, stack.bundle);
        QCOMPARE(settings.account(), mobile);
        QVERIFY(settings.accountRowsEnabled());
        // A restart finds the user still signed in.
        QCOMPARE(stack.session.reload()->islogin(), QStringLiteral("true"));
    }

    // The shared session is made to hold a token the server rejects, and a plain data request is
    // sent with it.
    void aRejectedTokenSignsTheSharedSessionOut()
    {
        DemoServer server;
        QVERIFY(server.start(fastServer));
        Stack stack(server.configuration());
        auto login = stack.login();
        QVERIFY(signIn(stack, *login, QStringLiteral("13800000001"), demoPassword));

        User::shared().setToken(QStringLiteral("no-longer-valid"));
        qint64 code = 0;
        // The success handler sets 1 so the wait ends either way; only the failure path can give
        // the expected 9.
        stack.client.requestJSON(
            QStringLiteral("/notes/notesStandardPlace"), HttpMethod::Post,
            {{QStringLiteral("db"), Configuration::database}},
            [&](const AppResponse&) { code = 1; },
            [&](qint64 failure, const QString&) { code = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(code != 0, 20000);
        QCOMPARE(code, qint64(9));

        QCOMPARE(User::shared().islogin(), QStringLiteral("false"));
        // The screens stay until the next start, when both sessions load the sign-out.
        QVERIFY(stack.appState->isSignedIn());
        QCOMPARE(stack.session.reload()->islogin(), QStringLiteral("false"));
    }

    // zhaolei has no bound phone, so sign-in is refused with a message and the login view model
    // asks to go to the bind screen.
    void unboundAccountBindsAPhoneAndSignsIn()
    {
        DemoServer server;
        QVERIFY(server.start(fastServer));
        Stack stack(server.configuration());
        auto login = stack.login();
        QVERIFY(!signIn(stack, *login, QStringLiteral("zhaolei"), demoPassword));
        QCOMPARE(login->alertMessage(), QStringLiteral("此账号未绑定手机号，请绑定手机号"));
        login->dismissAlert();
        QVERIFY(login->shouldNavigatemobile());

        // The bind screen receives the account and password the login screen already holds, so the
        // user does not type them again.
        BindPhoneViewModel bind(*stack.appState, stack.account, login->phoneNumber(),
                                login->password());
        const QString number = QStringLiteral("13900000003");
        bind.setPhoneNumber(number);
        bind.sendCode();
        QTRY_VERIFY_WITH_TIMEOUT(bind.showAlert(), 20000);
        QCOMPARE(bind.alertMessage(), QStringLiteral("发送验证码成功！"));
        QCOMPARE(bind.countdown(), 30);
        bind.dismissAlert();

        // lastSmsCode reads the code the demo server recorded for the number in place of a real
        // SMS.
        bind.setVerificationCode(server.lastSmsCode(number));
        bind.bind();
        QTRY_VERIFY_WITH_TIMEOUT(bind.showAlert(), 20000);
        QVERIFY2(bind.shouldNavigate(), qPrintable(bind.alertMessage()));
        QCOMPARE(User::shared().mobile(), number);
        bind.dismissAlert();
        // The fresh sign-in below goes by the newly bound number, not the account name.
        QVERIFY(bind.shouldlogin());

        auto fresh = stack.login();
        QVERIFY2(signIn(stack, *fresh, number, demoPassword), qPrintable(fresh->alertMessage()));
    }

    // 13800000004 has passwords that differ between the two systems; login hands its ispassword
    // flag to the change screen, which then works as a reset by mobile.
    void differingPasswordsAreResetAndSignIn()
    {
        DemoServer server;
        QVERIFY(server.start(fastServer));
        Stack stack(server.configuration());
        auto login = stack.login();
        QVERIFY(!signIn(stack, *login, QStringLiteral("13800000004"), demoPassword));
        QCOMPARE(login->alertMessage(), QStringLiteral("Notes与APP密码不一致，请前往修改密码"));
        login->dismissAlert();
        QVERIFY(login->shouldNavigatepassword());

        ChangePasswordViewModel reset(*stack.appState, stack.account, login->ispassword());
        reset.appeared();
        reset.setMobile(QStringLiteral("13800000004"));
        reset.sendCode();
        QTRY_VERIFY_WITH_TIMEOUT(reset.showAlert(), 20000);
        QCOMPARE(reset.alertMessage(), QStringLiteral("发送验证码成功！"));
        reset.dismissAlert();

        // A non-ASCII password, carried through change and the following sign-in.
        const QString newPassword = QStringLiteral("安全生产第一");
        reset.setVerificationCode(server.lastSmsCode(QStringLiteral("13800000004")));
        reset.setNewpassword(newPassword);
        reset.setCenterpassword(newPassword);
        reset.change();
        QTRY_VERIFY_WITH_TIMEOUT(reset.showAlert(), 20000);
        QVERIFY2(reset.shouldNavigate(), qPrintable(reset.alertMessage()));
        reset.dismissAlert();
        // The reset leaves the app state signed out, so the fresh sign-in below must succeed on
        // its own.
        QCOMPARE(stack.appState->islogin(), QStringLiteral("false"));

        auto fresh = stack.login();
        QVERIFY2(signIn(stack, *fresh, QStringLiteral("13800000004"), newPassword),
                 qPrintable(fresh->alertMessage()));
    }

    void signedInUserChangesThePassword()
    {
        DemoServer server;
        QVERIFY(server.start(fastServer));
        Stack stack(server.configuration());
        auto login = stack.login();
        QVERIFY(signIn(stack, *login, QStringLiteral("wangfang"), demoPassword));

        // false opens the screen in change mode for a signed-in user; appeared() fills the mobile
        // from the session.
        ChangePasswordViewModel change(*stack.appState, stack.account, false);
        change.appeared();
        QCOMPARE(change.mobile(), QStringLiteral("13800000002"));
        // The code goes to the session's number, named by the request's common parameters.
        change.sendCode();
        QTRY_VERIFY_WITH_TIMEOUT(change.showAlert(), 20000);
        QCOMPARE(change.alertMessage(), QStringLiteral("发送验证码成功！"));
        change.dismissAlert();

        change.setVerificationCode(server.lastSmsCode(QStringLiteral("13800000002")));
        change.setNewpassword(QStringLiteral("changed-42"));
        change.setCenterpassword(QStringLiteral("changed-42"));
        change.change();
        QTRY_VERIFY_WITH_TIMEOUT(change.showAlert(), 20000);
        QVERIFY2(change.shouldNavigate(), qPrintable(change.alertMessage()));
        change.dismissAlert();
        QVERIFY(!stack.appState->isSignedIn());

        // Two separate view models: the first ends with an alert shown, which would make a reused
        // one return at once.
        auto again = stack.login();
        QVERIFY(!signIn(stack, *again, QStringLiteral("wangfang"), demoPassword));
        auto fresh = stack.login();
        QVERIFY(signIn(stack, *fresh, QStringLiteral("wangfang"), QStringLiteral("changed-42")));
    }

    // The installed build is 1, so only a release number above it should prompt.
    void raisedReleaseShowsTheUpdatePrompt_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("prompt");
        QTest::newRow("same build") << "1" << false;
        QTest::newRow("newer build") << "2" << true;
    }
    void raisedReleaseShowsTheUpdatePrompt()
    {
        QFETCH(QString, release);
        QFETCH(bool, prompt);
        DemoServer server;
        QVERIFY(
            server.start(fastServer + QStringList{QStringLiteral("--version-number"), release}));
        Stack stack(server.configuration());
        ContentViewModel tabs(stack.versionChecker);
        tabs.appeared();
        // Waits until the checker has the server's release, so the showAlert read below is not a
        // read of the state before the reply.
        QTRY_VERIFY_WITH_TIMEOUT(stack.versionChecker.latestVersion().v_number
                                     == std::optional<qint64>(release.toLongLong()),
                                 20000);
        QCOMPARE(stack.versionChecker.showAlert(), prompt);
        if (prompt) {
            QVERIFY(!stack.versionChecker.alertMessage().isEmpty());
            QVERIFY(stack.versionChecker.updateURL().isValid());
        }
    }
};

// No GUI application is needed, since no image provider or texture is used here.
QTEST_GUILESS_MAIN(TestScreensEndToEnd)
#include "tst_screens_e2e.moc"
