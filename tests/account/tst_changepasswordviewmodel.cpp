/*
 * Tests ChangePasswordViewModel in both of its modes: reset (constructor flag true), where the
 * user types the number, and change (false), where the shared session supplies the number and
 * token. Each test builds a fresh ScreenRig and drives the model through its setters and its
 * sendCode/change actions. Where a request is expected, it waits with QTRY for the alert and then
 * reads the path and form the rig recorded. The rows pin down the order of the local checks and
 * which endpoint and form keys each mode uses. They also cover how dismissing the success alert
 * signs out and may emit signInAgain, and that a running request makes further taps send nothing.
 */
#include "account/changepasswordviewmodel.h"
#include "screenrig.h"

#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

// The code request uses this path in both modes; the password itself goes to resetPath in reset
// mode and to changePath in change mode, as sendsTheNewPassword_data pairs them.
const QString codePath = QStringLiteral("/notes/verifyRegistReCode");
const QString resetPath = QStringLiteral("/notes/NotesForgetPassword");
const QString changePath = QStringLiteral("/notes/NotesChangePassword");

} // namespace

class TestChangePasswordViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the three entries and the alert expected right after change(); an empty
    // message means every check passed and one request should go out. The rows fix the order of
    // the checks: code, then new password, then repeat, then equality, then length.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");

        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "请输入验证码";
        QTest::newRow("code missing") << ""
                                      << "secret1"
                                      << "secret1"
                                      << "请输入验证码";
        QTest::newRow("new password missing") << "1234"
                                              << ""
                                              << "secret1"
                                              << "请输入新密码";
        QTest::newRow("repeat missing") << "1234"
                                        << "secret1"
                                        << ""
                                        << "请再次输入新密码";
        // Both rules fail here ('abc' is 3 characters and differs from 'abd'), and the mismatch
        // wins, so equality is checked before length.
        QTest::newRow("short and different: mismatch first")
            << "1234"
            << "abc"
            << "abd"
            << "两次输入密码不一致，请重新输入密码";
        QTest::newRow("long and different") << "1234"
                                            << "secret1"
                                            << "secret2"
                                            << "两次输入密码不一致，请重新输入密码";
        // Length is checked only once both entries agree; 'abc' has 3 characters against a minimum
        // of 6.
        QTest::newRow("equal and short") << "1234"
                                         << "abc"
                                         << "abc"
                                         << "请输入新密码且密码长度不能小于6位";
        // Five characters is the boundary just below the minimum; the next row with six passes.
        QTest::newRow("five characters") << "1234"
                                         << "abcde"
                                         << "abcde"
                                         << "请输入新密码且密码长度不能小于6位";
        QTest::newRow("six characters") << "1234"
                                        << "abcdef"
                                        << "abcdef"
                                        << "";
        // Each of these characters is one UTF-16 unit as well as one character, so this row alone
        // cannot tell the two counts apart; the emoji row below can.
        QTest::newRow("six Chinese characters") << "1234"
                                                << "安全生产第一"
                                                << "安全生产第一"
                                                << "";
        QTest::newRow("five Chinese characters") << "1234"
                                                 << "安全生产好"
                                                 << "安全生产好"
                                                 << "请输入新密码且密码长度不能小于6位";
        // Five user-perceived characters, though more than six code units.
        QTest::newRow("emoji and accents") << "1234"
                                           << "🇨🇳👍🏽e\u0301😀a"
                                           << "🇨🇳👍🏽e\u0301😀a"
                                           << "请输入新密码且密码长度不能小于6位";
        // Six spaces pass both the presence check and the length check, so entries are not trimmed
        // before checking.
        QTest::newRow("blanks count") << "1234"
                                      << "      "
                                      << "      "
                                      << "";
        // The two entries are compared case-sensitively, so 'Secret1' and 'secret1' differ.
        QTest::newRow("case matters") << "1234"
                                      << "Secret1"
                                      << "secret1"
                                      << "两次输入密码不一致，请重新输入密码";
    }
    // On the passing path change() raises isLoading at once, while the alert only comes with the
    // rig's answer, hence QTRY_VERIFY. On a failing path the alert is set synchronously and
    // loading never starts.
    void checksInOrder()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);

        ScreenRig rig;
        // Reset mode, so the request counted on the passing path goes to resetPath.
        ChangePasswordViewModel screen(*rig.appState, rig.account, true);
        screen.setVerificationCode(code);
        screen.setNewpassword(password);
        screen.setCenterpassword(repeat);
        screen.change();
        if (message.isEmpty()) {
            QVERIFY(screen.isLoading());
            QTRY_VERIFY(screen.showAlert());
            QCOMPARE(rig.requestCount(), 1);
            return;
        }
        QVERIFY(screen.showAlert());
        QCOMPARE(screen.alertMessage(), message);
        QVERIFY(!screen.isLoading());
        // The short wait gives a request sent asynchronously time to reach the rig before the
        // count is checked as zero.
        QTest::qWait(50);
        QCOMPARE(rig.requestCount(), 0);
    }

    // perceivedLength counts grapheme clusters, not code units: a surrogate pair, a thumb with a
    // skin-tone modifier, e plus a combining acute, and a pair of regional indicators each come
    // out as 1.
    void perceivedLengthCountsGraphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("Chinese") << "密码" << 2;
        QTest::newRow("surrogate pair") << "😀" << 1;
        QTest::newRow("skin tone") << "👍🏽" << 1;
        QTest::newRow("combining accent") << "e\u0301" << 1;
        QTest::newRow("flag") << "🇨🇳" << 1;
    }
    void perceivedLengthCountsGraphemes()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        // QCOMPARE needs both sides to have the same type, hence the cast of the int column to
        // qsizetype.
        QCOMPARE(perceivedLength(text), qsizetype(length));
    }

    // appeared() replaces whatever was typed into the number field. In change mode it fills in the
    // number stored in User::shared(), or an empty string when none is stored. In reset mode it
    // empties the field even when a number is stored.
    void appearanceFillsTheNumber_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("mobile");
        QTest::newRow("reset") << true << std::optional<QString>("13800000001") << "";
        QTest::newRow("change") << false << std::optional<QString>("13800000001") << "13800000001";
        QTest::newRow("change, no number stored") << false << std::optional<QString>() << "";
    }
    void appearanceFillsTheNumber()
    {
        QFETCH(bool, reset);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, mobile);
        ScreenRig rig;
        User::shared().setMobile(stored);
        ChangePasswordViewModel screen(*rig.appState, rig.account, reset);
        QCOMPARE(screen.ispassword(), reset);
        screen.setMobile(QStringLiteral("typed before"));
        screen.appeared();
        QCOMPARE(screen.mobile(), mobile);
    }

    // appeared() has emptied the field, so this request carries an empty mobile even though the
    // shared session holds a number.
    void resetModeAsksForACodeForTheEnteredNumber()
    {
        ScreenRig rig;
        User::shared().setMobile(QStringLiteral("13800000001"));
        User::shared().setToken(QStringLiteral("tok"));
        ChangePasswordViewModel screen(*rig.appState, rig.account, true);
        screen.appeared();
        // Not checked here: an empty number is sent as it is.
        screen.sendCode();
        QVERIFY(screen.isLoading());
        QTRY_VERIFY(screen.showAlert());
        QCOMPARE(rig.lastPath(), codePath);
        // value() also returns an empty string for a missing key, so the contains() check on the
        // next line is what shows the key was sent with an empty value.
        QCOMPARE(rig.lastForm().value(QStringLiteral("mobile")), QString(""));
        QVERIFY(rig.lastForm().contains(QStringLiteral("mobile")));
        QCOMPARE(screen.alertMessage(), QStringLiteral("发送验证码成功！"));
        QVERIFY(!screen.isLoading());
        // A successful code request starts the resend countdown, and the button title shows its 30
        // seconds.
        QCOMPARE(screen.codeButtonTitle(), QStringLiteral("30秒后重试"));

        screen.dismissAlert();
        QVERIFY(!screen.showAlert());
        // Dismissing the code-sent alert leaves the sign-in flag untouched, unlike dismissing a
        // successful password change.
        QCOMPARE(rig.appState->islogin(), std::nullopt);
    }

    // In change mode sendCode ignores the number typed after appeared(): 13900000009 is entered,
    // yet the form carries the session's 13800000001.
    void changeModeAsksForACodeForTheSession()
    {
        ScreenRig rig;
        User::shared().setMobile(QStringLiteral("13800000001"));
        User::shared().setToken(QStringLiteral("tok"));
        ChangePasswordViewModel screen(*rig.appState, rig.account, false);
        screen.appeared();
        screen.setMobile(QStringLiteral("13900000009"));
        screen.sendCode();
        QTRY_VERIFY(screen.showAlert());
        QCOMPARE(rig.lastPath(), codePath);
        // Nothing of the screen's own: the session's number and token identify the account.
        const QHash<QString, QString> form = rig.lastForm();
        QCOMPARE(form.value(QStringLiteral("mobile")), QStringLiteral("13800000001"));
        QCOMPARE(form.value(QStringLiteral("token")), QStringLiteral("tok"));
        // The countdown starts at 30, the value the reset test saw in the button title.
        QCOMPARE(screen.countdown(), 30);
    }

    // A refused code request shows the service's msg verbatim. The countdown stays 0, so the
    // button can be used again at once.
    void codeRequestFailureShowsTheMessage()
    {
        ScreenRig rig;
        rig.replies[codePath] = R"({"code":0,"msg":"该手机号未注册"})";
        ChangePasswordViewModel screen(*rig.appState, rig.account, true);
        screen.setMobile(QStringLiteral("13900000009"));
        screen.sendCode();
        QTRY_VERIFY(screen.showAlert());
        QCOMPARE(screen.alertMessage(), QStringLiteral("该手机号未注册"));
        QVERIFY(!screen.isLoading());
        QCOMPARE(screen.countdown(), 0);
    }

    // Keys the form must contain. The name key is sent only in change mode, and there it is sent
    // even when no username is stored, as an empty value.
    void sendsTheNewPassword_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("reset") << true << std::optional<QString>("李明") << resetPath
                               << QStringList{"code", "mobile", "repassword"};
        QTest::newRow("change") << false << std::optional<QString>("李明") << changePath
                                << QStringList{"code", "mobile", "name", "repassword"};
        QTest::newRow("change, no name stored")
            << false << std::optional<QString>() << changePath
            << QStringList{"code", "mobile", "name", "repassword"};
    }
    void sendsTheNewPassword()
    {
        QFETCH(bool, reset);
        QFETCH(std::optional<QString>, username);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);

        ScreenRig rig;
        User::shared().setUsername(username);
        rig.replies[path] = R"({"code":1,"msg":"ok"})";
        ChangePasswordViewModel screen(*rig.appState, rig.account, reset);
        screen.setMobile(QStringLiteral("13800000004"));
        screen.setVerificationCode(QStringLiteral("654321"));
        screen.setNewpassword(QStringLiteral("安全生产第一"));
        screen.setCenterpassword(QStringLiteral("安全生产第一"));
        screen.change();
        QTRY_VERIFY(screen.showAlert());

        QCOMPARE(rig.lastPath(), path);
        const QHash<QString, QString> form = rig.lastForm();
        for (const QString& key : keys)
            QVERIFY2(form.contains(key), qPrintable(key));
        QCOMPARE(form.value(QStringLiteral("code")), QStringLiteral("654321"));
        QCOMPARE(form.value(QStringLiteral("mobile")), QStringLiteral("13800000004"));
        QCOMPARE(form.value(QStringLiteral("repassword")), QStringLiteral("安全生产第一"));
        // name appears exactly when not in reset mode, and its value falls back to an empty string
        // when User::shared() holds no username.
        QCOMPARE(form.contains(QStringLiteral("name")), !reset);
        QCOMPARE(form.value(QStringLiteral("name")),
                 reset ? QString() : username.value_or(QString()));
        // The repeated entry is only compared locally and is never sent.
        QVERIFY(!form.contains(QStringLiteral("centerpassword")));

        // The service's own message is not shown.
        QCOMPARE(screen.alertMessage(),
                 QStringLiteral("修改密码成功,请等5分钟之后登录，否则引起账号锁定"));
        // shouldNavigate is raised only by a successful change; the failure test below checks it
        // stays false.
        QVERIFY(screen.shouldNavigate());
        QVERIFY(!screen.isLoading());
    }

    // A refused change shows the service's message, leaves navigation off and keeps the entries
    // for another try.
    void changeFailureShowsTheMessage()
    {
        ScreenRig rig;
        rig.replies[resetPath] = R"({"code":0,"msg":"验证码错误"})";
        ChangePasswordViewModel screen(*rig.appState, rig.account, true);
        screen.setVerificationCode(QStringLiteral("000000"));
        screen.setNewpassword(QStringLiteral("secret1"));
        screen.setCenterpassword(QStringLiteral("secret1"));
        screen.change();
        QTRY_VERIFY(screen.showAlert());
        QCOMPARE(screen.alertMessage(), QStringLiteral("验证码错误"));
        QVERIFY(!screen.shouldNavigate());
        QVERIFY(!screen.isLoading());
        QCOMPARE(screen.newpassword(), QStringLiteral("secret1"));
    }

    // The reset row starts with no sign-in flag, as when opened from the sign-in screen; the
    // change row starts signed in with "true".
    void successSignsOutWhereverItWasOpened_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<std::optional<QString>>("islogin");
        QTest::addColumn<bool>("backToSignIn");
        QTest::newRow("reset from the sign-in screen") << true << std::optional<QString>() << true;
        QTest::newRow("change from settings") << false << std::optional<QString>("true") << false;
    }
    void successSignsOutWhereverItWasOpened()
    {
        QFETCH(bool, reset);
        QFETCH(std::optional<QString>, islogin);
        QFETCH(bool, backToSignIn);

        ScreenRig rig;
        rig.appState->setIslogin(islogin);
        ChangePasswordViewModel screen(*rig.appState, rig.account, reset);
        QSignalSpy signInAgain(&screen, &ChangePasswordViewModel::signInAgain);
        screen.setMobile(QStringLiteral("13800000001"));
        screen.setVerificationCode(QStringLiteral("654321"));
        screen.setNewpassword(QStringLiteral("secret1"));
        screen.setCenterpassword(QStringLiteral("secret1"));
        screen.change();
        // The listeners below are connected only after success, so they record just the writes
        // dismissAlert makes.
        QTRY_VERIFY(screen.shouldNavigate());

        QStringList order;
        connect(rig.appState.get(), &User::isloginChanged, this, [&] { order << "islogin"; });
        connect(rig.appState.get(), &User::isGuestChanged, this, [&] { order << "isGuest"; });
        screen.dismissAlert();
        QVERIFY(!screen.showAlert());
        QVERIFY(!screen.shouldNavigate());
        // Dismissing the success alert writes islogin before isGuest.
        QCOMPARE(order, (QStringList{"islogin", "isGuest"}));
        // reload() builds a fresh User from the session store, so these checks prove both "false"
        // values were stored and not only held in memory.
        const auto restarted = rig.session.reload();
        QCOMPARE(restarted->islogin(), QStringLiteral("false"));
        QCOMPARE(restarted->isGuest(), QStringLiteral("false"));
        // Signing out moves a signed-in user to the sign-in screen; a reset started there has
        // to go back to it by itself, or the user stays on the filled form.
        QCOMPARE(signInAgain.size(), backToSignIn ? 1 : 0);
        // The signal carries the number used for the change as its first argument.
        if (backToSignIn)
            QCOMPARE(signInAgain.first().first().toString(), QStringLiteral("13800000001"));
    }

    // Whichever request runs, neither button sends another until it is answered.
    void tapsWhileARequestRunsSendNothing_data()
    {
        QTest::addColumn<bool>("codeFirst");
        QTest::newRow("code request") << true;
        QTest::newRow("password change") << false;
    }
    // While one request is pending, further sendCode and change calls are dropped rather than
    // queued. sendingCode tells which of the two requests is running.
    void tapsWhileARequestRunsSendNothing()
    {
        QFETCH(bool, codeFirst);

        ScreenRig rig;
        ChangePasswordViewModel screen(*rig.appState, rig.account, true);
        screen.setMobile(QStringLiteral("13800000001"));
        screen.setVerificationCode(QStringLiteral("123456"));
        screen.setNewpassword(QStringLiteral("secret99"));
        screen.setCenterpassword(QStringLiteral("secret99"));
        // The entries are valid, so either action gets past the local checks and sends a request.
        codeFirst ? screen.sendCode() : screen.change();
        QVERIFY(screen.isLoading());
        QCOMPARE(screen.sendingCode(), codeFirst);
        screen.sendCode();
        screen.change();
        QTRY_VERIFY(screen.showAlert());
        QVERIFY(!screen.isLoading());
        QVERIFY(!screen.sendingCode());
        // The last path is still the first request's, so neither extra tap reached the rig.
        QCOMPARE(rig.lastPath(), codeFirst ? codePath : resetPath);

        // Once answered, the code button sends again; a resend of the earlier taps would show.
        screen.dismissAlert();
        screen.sendCode();
        QTRY_COMPARE(rig.lastPath(), codePath);
        QTRY_VERIFY(!screen.isLoading());
        // Two requests: the first action and the code request sent after dismissing, with none
        // from the taps made while loading.
        QCOMPARE(rig.requestCount(), 2);
    }
};

// Runs under a QCoreApplication; the event loop still turns during QTRY and qWait, which is when
// the asynchronous answers arrive.
QTEST_GUILESS_MAIN(TestChangePasswordViewModel)
#include "tst_changepasswordviewmodel.moc"
