/*
 * Tests the persisted User session. Each test starts from a fresh TestSession, whose reload()
 * returns a new User over the same backing store, so reading through a second reload shows what a
 * restart would see. Ordinary fields must reach the settings file, while token and password must
 * stay out of it and still read back like any other field. The tests also check several rules:
 * clearing a value removes its key, only the islogin and isGuest setters notify, and the flags
 * count as on only for the exact text "true". They also cover how the static shared() instance and
 * the static helpers act on an interface session together with the shared one.
 */
#include "testsession.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using veltrane::User;

class TestUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesSurviveRecreation()
    {
        TestSession session;
        {
            // The inner scope ends this User before the second reload, so the compared values can
            // only come from what reached the store.
            auto user = session.reload();
            for (User::Field field : User::allFields())
                user->setValue(field, User::key(field) + QStringLiteral("-值"));
        }
        auto restarted = session.reload();
        for (User::Field field : User::allFields())
            QCOMPARE(restarted->value(field), User::key(field) + QStringLiteral("-值"));
    }

    void absentValueRemovesKey()
    {
        TestSession session;
        auto user = session.reload();
        user->setDept(QStringLiteral("安全部"));
        // store() exposes the raw backing store, so this sees the value under the key name "dept"
        // and not through User.
        QCOMPARE(session.store()->value(QStringLiteral("dept")), QStringLiteral("安全部"));
        // Setting nullopt must delete the key rather than store an empty text: the raw store
        // answers nullopt, and so does a fresh reload.
        user->setDept(std::nullopt);
        QCOMPARE(session.store()->value(QStringLiteral("dept")), std::nullopt);
        QCOMPARE(session.reload()->dept(), std::nullopt);
    }

    void secretsNeverReachTheSettingsFile()
    {
        TestSession session;
        auto user = session.reload();
        user->setToken(QStringLiteral("tok-SECRET-123"));
        user->setPassword(QStringLiteral("pw-SECRET-456"));
        user->setMobile(QStringLiteral("13800000001"));

        // The settings file is read as raw bytes, so a secret written there would be found even if
        // User hid it when reading back.
        QFile file(session.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        // The mobile number is a control: finding it proves the file was written, so the absence
        // checks below cannot pass on an empty file.
        QVERIFY(contents.contains("13800000001"));
        QVERIFY(!contents.contains("SECRET"));
        // Neither the secret values nor the key names "token" and "password" may appear anywhere
        // in the file.
        QVERIFY(!contents.contains("token"));
        QVERIFY(!contents.contains("password"));
        // Still readable like any other field, also after a restart of the session object.
        QCOMPARE(session.reload()->token(), QStringLiteral("tok-SECRET-123"));
        // The password is read from the object that wrote it, while the token above is read
        // through a fresh reload, so both in-memory and stored read-back are covered.
        QCOMPARE(user->password(), QStringLiteral("pw-SECRET-456"));
    }

    // Both sessions and the secret store let go of the token; the password and profile stay.
    void forgottenTokenIsGoneEverywhere()
    {
        TestSession session;
        auto appState = session.reload();
        // shared() is a separate object from appState. appState is refreshed with reloadSecrets()
        // after the writes, so both hold the token before it is forgotten.
        User& shared = User::shared();
        shared.setToken(QStringLiteral("tok"));
        shared.setPassword(QStringLiteral("pw"));
        shared.setMobile(QStringLiteral("13800000001"));
        appState->reloadSecrets();
        QCOMPARE(appState->token(), QStringLiteral("tok"));

        // forgetToken is given both objects, and each one's copy is checked below. The secret
        // store is then read directly and through a fresh reload, while password and mobile must
        // survive.
        User::forgetToken(*appState, shared);
        QCOMPARE(shared.token(), std::nullopt);
        QCOMPARE(appState->token(), std::nullopt);
        QCOMPARE(session.secrets()->read(QStringLiteral("token")), std::nullopt);
        const auto restarted = session.reload();
        QCOMPARE(restarted->token(), std::nullopt);
        QCOMPARE(restarted->password(), QStringLiteral("pw"));
        QCOMPARE(restarted->mobile(), QStringLiteral("13800000001"));
    }

    void onlyTheFlagsNotify()
    {
        TestSession session;
        auto user = session.reload();
        // The spies count only from here on: the username and mobile setters must emit nothing,
        // and each flag setter must emit exactly one signal of its own.
        QSignalSpy login(user.get(), &User::isloginChanged);
        QSignalSpy guest(user.get(), &User::isGuestChanged);
        user->setUsername(QStringLiteral("张三"));
        user->setMobile(QStringLiteral("13800000001"));
        QCOMPARE(login.count(), 0);
        user->setIslogin(QStringLiteral("true"));
        user->setIsGuest(QStringLiteral("false"));
        QCOMPARE(login.count(), 1);
        QCOMPARE(guest.count(), 1);
    }

    // Only the exact lower-case text "true" turns a flag on. Other letter cases, leading blanks,
    // "false" and an absent value all read as off.
    void flagsAreOnOnlyForExactTrue_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << true;
        QTest::newRow("True") << std::optional<QString>(QStringLiteral("True")) << false;
        QTest::newRow("TRUE") << std::optional<QString>(QStringLiteral("TRUE")) << false;
        QTest::newRow("false") << std::optional<QString>(QStringLiteral("false")) << false;
        QTest::newRow("blank-padded") << std::optional<QString>(QStringLiteral(" true")) << false;
        QTest::newRow("absent") << std::optional<QString>() << false;
    }
    void flagsAreOnOnlyForExactTrue()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, on);
        TestSession session;
        auto user = session.reload();
        // The same text feeds both flags, so each row checks isSignedIn() and isGuestMode()
        // together.
        user->setIslogin(text);
        user->setIsGuest(text);
        QCOMPARE(user->isSignedIn(), on);
        QCOMPARE(user->isGuestMode(), on);
    }

    void sharedIsCreatedOnceAndDoesNotRereadTheStore()
    {
        TestSession session;
        // Each call to shared() returns the same object.
        User& first = User::shared();
        QCOMPARE(&User::shared(), &first);
        auto other = session.reload();
        other->setUsername(QStringLiteral("李四"));
        // A username stored through another User is not picked up by the existing shared instance,
        // though a fresh reload does see it.
        QCOMPARE(first.username(), std::nullopt);
        QCOMPARE(session.reload()->username(), QStringLiteral("李四"));
    }

    // Each row gives the stored state before a restart and the expected result of
    // signOutWithoutToken: nullopt means no sign-out, and otherwise the text for the sign-in
    // account field. In "token lost", islogin is "true" with no token and both names are present,
    // so the username wins. In "no name, a number", the mobile is used. In "nothing to fill in",
    // the empty username comes back as "". Guest and signed-out rows return nullopt.
    void aSignInWithoutATokenIsSignedOutAtStartUp_data()
    {
        using Text = std::optional<QString>;
        QTest::addColumn<Text>("islogin");
        QTest::addColumn<Text>("isGuest");
        QTest::addColumn<Text>("token");
        QTest::addColumn<Text>("username");
        QTest::addColumn<Text>("mobile");
        QTest::addColumn<Text>("account"); // for the sign-in screen; nothing: no sign-out
        const Text none;
        QTest::newRow("token lost") << Text("true") << Text("false") << none << Text("liming")
                                    << Text("13800000001") << Text("liming");
        QTest::newRow("no name, a number")
            << Text("true") << none << none << none << Text("13800000001") << Text("13800000001");
        QTest::newRow("nothing to fill in")
            << Text("true") << none << none << Text("") << none << Text("");
        QTest::newRow("token readable")
            << Text("true") << Text("false") << Text("t0k") << Text("liming") << none << none;
        QTest::newRow("guest") << Text("true") << Text("true") << none << Text("游客模式")
                               << Text("游客") << none;
        QTest::newRow("signed out")
            << Text("false") << Text("false") << none << Text("liming") << none << none;
    }
    void aSignInWithoutATokenIsSignedOutAtStartUp()
    {
        using Text = std::optional<QString>;
        QFETCH(Text, islogin);
        QFETCH(Text, isGuest);
        QFETCH(Text, token);
        QFETCH(Text, username);
        QFETCH(Text, mobile);
        QFETCH(Text, account);

        TestSession session;
        {
            // The values are written through a User that is gone before appState loads, so the
            // helper works only from what reached the store and the secret store.
            auto before = session.reload();
            before->setIslogin(islogin);
            before->setIsGuest(isGuest);
            before->setToken(token);
            before->setUsername(username);
            before->setMobile(mobile);
        }
        auto appState = session.reload();
        // The helper is applied to both the interface session and the shared one, and its result
        // must equal the row's account value exactly.
        QCOMPARE(User::signOutWithoutToken(*appState, User::shared()), account);

        const auto restarted = session.reload();
        // After a sign-out, both flags are stored as "false" and both live objects read as signed
        // out. Otherwise the flags stay exactly as written, absent ones included.
        if (account) {
            QVERIFY(!appState->isSignedIn());
            QVERIFY(!User::shared().isSignedIn());
            QCOMPARE(restarted->islogin(), QStringLiteral("false"));
            QCOMPARE(restarted->isGuest(), QStringLiteral("false"));
            // Only the flags change: the profile stays, as at any sign-out.
            QCOMPARE(restarted->username(), username);
        } else {
            QCOMPARE(restarted->islogin(), islogin);
            QCOMPARE(restarted->isGuest(), isGuest);
        }
    }
};

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
