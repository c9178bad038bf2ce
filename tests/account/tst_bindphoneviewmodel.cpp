/*
 * Drives the phone-binding screen's view model and its countdown against a test rig that answers
 * each request path with a canned reply. The tests check which form fields each request sends and
 * which alerts follow. They check how the shared session and its reloaded copy change, and when
 * the screen asks for a fresh sign-in. Countdown ticks are fired by hand instead of waited for.
 * Replies come through the event loop, so the tests wait for them with QTRY macros.
 */
#include "account/bindphoneviewmodel.h"
#include "account/countdown.h"
#include "screenrig.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace veltrane;

namespace {

const QString sendCodePath = QStringLiteral("/notes/verifyRegistCode");
const QString bindPath = QStringLiteral("/notes/NotesTellNo");

// Emits the timer's timeout signal directly: the tick runs at once, and the timer's own active
// state and schedule are left as they were.
void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

class TestBindPhoneViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Traces a full countdown: start sets 30, each tick subtracts one, and the title returns to
    // its idle text at 0.
    void countdownRunsThirtySteps()
    {
        Countdown countdown;
        QCOMPARE(countdown.buttonTitle(), QStringLiteral("获取验证码"));
        QVERIFY(!countdown.timer());

        countdown.start();
        QCOMPARE(countdown.value(), 30);
        QCOMPARE(countdown.buttonTitle(), QStringLiteral("30秒后重试"));
        QTimer* timer = countdown.timer();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QVERIFY(!timer->isSingleShot());
        QVERIFY(timer->isActive());

        // One tick: 30 becomes 29.
        fire(timer);
        QCOMPARE(countdown.buttonTitle(), QStringLiteral("29秒后重试"));
        // Steps 2 to 29 are 28 more ticks, 29 in all, leaving 1.
        for (int step = 2; step < 30; ++step)
            fire(timer);
        QCOMPARE(countdown.buttonTitle(), QStringLiteral("1秒后重试"));
        // The thirtieth tick reaches 0, yet the timer is still held until the next tick.
        fire(timer);
        QCOMPARE(countdown.value(), 0);
        QCOMPARE(countdown.buttonTitle(), QStringLiteral("获取验证码"));
        QVERIFY(countdown.timer());

        // The firing after that stops the timer.
        fire(timer);
        QCOMPARE(countdown.value(), 0);
        QVERIFY(!countdown.timer());
        QVERIFY(!timer->isActive());
    }

    // Restarting in mid-count must drop the old timer, not leave two ticking.
    void restartKeepsOneTimer()
    {
        Countdown countdown;
        countdown.start();
        QPointer<QTimer> first = countdown.timer();
        // Ten ticks from 30 leave 20.
        for (int step = 0; step < 10; ++step)
            fire(first);
        QCOMPARE(countdown.value(), 20);

        countdown.start();
        QCOMPARE(countdown.value(), 30);
        // QPointer turns null once the first timer is deleted, which shows start() disposed of it.
        QVERIFY(first.isNull());
        QVERIFY(countdown.timer());
        QVERIFY(countdown.timer()->isActive());
        // One tick now gives 29, so only the new timer counts.
        fire(countdown.timer());
        QCOMPARE(countdown.value(), 29);
    }

    // The accepted form is exactly eleven digits starting with 1. Blanks are not trimmed, and
    // empty text is rejected.
    void sendCodeChecksTheNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("eleven digits from 1") << "13900000003" << true;
        QTest::newRow("ten digits") << "1390000000" << false;
        QTest::newRow("twelve digits") << "139000000031" << false;
        QTest::newRow("eleven digits from 2") << "23900000003" << false;
        QTest::newRow("leading blank") << " 13900000003" << false;
        QTest::newRow("trailing blank") << "13900000003 " << false;
        QTest::newRow("empty") << "" << false;
    }
    void sendCodeChecksTheNumber()
    {
        QFETCH(QString, number);
        QFETCH(bool, accepted);

        ScreenRig rig;
        BindPhoneViewModel bind(*rig.appState, rig.account, QString(), QString());
        bind.setPhoneNumber(number);
        bind.sendCode();
        // A rejected number fails locally: alert shown, loading never set, and no request.
        if (!accepted) {
            QVERIFY(bind.showAlert());
            QCOMPARE(bind.alertMessage(), QStringLiteral("请输入正确的手机号"));
            QVERIFY(!bind.isLoading());
            // Gives any request that was wrongly sent time to reach the rig before the count is
            // checked.
            QTest::qWait(50);
            QCOMPARE(rig.requestCount(), 0);
            return;
        }
        // Loading is set synchronously; the reply comes later, hence QTRY below.
        QVERIFY(bind.isLoading());
        QTRY_VERIFY(bind.showAlert());
        QCOMPARE(rig.lastPath(), sendCodePath);
        QCOMPARE(rig.lastForm().value(QStringLiteral("mobile")), number);
        QCOMPARE(bind.alertMessage(), QStringLiteral("发送验证码成功！"));
        QVERIFY(!bind.isLoading());
        QCOMPARE(bind.countdown(), 30);
        QCOMPARE(bind.codeButtonTitle(), QStringLiteral("30秒后重试"));

        // Dismissing the code alert leads nowhere.
        bind.dismissAlert();
        QVERIFY(!bind.shouldlogin());
        // A fresh rig's state holds no login value at all, not "false".
        QCOMPARE(rig.appState->islogin(), std::nullopt);
    }

    void sendCodeFailureShowsTheMessage()
    {
        ScreenRig rig;
        // code 0 marks a failed reply; its msg becomes the alert text as is.
        rig.replies[sendCodePath] = R"({"code":0,"msg":"发送过于频繁"})";
        BindPhoneViewModel bind(*rig.appState, rig.account, QString(), QString());
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.sendCode();
        QTRY_VERIFY(bind.showAlert());
        QCOMPARE(bind.alertMessage(), QStringLiteral("发送过于频繁"));
        QVERIFY(!bind.isLoading());
        // A failed send starts no countdown and creates no timer.
        QCOMPARE(bind.countdown(), 0);
        QVERIFY(!bind.countdownState().timer());
    }

    void aSecondCodeRestartsTheCountdown()
    {
        ScreenRig rig;
        BindPhoneViewModel bind(*rig.appState, rig.account, QString(), QString());
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.sendCode();
        QTRY_COMPARE(bind.countdown(), 30);
        QPointer<QTimer> first = bind.countdownState().timer();
        // Two ticks from 30 leave 28.
        fire(first);
        fire(first);
        QCOMPARE(bind.codeButtonTitle(), QStringLiteral("28秒后重试"));
        bind.dismissAlert();

        // A second send after the alert is closed is allowed even while the countdown runs.
        bind.sendCode();
        QTRY_COMPARE(bind.countdown(), 30);
        QCOMPARE(rig.requestCount(), 2);
        // The first countdown's timer is gone; one timer drives the new countdown.
        QVERIFY(first.isNull());
        QVERIFY(bind.countdownState().timer()->isActive());
    }

    // Binding without a code is refused locally, with no request and no loading state.
    void bindNeedsACode()
    {
        ScreenRig rig;
        BindPhoneViewModel bind(*rig.appState, rig.account, QStringLiteral("zhaolei"),
                                QStringLiteral("demo1234"));
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.bind();
        QVERIFY(bind.showAlert());
        QCOMPARE(bind.alertMessage(), QStringLiteral("请输入验证码"));
        QVERIFY(!bind.isLoading());
        QTest::qWait(50);
        QCOMPARE(rig.requestCount(), 0);
    }

    // The given name decides the source. When it is empty, both name and password come from the
    // shared session, and an absent stored value becomes empty text. When it is set, the given
    // pair is sent even if the given password is empty.
    void bindSendsTheAccount_data()
    {
        QTest::addColumn<QString>("givenName");
        QTest::addColumn<QString>("givenPassword");
        QTest::addColumn<std::optional<QString>>("sharedName");
        QTest::addColumn<std::optional<QString>>("sharedPassword");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentPassword");
        const auto some = [](const char* text) {
            return std::optional<QString>(QString::fromUtf8(text));
        };
        QTest::newRow("from sign-in") << "zhaolei"
                                      << "demo1234" << some("李明") << some("proof") << "zhaolei"
                                      << "demo1234";
        QTest::newRow("from settings") << ""
                                       << "" << some("李明") << some("proof") << "李明"
                                       << "proof";
        QTest::newRow("from settings, nothing stored")
            << ""
            << "" << std::optional<QString>() << std::optional<QString>() << ""
            << "";
        QTest::newRow("name given, password empty")
            << "zhaolei"
            << "" << some("李明") << some("proof") << "zhaolei"
            << "";
    }
    void bindSendsTheAccount()
    {
        QFETCH(QString, givenName);
        QFETCH(QString, givenPassword);
        QFETCH(std::optional<QString>, sharedName);
        QFETCH(std::optional<QString>, sharedPassword);
        QFETCH(QString, sentName);
        QFETCH(QString, sentPassword);

        ScreenRig rig;
        // Seeds the shared session the settings path falls back on.
        User::shared().setUsername(sharedName);
        User::shared().setPassword(sharedPassword);
        rig.replies[bindPath] = R"({"code":1,"msg":"绑定成功"})";
        BindPhoneViewModel bind(*rig.appState, rig.account, givenName, givenPassword);
        // Only the send-code step checks the number: binding sends it as typed.
        bind.setPhoneNumber(QStringLiteral("139 0000"));
        bind.setVerificationCode(QStringLiteral("123456"));
        bind.bind();
        QVERIFY(bind.isLoading());
        QTRY_VERIFY(bind.showAlert());

        QCOMPARE(rig.lastPath(), bindPath);
        const QHash<QString, QString> form = rig.lastForm();
        QCOMPARE(form.value(QStringLiteral("code")), QStringLiteral("123456"));
        QCOMPARE(form.value(QStringLiteral("username")), sentName);
        QCOMPARE(form.value(QStringLiteral("password")), sentPassword);
        // The number goes out exactly as typed, blank included.
        QCOMPARE(form.value(QStringLiteral("mobile")), QStringLiteral("139 0000"));
        QCOMPARE(bind.username(), sentName);
        QVERIFY(!bind.isLoading());
        QVERIFY(bind.shouldNavigate());
        QCOMPARE(bind.alertMessage(), QStringLiteral("绑定成功"));
        // A successful bind writes the number to the shared session and to the saved session, as
        // the reload shows.
        QCOMPARE(User::shared().mobile(), QStringLiteral("139 0000"));
        QCOMPARE(rig.session.reload()->mobile(), QStringLiteral("139 0000"));
    }

    void theBoundNumberIsKeptWhenTheScreenIsGone()
    {
        ScreenRig rig;
        User::shared().setMobile(QStringLiteral("13800000001"));
        rig.replies[bindPath] = R"({"code":1,"msg":"绑定成功"})";
        auto bind = std::make_unique<BindPhoneViewModel>(
            *rig.appState, rig.account, QStringLiteral("zhaolei"), QStringLiteral("demo1234"));
        bind->setPhoneNumber(QStringLiteral("13900000003"));
        bind->setVerificationCode(QStringLiteral("123456"));
        bind->bind();
        // Destroying the view model before the reply must not lose the binding: the reply's
        // handler still updates both copies.
        bind.reset(); // the user left before the reply
        QTRY_COMPARE(User::shared().mobile(), QStringLiteral("13900000003"));
        QCOMPARE(rig.session.reload()->mobile(), QStringLiteral("13900000003"));
    }

    void bindFailureShowsTheMessage()
    {
        ScreenRig rig;
        User::shared().setMobile(QStringLiteral("13800000001"));
        // A rejected code leaves the earlier number in the session and does not navigate.
        rig.replies[bindPath] = R"({"code":0,"msg":"验证码错误"})";
        BindPhoneViewModel bind(*rig.appState, rig.account, QStringLiteral("zhaolei"),
                                QStringLiteral("demo1234"));
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.setVerificationCode(QStringLiteral("000000"));
        bind.bind();
        QTRY_VERIFY(bind.showAlert());
        QCOMPARE(bind.alertMessage(), QStringLiteral("验证码错误"));
        QVERIFY(!bind.isLoading());
        QVERIFY(!bind.shouldNavigate());
        QCOMPARE(User::shared().mobile(), QStringLiteral("13800000001"));
        bind.dismissAlert();
        // Dismissing a failure alert does not lead to sign-in.
        QVERIFY(!bind.shouldlogin());
    }

    // Only an existing "true" login is treated as coming from settings. No value or "false" means
    // the user arrived from sign-in and must sign in afresh.
    void afterBindingTheUserSignsInAgain_data()
    {
        QTest::addColumn<std::optional<QString>>("islogin");
        QTest::addColumn<bool>("freshLogin");
        QTest::newRow("signed in, from settings") << std::optional<QString>("true") << false;
        QTest::newRow("from the sign-in screen") << std::optional<QString>() << true;
        QTest::newRow("signed out") << std::optional<QString>("false") << true;
    }
    void afterBindingTheUserSignsInAgain()
    {
        QFETCH(std::optional<QString>, islogin);
        QFETCH(bool, freshLogin);

        ScreenRig rig;
        rig.appState->setIslogin(islogin);
        // Guest mode is set so the settings path visibly clears it.
        rig.appState->setIsGuest(QStringLiteral("true"));
        BindPhoneViewModel bind(*rig.appState, rig.account, QStringLiteral("zhaolei"),
                                QStringLiteral("demo1234"));
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.setVerificationCode(QStringLiteral("123456"));
        bind.bind();
        QTRY_VERIFY(bind.shouldNavigate());

        QStringList order;
        // Records the order of flag changes: login is cleared before guest mode.
        connect(rig.appState.get(), &User::isloginChanged, this, [&] { order << "islogin"; });
        connect(rig.appState.get(), &User::isGuestChanged, this, [&] { order << "isGuest"; });
        QSignalSpy signInAgain(&bind, &BindPhoneViewModel::signInAgain);
        // An edit after the binding does not change which number was bound.
        bind.setPhoneNumber(QStringLiteral("13900000004"));
        bind.dismissAlert();
        QVERIFY(!bind.showAlert());
        QCOMPARE(bind.shouldlogin(), freshLogin);
        // A fresh sign-in leaves the flags untouched and signals once with the bound number. A
        // settings user is signed out, and the saved session shows both flags as "false".
        if (freshLogin) {
            QVERIFY(order.isEmpty());
            QCOMPARE(rig.appState->islogin(), islogin);
            QCOMPARE(signInAgain.size(), 1);
            QCOMPARE(signInAgain.first().first().toString(), QStringLiteral("13900000003"));
        } else {
            QVERIFY(signInAgain.isEmpty());
            QCOMPARE(order, (QStringList{"islogin", "isGuest"}));
            const auto restarted = rig.session.reload();
            QCOMPARE(restarted->islogin(), QStringLiteral("false"));
            QCOMPARE(restarted->isGuest(), QStringLiteral("false"));
        }
    }

    // Whichever request runs, neither button sends another until it is answered.
    void tapsWhileARequestRunsSendNothing_data()
    {
        QTest::addColumn<bool>("codeFirst");
        QTest::newRow("code request") << true;
        QTest::newRow("binding") << false;
    }
    void tapsWhileARequestRunsSendNothing()
    {
        QFETCH(bool, codeFirst);

        ScreenRig rig;
        BindPhoneViewModel bind(*rig.appState, rig.account, QStringLiteral("zhaolei"),
                                QStringLiteral("demo1234"));
        bind.setPhoneNumber(QStringLiteral("13900000003"));
        bind.setVerificationCode(QStringLiteral("123456"));
        codeFirst ? bind.sendCode() : bind.bind();
        QVERIFY(bind.isLoading());
        // sendingCode is set only while the code request runs, not during a bind.
        QCOMPARE(bind.sendingCode(), codeFirst);
        // Both taps land while the first request is pending and must be ignored; the last path
        // still names the first request.
        bind.sendCode();
        bind.bind();
        QTRY_VERIFY(bind.showAlert());
        QVERIFY(!bind.isLoading());
        QVERIFY(!bind.sendingCode());
        QCOMPARE(rig.lastPath(), codeFirst ? sendCodePath : bindPath);

        bind.dismissAlert();
        // After the reply and dismissal the buttons work again, so this send makes the second
        // request in total.
        bind.sendCode();
        QTRY_COMPARE(rig.lastPath(), sendCodePath);
        QTRY_VERIFY(!bind.isLoading());
        QCOMPARE(rig.requestCount(), 2);
    }
};

// Runs without a GUI application object; the core event loop still delivers timers and replies.
QTEST_GUILESS_MAIN(TestBindPhoneViewModel)
#include "tst_bindphoneviewmodel.moc"
