/*
 * Tests LoginViewModel: empty entries rejected by toast, a successful sign-in that sets the
 * session flag, and refusals whose message can raise pending navigation flags. Dismissing the
 * alert turns those pending flags into presentation flags for the phone-binding or password
 * screen. Guest entry, opening the company web site, the version check on each appearance, focus
 * tracking and dropping taps while a sign-in runs are also covered. A fresh ScreenRig per test
 * supplies replies by path and records each request's path and form. The tests pair a phone number
 * with /notes/MobileLogin and other accounts with /notes/NotesLogin.
 */
#include "account/loginviewmodel.h"
#include "screenrig.h"
#include "shell/settingsviewmodel.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// A refusal message that contains either whole phrase anywhere raises a pending flag; the row
// "phrase cut short" shows that a prefix of the phrase does not.
const QString phoneNotBound = QStringLiteral("此账号未绑定手机号，请绑定手机号");
const QString passwordsDiffer = QStringLiteral("Notes与APP密码不一致，请前往修改密码");

// Builds a compact JSON reply with code 0 and the given msg, the shape these tests use for a
// refused request.
QByteArray refusal(const QString& message)
{
    return QJsonDocument(QJsonObject{{"code", 0}, {"msg", message}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestLoginViewModel : public QObject
{
    Q_OBJECT

    static std::unique_ptr<LoginViewModel>
    screen(ScreenRig& rig, const QString& website = QStringLiteral("http://www.example.com/"))
    {
        // The default website is a valid http address, so only companyWebsite needs to pass
        // another one.
        return std::make_unique<LoginViewModel>(*rig.appState, rig.account, rig.versionChecker,
                                                website);
    }

    // Signs in with the entries given and waits for the outcome to reach the screen.
    static void signInRefused(ScreenRig& rig, LoginViewModel& login, const QString& message)
    {
        // The account is not a phone number, and the refusal is placed under the NotesLogin path.
        rig.replies[QStringLiteral("/notes/NotesLogin")] = refusal(message);
        login.setPhoneNumber(QStringLiteral("zhaolei"));
        login.setPassword(QStringLiteral("demo1234"));
        login.signIn();
        QTRY_COMPARE(login.alertMessage(), message);
        QVERIFY(login.showAlert());
    }

private Q_SLOTS:
    // The account is checked before the password, so with both empty only the account's toast
    // shows. No alert is raised and no request is sent.
    void emptyEntriesAreReportedByToast_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "手机号不能为空";
        QTest::newRow("password empty") << "13800000001"
                                        << ""
                                        << "密码不能为空";
        QTest::newRow("account empty") << ""
                                       << "secret"
                                       << "手机号不能为空";
    }
    void emptyEntriesAreReportedByToast()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, toast);

        ScreenRig rig;
        auto login = screen(rig);
        login->setPhoneNumber(account);
        login->setPassword(password);
        login->signIn();
        QVERIFY(login->toastManager()->isShowing());
        QCOMPARE(login->toastManager()->message(), toast);
        QVERIFY(!login->showAlert());
        QTest::qWait(50);
        QCOMPARE(rig.requestCount(), 0);
    }

    // A single space counts as filled in, and it is sent exactly as entered.
    void blanksCountAsFilledIn()
    {
        ScreenRig rig;
        auto login = screen(rig);
        rig.replies[QStringLiteral("/notes/NotesLogin")] = refusal(QStringLiteral("密码错误"));
        login->setPhoneNumber(QStringLiteral(" "));
        login->setPassword(QStringLiteral(" "));
        login->signIn();
        QTRY_VERIFY(login->showAlert());
        QCOMPARE(rig.lastForm().value(QStringLiteral("mobile")), QStringLiteral(" "));
        QCOMPARE(rig.lastForm().value(QStringLiteral("password")), QStringLiteral(" "));
        QVERIFY(!login->toastManager()->isShowing());
    }

    // The reply carries userinfo; success flips islogin exactly once, stores it, and copies the
    // username into User::shared(). No alert is shown.
    void successSignsTheInterfaceIn()
    {
        ScreenRig rig;
        auto login = screen(rig);
        rig.replies[QStringLiteral("/notes/MobileLogin")] =
            R"({"code":1,"userinfo":{"token":"tok","username":"李明","mobile":"13800000001"}})";
        QSignalSpy routed(rig.appState.get(), &User::isloginChanged);
        login->setPhoneNumber(QStringLiteral("13800000001"));
        login->setPassword(QStringLiteral("demo1234"));
        login->signIn();
        QTRY_COMPARE(routed.count(), 1);

        QCOMPARE(rig.appState->islogin(), QStringLiteral("true"));
        QCOMPARE(rig.session.reload()->islogin(), QStringLiteral("true"));
        QCOMPARE(User::shared().username(), QStringLiteral("李明"));
        QVERIFY(!login->showAlert());
    }

    // bindPhone and changePassword are the pending flags expected while the alert shows. opens
    // names the screen that should be presented after dismissal: "phone", "password" or none.
    void failuresRaiseTheirPendingFlags_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("bindPhone");
        QTest::addColumn<bool>("changePassword");
        QTest::addColumn<QString>("opens");
        QTest::newRow("other refusal") << "密码错误" << false << false << "";
        QTest::newRow("no bound phone") << phoneNotBound << true << false << "phone";
        QTest::newRow("passwords differ") << passwordsDiffer << false << true << "password";
        // Only the binding opens: the password screen on top of it would hide it.
        QTest::newRow("both, inside other text")
            << "错误：" + phoneNotBound + "；" + passwordsDiffer + "。" << true << true << "phone";
        QTest::newRow("phrase cut short") << "此账号未绑定手机号" << false << false << "";
    }
    // While the alert is up, only the pending flags (shouldNavigate, shouldNavigatepass) are
    // raised. dismissAlert moves them to the presentation flags (shouldNavigatemobile,
    // shouldNavigatepassword) and lowers the pending ones.
    void failuresRaiseTheirPendingFlags()
    {
        QFETCH(QString, message);
        QFETCH(bool, bindPhone);
        QFETCH(bool, changePassword);
        QFETCH(QString, opens);

        ScreenRig rig;
        auto login = screen(rig);
        signInRefused(rig, *login, message);
        QCOMPARE(login->alertMessage(), message);
        QCOMPARE(login->shouldNavigate(), bindPhone);
        QCOMPARE(login->shouldNavigatepass(), changePassword);
        QVERIFY(!login->shouldNavigatemobile());
        QVERIFY(!login->shouldNavigatepassword());
        // A refusal never marks the session signed in.
        QCOMPARE(rig.appState->islogin(), std::nullopt);

        login->dismissAlert();
        QVERIFY(!login->showAlert());
        QCOMPARE(login->shouldNavigatemobile(), opens == QLatin1String("phone"));
        QCOMPARE(login->shouldNavigatepassword(), opens == QLatin1String("password"));
        QVERIFY(!login->shouldNavigate());
        QVERIFY(!login->shouldNavigatepass());
        // The entries stay for the next attempt and for the screens opened now.
        QCOMPARE(login->phoneNumber(), QStringLiteral("zhaolei"));
        QCOMPARE(login->password(), QStringLiteral("demo1234"));
    }

    // Each presentation flag is lowered by the screen it opened, and a later refusal raises only
    // the flags its own message calls for.
    void pendingFlagsLeadOnOnce()
    {
        ScreenRig rig;
        auto login = screen(rig);
        signInRefused(rig, *login, phoneNotBound);
        login->dismissAlert();
        QVERIFY(login->shouldNavigatemobile());
        // Coming back from phone binding lowers its presentation flag.
        login->setShouldNavigatemobile(false);

        signInRefused(rig, *login, passwordsDiffer);
        login->dismissAlert();
        QVERIFY(!login->shouldNavigatemobile());
        QVERIFY(login->shouldNavigatepassword());
        login->setShouldNavigatepassword(false);

        // A later ordinary refusal only shows its alert.
        signInRefused(rig, *login, QStringLiteral("用户名或密码错误"));
        login->dismissAlert();
        QVERIFY(!login->shouldNavigatemobile());
        QVERIFY(!login->shouldNavigatepassword());
    }

    // returnToSignIn replaces the account with the given number and clears the password.
    void returningToSignInFillsTheAccountOnly()
    {
        ScreenRig rig;
        auto login = screen(rig);
        login->setPhoneNumber(QStringLiteral("zhaolei"));
        login->setPassword(QStringLiteral("old-password"));
        login->returnToSignIn(QStringLiteral("13800000001"));
        QCOMPARE(login->phoneNumber(), QStringLiteral("13800000001"));
        QCOMPARE(login->password(), QString());
    }

    // The shared session starts with a token and a department, so the test can check which of them
    // guest entry clears and which it keeps.
    void guestEntryWritesBothSessions()
    {
        ScreenRig rig;
        User& shared = User::shared();
        shared.setToken(QStringLiteral("old-token"));
        shared.setDept(QStringLiteral("采矿车间"));
        auto login = screen(rig);

        QStringList order;
        connect(rig.appState.get(), &User::isloginChanged, this, [&] {
            order << "islogin";
            // The shared session is written after the two flags.
            QCOMPARE(shared.username(), std::nullopt);
        });
        connect(rig.appState.get(), &User::isGuestChanged, this, [&] { order << "isGuest"; });
        login->enterAsGuest();
        // No request is made; guest entry only writes local state.
        QCOMPARE(order, (QStringList{"islogin", "isGuest"}));
        QCOMPARE(rig.requestCount(), 0);

        // A reload from the store shows what a restart would see: a guest username and mobile
        // marker, empty ou1 and ou2, no token, and the department kept.
        const auto restarted = rig.session.reload();
        QCOMPARE(restarted->islogin(), QStringLiteral("true"));
        QCOMPARE(restarted->isGuest(), QStringLiteral("true"));
        QCOMPARE(restarted->username(), QStringLiteral("游客模式"));
        QCOMPARE(restarted->ou1(), QString(""));
        QCOMPARE(restarted->ou2(), QString(""));
        QCOMPARE(restarted->mobile(), QStringLiteral("游客"));
        // A guest holds no account's token.
        QCOMPARE(shared.token(), std::nullopt);
        QCOMPARE(restarted->token(), std::nullopt);
        QCOMPARE(restarted->dept(), QStringLiteral("采矿车间"));
    }

    // Whatever account was signed in before, a guest's requests carry "游客" and no token.
    void guestRequestsSpeakForNoAccount_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<bool>("restart");
        QTest::newRow("after sign-out") << true << false;
        QTest::newRow("after sign-out and a restart") << true << true;
        // An expired session: the flag fell, the token stayed behind.
        QTest::newRow("token left from before") << false << true;
    }
    // Each row leaves a different trace of the earlier account: signed out, signed out and then
    // relaunched, or just the flag lowered with the token left in place.
    void guestRequestsSpeakForNoAccount()
    {
        QFETCH(bool, signOut);
        QFETCH(bool, restart);
        ScreenRig rig;
        rig.replies[QStringLiteral("/notes/MobileLogin")] =
            R"({"code":1,"userinfo":{"token":"tok-1","username":"李明","mobile":"13800000001"}})";
        {
            auto login = screen(rig);
            login->setPhoneNumber(QStringLiteral("13800000001"));
            login->setPassword(QStringLiteral("demo1234"));
            login->signIn();
            // Waiting on isSignedIn ensures the account's token has been stored before it is
            // signed out.
            QTRY_VERIFY(rig.appState->isSignedIn());
            if (signOut)
                SettingsViewModel(*rig.appState, rig.bundle).signOut();
            else
                User::shared().setIslogin(QStringLiteral("false"));
        }
        // resetShared plus reload stands for a relaunch, so the shared User and the app state are
        // rebuilt from the store.
        if (restart) {
            User::resetShared();
            rig.appState = rig.session.reload();
        }

        screen(rig)->enterAsGuest();
        bool answered = false;
        // Any request will do; it is answered either way, and the checks read only the form it
        // sent.
        rig.client.request(
            QStringLiteral("/notes/QueryVersion2"), HttpMethod::Post, {},
            [&](const AppResponse&) { answered = true; },
            [&](qint64, const QString&) { answered = true; });
        QTRY_VERIFY(answered);
        const QHash<QString, QString> sent = rig.lastForm();
        QCOMPARE(sent.value(QStringLiteral("mobile")), QStringLiteral("游客"));
        QVERIFY(!sent.contains(QStringLiteral("token")));
        // Guest entry also removed the token from the secret store, so a later reload cannot bring
        // it back.
        QCOMPARE(rig.session.secrets()->read(QStringLiteral("token")), std::nullopt);
    }

    // Only the http row opens; empty text, plain words and a mailto address leave the web view
    // closed and the URL empty.
    void companyWebsite_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("opens");
        QTest::newRow("web site") << "http://www.example.com/" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("words") << "company site" << false;
        QTest::newRow("not a web address") << "mailto:info@example.com" << false;
    }
    void companyWebsite()
    {
        QFETCH(QString, configured);
        QFETCH(bool, opens);
        ScreenRig rig;
        auto login = screen(rig, configured);
        login->openCompanyWebsite();
        QCOMPARE(login->showWebView(), opens);
        QCOMPARE(login->companyWebsite(), opens ? QUrl(configured) : QUrl());
    }

    // Every appeared() sends its own version query; two calls give two requests, with no
    // deduplication.
    void everyAppearanceChecksTheVersion()
    {
        ScreenRig rig;
        auto login = screen(rig);
        login->appeared();
        login->appeared();
        QTRY_COMPARE(rig.requestCount(), 2);
        QCOMPARE(rig.lastPath(), QStringLiteral("/notes/QueryVersion2"));
    }

    // focusedField is an invalid QVariant when no entry has focus. A loss of focus clears it only
    // if that entry holds the focus at that moment.
    void focusFollowsTheEntries()
    {
        ScreenRig rig;
        auto login = screen(rig);
        QVERIFY(!login->focusedField().isValid());
        login->fieldFocusChanged(LoginViewModel::PhoneNumber, true);
        QCOMPARE(login->focusedField().toInt(), int(LoginViewModel::PhoneNumber));
        login->fieldFocusChanged(LoginViewModel::Password, true);
        // The account entry losing focus after the password entry took it changes nothing.
        login->fieldFocusChanged(LoginViewModel::PhoneNumber, false);
        QCOMPARE(login->focusedField().toInt(), int(LoginViewModel::Password));
        login->fieldFocusChanged(LoginViewModel::Password, false);
        QVERIFY(!login->focusedField().isValid());
    }

    // While a sign-in is pending, repeated taps are dropped, not queued.
    void tapsWhileSigningInSendNothing()
    {
        ScreenRig rig;
        auto login = screen(rig);
        rig.replies[QStringLiteral("/notes/NotesLogin")] = refusal(QStringLiteral("密码错误"));
        login->setPhoneNumber(QStringLiteral("zhaolei"));
        login->setPassword(QStringLiteral("demo1234"));
        login->signIn();
        QVERIFY(login->isLoading());
        login->signIn();
        login->signIn();
        QTRY_VERIFY(login->showAlert());
        QVERIFY(!login->isLoading());

        // Once answered, the button sends again; a resend of the earlier taps would show as more.
        login->dismissAlert();
        login->signIn();
        QTRY_VERIFY(login->showAlert());
        // Two requests: the first tap and the one after dismissal.
        QCOMPARE(rig.requestCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLoginViewModel)
#include "tst_loginviewmodel.moc"
