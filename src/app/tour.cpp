/*
 * Drives the app's QML screens through a fixed script of taps, typed text and emitted signals, and
 * saves a PNG of the window after the steps that matter. Items are looked up by objectName among
 * visible items, and each action waits in a nested event loop so animations and queued work can
 * finish. A failed step logs a warning and clears m_ok but the script goes on, so run returns 1 if
 * any step failed. Partway through it fills in the sessions as a sign-in would, then gives the
 * version checker a build one above the installed one.
 */
#include "app/tour.h"

#include "app/appcontext.h"
#include "service/bundleinfo.h"
#include "shell/version.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace veltrane {

namespace {

// Depth-first, parent before children, so a later match is deeper or comes later among siblings.
// Items inside a hidden item are not visible themselves, so a hidden subtree is walked but adds
// nothing.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found)
{
    if (item->objectName() == objectName && item->isVisible())
        found.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collect(child, objectName, found);
}

} // namespace

Tour::Tour(QQmlApplicationEngine& engine, AppContext& context, const QString& outputDirectory)
    : m_engine(engine)
    , m_context(context)
    , m_output(outputDirectory)
{
}

// Null when nothing has loaded or the first root object is not a window.
QQuickWindow* Tour::window() const
{
    const QList<QObject*> roots = m_engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

QQuickItem* Tour::find(const QString& objectName) const
{
    QQuickWindow* win = window();
    if (!win)
        return nullptr;
    QList<QQuickItem*> found;
    collect(win->contentItem()->parentItem() ? win->contentItem()->parentItem() : win->contentItem(),
            objectName, found);
    // The latest one is the one on top (a screen pushed over another of the same kind).
    return found.isEmpty() ? nullptr : found.last();
}

// Fails when no visible item has the name.
bool Tour::tap(const QString& objectName)
{
    QQuickItem* item = find(objectName);
    if (!item) {
        qWarning("Tour: nothing visible is called %s", qPrintable(objectName));
        m_ok = false;
        return false;
    }
    // The item's centre, in scene coordinates for the event and in screen coordinates for its
    // global position.
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = item->window()->mapToGlobal(point);
    // Shared by every tap. The press time jumps 1000 ms each time, so consecutive taps never look
    // like a double click: the first press is at 1000 and its release at 1060, the next press at
    // 2060.
    static ulong timestamp = 0;
    QMouseEvent press(QEvent::MouseButtonPress, point, point, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(timestamp += 1000);
    QGuiApplication::sendEvent(item->window(), &press);
    // The press is left on screen for 60 ms before the release.
    settle(60);
    QMouseEvent release(QEvent::MouseButtonRelease, point, point, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(timestamp += 60);
    QGuiApplication::sendEvent(item->window(), &release);
    settle();
    return true;
}

// The named item must expose its text entry through an "input" property.
bool Tour::type(const QString& objectName, const QString& text)
{
    QQuickItem* field = find(objectName);
    QObject* input = field ? field->property("input").value<QObject*>() : nullptr;
    if (!input) {
        qWarning("Tour: no entry called %s", qPrintable(objectName));
        m_ok = false;
        return false;
    }
    // Setting the text from code does not emit textEdited, hence the explicit call below.
    input->setProperty("text", text);
    // What typing does: the entry reports the edit to its screen.
    QMetaObject::invokeMethod(input, "textEdited");
    settle(200);
    return true;
}

bool Tour::emitSignal(const QString& objectName, const char* signal, const QString& argument)
{
    QQuickItem* item = find(objectName);
    // Fails when the item has no signal or method of that name taking one QString.
    if (!item || !QMetaObject::invokeMethod(item, signal, Q_ARG(QString, argument))) {
        qWarning("Tour: could not make %s send %s", qPrintable(objectName), signal);
        m_ok = false;
        return false;
    }
    settle();
    return true;
}

void Tour::settle(int milliseconds)
{
    // A nested loop, so timers, animations and replies keep running during the wait.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Tour::shoot(const QString& name)
{
    QQuickWindow* win = window();
    const QString file = m_output.filePath(name + QStringLiteral(".png"));
    // Fails if there is no window or the file cannot be written.
    if (!win || !win->grabWindow().save(file)) {
        qWarning("Tour: could not write %s", qPrintable(file));
        m_ok = false;
        return false;
    }
    qInfo("Tour: %s", qPrintable(file));
    return true;
}

int Tour::run()
{
    // Stops at once, with 1, if the folder cannot be made or no window loaded; 1000 ms then lets
    // the first screen appear.
    if (!m_output.mkpath(QStringLiteral(".")) || !window()) {
        qWarning("Tour: cannot write to %s", qPrintable(m_output.absolutePath()));
        return 1;
    }
    settle(1000);

    // Signed out: the sign-in screen and what it leads to.
    shoot(QStringLiteral("01-login"));
    tap(QStringLiteral("signInButton"));
    shoot(QStringLiteral("02-login-empty-account"));
    settle(2200);
    tap(QStringLiteral("forgotPasswordButton"));
    shoot(QStringLiteral("03-reset-password"));
    tap(QStringLiteral("backButton"));

    // A guest: the menu, the refusal, a screen still to come, a scanned text that is no address.
    tap(QStringLiteral("guestButton"));
    settle();
    shoot(QStringLiteral("04-home-guest"));
    tap(QStringLiteral("todayInspectionTile"));
    shoot(QStringLiteral("05-guest-refused"));
    tap(QStringLiteral("alertButton"));
    tap(QStringLiteral("hazardTile"));
    shoot(QStringLiteral("06-coming-soon"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("announcementTile"));
    shoot(QStringLiteral("07-scanner"));
    // A picture in the app's gallery stands in for the camera (the only way without one).
    tap(find(QStringLiteral("chooseImageButton")) ? QStringLiteral("chooseImageButton")
                                                  : QStringLiteral("fromFileButton"));
    shoot(QStringLiteral("07b-scanner-gallery"));
    tap(QStringLiteral("galleryCancelButton"));
    emitSignal(QStringLiteral("scanner"), "didFindCode", QStringLiteral("A区 3号皮带"));
    shoot(QStringLiteral("08-announcement-invalid"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("settingsTab"));
    shoot(QStringLiteral("09-settings-guest"));
    tap(QStringLiteral("signOutButton"));

    // A signed-in inspector, as a sign-in reply would have left the sessions.
    User& shared = User::shared();
    shared.setMobile(QStringLiteral("13800000001"));
    shared.setUsername(QStringLiteral("张三"));
    shared.setOu1(QStringLiteral("矿业公司"));
    shared.setOu2(QStringLiteral("一号矿"));
    m_context.appState()->setIsGuest(QStringLiteral("false"));
    m_context.appState()->setIslogin(QStringLiteral("true"));
    settle();
    shoot(QStringLiteral("10-home"));
    tap(QStringLiteral("settingsTab"));
    shoot(QStringLiteral("11-settings"));
    tap(QStringLiteral("changePasswordRow"));
    shoot(QStringLiteral("12-change-password"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("bindPhoneRow"));
    type(QStringLiteral("phoneNumberField"), QStringLiteral("1380000"));
    shoot(QStringLiteral("13-bind-phone"));
    tap(QStringLiteral("sendCodeButton"));
    shoot(QStringLiteral("14-bind-phone-invalid-number"));
    tap(QStringLiteral("alertButton"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("homeTab"));

    // A newer release on the service: the prompt that keeps coming back.
    const qint64 installed =
        parseBuildNumber(m_context.bundleInfo().value(BundleInfo::buildNumberKey).value_or(QString()))
            .value_or(0);
    Version newer;
    newer.v_number = installed + 1;
    newer.v_memo = QStringLiteral("发现新版本，请更新后继续使用。");
    newer.v_address = QStringLiteral("https://localhost/download");
    m_context.versionChecker()->compareAndPrompt(newer);
    settle();
    shoot(QStringLiteral("15-update-prompt"));

    // 0 only if every tap, entry, signal and shot succeeded.
    return m_ok ? 0 : 1;
}

} // namespace veltrane
