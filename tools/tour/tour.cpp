/*
 * Drives the loaded QML app through a fixed script and saves a PNG of the window after each step.
 * Controls are found by objectName among visible items and are worked with synthetic mouse
 * presses, property writes and invoked signals. After each action the event loop runs for a while
 * so the screen can change. run() covers the signed-out, guest and signed-in screens;
 * inspections(), onsiteInspection() and hazardReport() each sign in against the configured service
 * and skip or replace screens when that fails. A missing control or an unsaved picture clears
 * m_ok, which becomes the exit code, but the walk carries on.
 */
#include "tour.h"

#include "app/appcontext.h"
#include "capture/photolist.h"
#include "drafts/draft.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "onsite/oninspectionlistviewmodel.h"
#include "service/bundleinfo.h"
#include "session/user.h"
#include "shell/version.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace veltrane {

namespace {

// Depth-first, a parent before its children, so later entries in found come later in tree order.
// Only visible items are collected, but the subtree of every item is walked.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found)
{
    if (item->objectName() == objectName && item->isVisible())
        found.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collect(child, objectName, found);
}

// A stand-in for a photograph of an inspection place: sky, a slope and a marker post.
QImage placePhoto(QSize size, int variant)
{
    // variant shifts the sky's red channel, the slope's peak and the slope's colour. Example:
    // variant 1 starts the sky at (140, 170, 225), peaks at 45% of the width and colours the slope
    // (125, 110, 80).
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(120 + 20 * variant, 170, 225));
    sky.setColorAt(1, QColor(225, 232, 240));
    painter.fillRect(image.rect(), sky);
    const qreal w = size.width();
    const qreal h = size.height();
    QPolygonF slope{
        {0, h * 0.55}, {w * (0.35 + 0.1 * variant), h * 0.3}, {w, h * 0.5}, {w, h}, {0, h}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(140 - 15 * variant, 110, 80));
    painter.drawPolygon(slope);
    painter.setBrush(QColor(90, 80, 60));
    painter.drawRect(QRectF(0, h * 0.8, w, h * 0.2));
    painter.setBrush(QColor(230, 60, 50));
    painter.drawRect(QRectF(w * 0.7, h * 0.45, w * 0.02, h * 0.35));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(w * 0.66, h * 0.42, w * 0.1, h * 0.06));
    return image;
}

} // namespace

// Only references are kept: the engine and the context must outlive the tour.
Tour::Tour(QQmlApplicationEngine& engine, AppContext& context, const QString& outputDirectory)
    : m_engine(engine)
    , m_context(context)
    , m_output(outputDirectory)
{
}

QQuickWindow* Tour::window() const
{
    const QList<QObject*> roots = m_engine.rootObjects();
    // Null when there is no root object or the first one is not a QQuickWindow; run() refuses to
    // start in that case.
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

QQuickItem* Tour::find(const QString& objectName) const
{
    QQuickWindow* win = window();
    if (!win)
        return nullptr;
    QList<QQuickItem*> found;
    // Starts from the content item's parent when there is one, so siblings of the content item are
    // searched as well.
    collect(win->contentItem()->parentItem() ? win->contentItem()->parentItem()
                                             : win->contentItem(),
            objectName, found);
    // The latest one is the one on top (a screen pushed over another of the same kind).
    return found.isEmpty() ? nullptr : found.last();
}

// Presses and releases at the item's centre, sent to the window, so normal delivery decides the
// receiver and an item lying over that point gets the tap. The shared timestamp keeps growing
// across taps: the first tap presses at 1000 and releases at 1060, the second presses at 2060, 940
// ms after the first release.
bool Tour::tap(const QString& objectName, int settleMs)
{
    QQuickItem* item = find(objectName);
    if (!item) {
        qWarning("Tour: nothing visible is called %s", qPrintable(objectName));
        m_ok = false;
        return false;
    }
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = item->window()->mapToGlobal(point);
    static ulong timestamp = 0;
    QMouseEvent press(QEvent::MouseButtonPress, point, point, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(timestamp += 1000);
    QGuiApplication::sendEvent(item->window(), &press);
    // A 60 ms gap lets the press be handled before the release arrives.
    settle(60);
    QMouseEvent release(QEvent::MouseButtonRelease, point, point, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(timestamp += 60);
    QGuiApplication::sendEvent(item->window(), &release);
    settle(settleMs);
    return true;
}

bool Tour::type(const QString& objectName, const QString& text)
{
    QQuickItem* field = find(objectName);
    // The found item must expose its text entry through an "input" property; the text goes
    // straight into that object.
    QObject* input = field ? field->property("input").value<QObject*>() : nullptr;
    if (!input) {
        qWarning("Tour: no entry called %s", qPrintable(objectName));
        m_ok = false;
        return false;
    }
    input->setProperty("text", text);
    // What typing does: the entry reports the edit to its screen.
    QMetaObject::invokeMethod(input, "textEdited");
    settle(200);
    return true;
}

bool Tour::emitSignal(const QString& objectName, const char* signal, const QString& argument)
{
    QQuickItem* item = find(objectName);
    // Fails when the item has no method or signal of that name taking one QString.
    if (!item || !QMetaObject::invokeMethod(item, signal, Q_ARG(QString, argument))) {
        qWarning("Tour: could not make %s send %s", qPrintable(objectName), signal);
        m_ok = false;
        return false;
    }
    settle();
    return true;
}

// A nested event loop for the given time, so timers, network replies and rendering move on while
// the tour waits.
void Tour::settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Tour::waitFor(const QString& objectName, int timeoutMs)
{
    return settleUntil(shown(objectName), timeoutMs);
}

std::function<bool()> Tour::shown(const QString& objectName) const
{
    // The predicate captures this, so it is valid only while the tour exists.
    return [this, objectName] { return find(objectName) != nullptr; };
}

// Signs in with the fixed demo account and waits up to 20 s; an answer still pending at the
// deadline counts as failure.
bool Tour::signIn()
{
    enum class Answer { Pending, SignedIn, Refused } answer = Answer::Pending;
    m_context.accountOperations().login(
        QStringLiteral("13800000001"), QStringLiteral("demo1234"),
        [&answer](User&) { answer = Answer::SignedIn; },
        [&answer](qint64, const QString&) { answer = Answer::Refused; });
    settleUntil([&answer] { return answer != Answer::Pending; }, 20000);
    return answer == Answer::SignedIn;
}

void Tour::onsiteInspection()
{
    // Real data needs a real sign-in: the demo server checks every token.
    if (!signIn()) {
        qInfo("Tour: no demo server signs in 13800000001; the on-site screens are left out");
        return;
    }

    tap(QStringLiteral("onSiteInspectionTile"));
    waitFor(QStringLiteral("rowTitle"), 10000);
    settle();
    shoot(QStringLiteral("21-onsite-list"));
    tap(QStringLiteral("rowTitle"));
    // Tapping the row leads to the camera screen, which is pictured at once.
    shoot(QStringLiteral("22-onsite-camera"));
    // The photo of the place, as the camera would add it.
    QQuickItem* list = find(QStringLiteral("onInspectionListView"));
    auto* listModel =
        list ? list->property("viewModel").value<OnInspectionListViewModel*>() : nullptr;
    if (!listModel) {
        qWarning("Tour: the on-site list has no view model");
        m_ok = false;
        return;
    }
    // Two pictures appended to the list's model take the place of photographs from the camera.
    listModel->selectedImages()->append(placePhoto({3000, 2250}, 0));
    listModel->selectedImages()->append(placePhoto({3000, 2250}, 1));
    tap(QStringLiteral("cancelButton"));
    // Up to 10 s for the sheet's judgement buttons before it is pictured.
    waitFor(QStringLiteral("qualifiedButton"), 10000);
    settle();
    shoot(QStringLiteral("23-onsite-sheet"));

    // Uploading before anything is judged shows the validation alert.
    tap(QStringLiteral("uploadButton"));
    shoot(QStringLiteral("24-onsite-validation"));
    tap(QStringLiteral("alertButton"));

    QQuickItem* sheet = find(QStringLiteral("onsiteSheet"));
    auto* sheetModel =
        sheet ? sheet->property("viewModel").value<DetailedOnspectionListViewModel*>() : nullptr;
    if (!sheetModel) {
        qWarning("Tour: the on-site sheet has no view model");
        m_ok = false;
        return;
    }
    // Every row but the first passes; row 0 fails with a note, so the sheet holds exactly one
    // failed item.
    for (int row = 1; row < sheetModel->items()->count(); ++row)
        sheetModel->judge(row, true);
    sheetModel->judge(0, false);
    sheetModel->setInputText(0, QStringLiteral("库房东侧门锁损坏，需尽快更换"));
    settle();
    shoot(QStringLiteral("25-onsite-judged"));
    sheetModel->selectedImages()->append(placePhoto({3000, 2250}, 2));
    // The second photo is portrait (2250 by 3000), unlike the others.
    sheetModel->selectedImages()->append(placePhoto({2250, 3000}, 1));
    if (QQuickItem* items = find(QStringLiteral("itemList")))
        QMetaObject::invokeMethod(items, "positionViewAtEnd");
    settle(1200);
    shoot(QStringLiteral("26-onsite-photos"));
    tap(QStringLiteral("addPhotoButton"));
    shoot(QStringLiteral("27-onsite-source"));
    tap(QStringLiteral("cancelSourceButton"));

    // Only 150 ms after the tap, so the busy state is pictured before the reply arrives.
    tap(QStringLiteral("uploadButton"), 150);
    shoot(QStringLiteral("28-onsite-busy"));
    // Up to 60 s for the reply's alert; without it 29 is not written, but the alert button is
    // still tapped.
    if (waitFor(QStringLiteral("alertMessage"), 60000)) {
        settle();
        shoot(QStringLiteral("29-onsite-submitted"));
    }
    tap(QStringLiteral("alertButton"));

    // The check is among the records of that inspection under "今日检查".
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("todayInspectionTile"));
    waitFor(QStringLiteral("rowTitle"), 10000);
    settle();
    tap(QStringLiteral("rowTitle"));
    settle(1500);
    shoot(QStringLiteral("30-onsite-check-listed"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("backButton"));
}

bool Tour::shoot(const QString& name)
{
    QQuickWindow* win = window();
    const QString file = m_output.filePath(name + QStringLiteral(".png"));
    // grabWindow() reads back the rendered frame; the image format follows the .png suffix.
    if (!win || !win->grabWindow().save(file)) {
        qWarning("Tour: could not write %s", qPrintable(file));
        m_ok = false;
        return false;
    }
    qInfo("Tour: %s", qPrintable(file));
    return true;
}

bool Tour::turnWheelTo(int row)
{
    QQuickItem* wheel = find(QStringLiteral("pickerWheel"));
    // setProperty() returns false when the wheel has no declared currentIndex property.
    if (!wheel || !wheel->setProperty("currentIndex", row)) {
        qWarning("Tour: no wheel to turn");
        m_ok = false;
        return false;
    }
    settle(300);
    return true;
}

// "隐患登记" from the home menu: the empty form, its refusals, a wheel, the filled form and,
// against a running demo server (./run --tour DIR), the service's answer.
void Tour::hazardReport()
{
    // A real sign-in, so that the demo server hands out the places and takes the report.
    const bool signedIn = signIn();
    // Without a sign-in the walk goes on, but the submission is replaced by leaving the form.
    if (!signedIn)
        qWarning(
            "Tour: no demo server to sign in to; the hazard report is shown without its places");

    tap(QStringLiteral("hazardTile"));
    settle(1200);
    // Without a sign-in, the place list may bring an alert; it is dismissed only when present.
    if (!signedIn && find(QStringLiteral("alertButton")))
        tap(QStringLiteral("alertButton"));
    shoot(QStringLiteral("31-hazard-form"));
    tap(QStringLiteral("optionRow3"));
    shoot(QStringLiteral("32-hazard-second-level-alert"));
    tap(QStringLiteral("alertButton"));
    tap(QStringLiteral("submitButton"));
    shoot(QStringLiteral("33-hazard-refused"));
    tap(QStringLiteral("alertButton"));

    // Every row from its wheel: source, level, the two types, place, weather.
    const QList<std::pair<int, int>> choices{{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 0}};
    for (const auto& [row, option] : choices) {
        tap(QStringLiteral("optionRow%1").arg(row));
        turnWheelTo(option);
        if (row == 4)
            shoot(QStringLiteral("34-hazard-wheel"));
        tap(QStringLiteral("pickerDoneButton"));
    }
    if (QQuickItem* editor = find(QStringLiteral("descriptionEditor")))
        editor->setProperty("text",
                            QStringLiteral("皮带廊道东侧护栏缺失两段，人员通行有跌落风险。"));

    // A picture from the gallery's sample folder stands in for a photograph.
    tap(QStringLiteral("addPhotoButton"));
    shoot(QStringLiteral("35-hazard-photo-source"));
    tap(QStringLiteral("librarySourceButton"));
    const QStringList samples =
        QDir(qEnvironmentVariable("VELTRANE_PICTURES_DIR"))
            .entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    // Gallery tiles are named "image:" plus the file name; the first file in name order is picked,
    // and the gallery is cancelled when there is none or it is not shown.
    if (!samples.isEmpty() && find(QStringLiteral("image:") + samples.first())) {
        tap(QStringLiteral("image:") + samples.first());
        tap(QStringLiteral("galleryDoneButton"));
        settle(1000);
    } else {
        tap(QStringLiteral("galleryCancelButton"));
    }
    shoot(QStringLiteral("36-hazard-filled"));

    if (signedIn) {
        tap(QStringLiteral("submitButton"));
        settleUntil(shown(QStringLiteral("alertButton")), 60000);
        settle();
        shoot(QStringLiteral("37-hazard-submitted"));
        tap(QStringLiteral("alertButton"));
    } else {
        // Leaving a form with input asks first.
        tap(QStringLiteral("backButton"));
        shoot(QStringLiteral("38-hazard-discard-question"));
        tap(QStringLiteral("discardButton"));
    }
    settle();

    // Input left by an app that was closed comes back when the form opens again.
    if (DraftStore* drafts = m_context.drafts()) {
        Draft draft;
        draft.key = DraftKey{draftAccount(User::shared()), DraftKey::hazard, {}};
        draft.fields = QJsonObject{
            {QStringLiteral("selectedSource"), QStringLiteral("班组隐患排查")},
            {QStringLiteral("selectedLevel"), QStringLiteral("一般隐患")},
            {QStringLiteral("selectedWeather"), QStringLiteral("雨")},
            {QStringLiteral("descriptionText"), QStringLiteral("配电室门口积水，未设警示标志。")}};
        drafts->save(draft);
        drafts->flush();
        tap(QStringLiteral("hazardTile"));
        settle(1200);
        if (find(QStringLiteral("alertButton")))
            tap(QStringLiteral("alertButton"));
        shoot(QStringLiteral("39-hazard-restored"));
        // Dropping the restored input asks first, so the discard button confirms it.
        tap(QStringLiteral("discardRestoredButton"));
        tap(QStringLiteral("discardButton")); // the question before the input goes
        tap(QStringLiteral("backButton"));
        settle();
    }
}

bool Tour::settleUntil(const std::function<bool()>& condition, int milliseconds)
{
    // The condition is checked before any wait, so one already true returns at once. Otherwise it
    // is rechecked about every 50 ms, and the last wait can run up to 50 ms past the deadline.
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        settle(50);
    }
    return true;
}

void Tour::inspections()
{
    // Signs in as a demo inspector, so that the lists hold the demo server's data.
    if (!signIn()) {
        // Without a server the list shows its network error and the way to retry.
        tap(QStringLiteral("todayInspectionTile"));
        // Without a server the list should end on its retry button, which is awaited before the
        // picture.
        settleUntil(shown(QStringLiteral("reloadButton")));
        shoot(QStringLiteral("21-inspection-error"));
        tap(QStringLiteral("backButton"));
        return;
    }

    tap(QStringLiteral("todayInspectionTile"));
    settleUntil(shown(QStringLiteral("rowTitle")));
    shoot(QStringLiteral("16-today-inspections"));

    // The QR code posted at the place, as the scanner delivers it.
    tap(QStringLiteral("scanButton"));
    // The scanner is made to report a QR code's JSON text, as a real scan would.
    emitSignal(QStringLiteral("scanner"), "didFindCode", QStringLiteral(R"({"key":"KS-A01"})"));
    settleUntil(shown(QStringLiteral("checkname")));
    shoot(QStringLiteral("17-check-records"));

    tap(QStringLiteral("recordEntry"));
    settleUntil([this] {
        QQuickItem* thumbnail = find(QStringLiteral("thumbnail"));
        // Status 1 is Image.Ready: the thumbnail must have loaded before the sheet is pictured.
        return thumbnail && thumbnail->property("status").toInt() == 1;
    });
    settle(1500);
    shoot(QStringLiteral("18-check-sheet"));

    tap(QStringLiteral("thumbnail"));
    settleUntil([this] {
        QQuickItem* photo = find(QStringLiteral("fullPhoto"));
        return photo && photo->property("status").toInt() == 1;
    });
    settle(400);
    shoot(QStringLiteral("19-photo-full-size"));
    tap(QStringLiteral("closePhotoButton"));

    // A check number the service does not know: its refusal, with the way to retry.
    tap(QStringLiteral("returnButton"));
    if (QQuickItem* list = find(QStringLiteral("recordList"))) {
        QQuickItem* page = list->parentItem();
        // Walks up from the list to the first item with a navigator property and pushes a sheet
        // with an unknown check key, without going through a scan.
        while (page && !page->property("navigator").isValid())
            page = page->parentItem();
        QObject* navigator = page ? page->property("navigator").value<QObject*>() : nullptr;
        if (navigator) {
            QVariant pushed;
            const QVariant sheet(
                QUrl(QStringLiteral("qrc:/Veltrane/DetailedInspectionListView.qml")));
            const QVariantMap properties{
                {QStringLiteral("key"), QStringLiteral("JC-00000000-0000")}};
            QMetaObject::invokeMethod(navigator, "push", Q_RETURN_ARG(QVariant, pushed),
                                      Q_ARG(QVariant, sheet), Q_ARG(QVariant, properties));
        }
    }
    settleUntil(shown(QStringLiteral("reloadButton")));
    shoot(QStringLiteral("20-check-sheet-error"));
    tap(QStringLiteral("returnButton"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("backButton"));
}

int Tour::run()
{
    // mkpath(".") creates the output directory and any missing parents.
    if (!m_output.mkpath(QStringLiteral(".")) || !window()) {
        qWarning("Tour: cannot write to %s", qPrintable(m_output.absolutePath()));
        return 1;
    }
    // Gives the first screen a second to render before it is pictured.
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
    shoot(QStringLiteral("06-hazard-guest"));
    // Without a service, or for a guest without a token, the place list brings an alert.
    if (find(QStringLiteral("alertButton")))
        tap(QStringLiteral("alertButton"));
    tap(QStringLiteral("backButton"));
    tap(QStringLiteral("announcementTile"));
    shoot(QStringLiteral("07-scanner"));
    // A picture in the app's gallery stands in for the camera (the only way without one).
    tap(find(QStringLiteral("chooseImageButton")) ? QStringLiteral("chooseImageButton")
                                                  : QStringLiteral("fromFileButton"));
    shoot(QStringLiteral("07b-scanner-gallery"));
    tap(QStringLiteral("galleryCancelButton"));
    // A scanned text that is not an address, for the announcement's refusal.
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

    inspections();
    onsiteInspection();
    hazardReport();

    // A newer release on the service: the prompt that keeps coming back.
    const qint64 installed =
        parseBuildNumber(
            m_context.bundleInfo().value(BundleInfo::buildNumberKey).value_or(QString()))
            .value_or(0);
    Version newer;
    newer.v_number = installed + 1;
    newer.v_memo = QStringLiteral("发现新版本，请更新后继续使用。");
    newer.v_address = QStringLiteral("https://localhost/download");
    m_context.versionChecker()->compareAndPrompt(newer);
    settle();
    shoot(QStringLiteral("15-update-prompt"));

    // Nonzero when any step could not find its control or write its picture.
    return m_ok ? 0 : 1;
}

} // namespace veltrane
