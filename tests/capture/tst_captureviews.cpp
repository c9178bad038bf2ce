/*
 * End-to-end tests of the capture QML views from the statically linked Veltrane module. Each test
 * builds an ApplicationWindow harness around one view and drives it with simulated taps and wheel
 * turns on named items. It then checks the visible texts, the signals and the PhotoList shared
 * through the harness. Controllers reach the test's services through an AppContext installed once
 * in initTestCase. Its photo library is a FilePhotoLibrary over a generated samples folder, so the
 * gallery shows real files while the album and language doubles record what happens. init makes
 * any QML warning fail the test.
 */
#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "capturedoubles.h"
#include "testsession.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include "capture/camerapickercontroller.h"
#include "capture/imagepickercontroller.h"
#include "capture/photolist.h"
#include "capture/qrcodescannerviewmodel.h"

// Registers the statically linked plugin, so "import Veltrane" resolves without a plugin file on
// disk.
Q_IMPORT_QML_PLUGIN(VeltranePlugin)

using namespace veltrane;

namespace {

// Encodes the text as a UTF-8 QR code of 300×300 with a margin of 4. Each set module becomes a
// black byte (0) and each unset one a white byte (255) in a Grayscale8 image. Writing through
// scanLine(y) respects each row's own offset.
QImage qrImage(const std::wstring& text)
{
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .setMargin(4)
                                        .encode(text, 300, 300);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.scanLine(y)[x] = matrix.get(x, y) ? 0 : 255;
    return image;
}

// Texts shown anywhere in the item tree.
QStringList visibleTexts(QQuickItem* item)
{
    QStringList texts;
    // A hidden item hides its whole subtree, so its children are not searched.
    if (!item->isVisible())
        return texts;
    const QVariant text = item->property("text");
    // Only a non-empty "text" property counts; items without one give an invalid QVariant.
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        texts << visibleTexts(child);
    return texts;
}

// The visible item called `name` that is drawn last (the one on top), searched from `item`.
QQuickItem* findVisible(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    // A match found later in a child replaces an earlier one, so among several visible items with
    // the same name the one last in tree order wins. Hidden branches are skipped entirely.
    QQuickItem* found = item->objectName() == name ? item : nullptr;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* inChild = findVisible(child, name))
            found = inChild;
    return found;
}

QQuickItem* findVisible(QObject* window, const QString& name)
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    return quickWindow ? findVisible(quickWindow->contentItem(), name) : nullptr;
}

// A finger on the middle of the visible, enabled item called `name`: it reaches whatever is
// on top there, as a real tap would.
void tap(QObject* window, const QString& name)
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    // QVERIFY here returns only from tap(). The failure is still recorded, but the calling test
    // runs on to its next statement.
    QVERIFY(quickWindow);
    // Items just created may not have been laid out yet.
    QVERIFY(QQuickTest::qWaitForPolish(quickWindow));
    QQuickItem* item = findVisible(window, name);
    QVERIFY2(item, qPrintable(name));
    QVERIFY2(item->isEnabled(), qPrintable(name));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // The point is the item's centre in scene coordinates, which for a QQuickWindow are window
    // coordinates.
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

// The gallery of the view, up and settled.
QObject* openedGallery(QObject* view)
{
    auto* gallery = view->findChild<QObject*>(QStringLiteral("gallery"));
    // Returns null if either wait times out: first the gallery opening, then its controller
    // finishing the folder load.
    if (gallery && QTest::qWaitFor([gallery] { return gallery->property("opened").toBool(); })) {
        auto* controller = gallery->findChild<QObject*>(QStringLiteral("galleryController"));
        // A missing controller keeps the predicate false, so the wait times out instead of
        // dereferencing null.
        if (QTest::qWaitFor(
                [controller] { return controller && !controller->property("loading").toBool(); }))
            return gallery;
    }
    return nullptr;
}

QStringList galleryTexts(QObject* gallery)
{
    // The texts under the gallery's contentItem only, not those of the view beneath it.
    return visibleTexts(gallery->property("contentItem").value<QQuickItem*>());
}

} // namespace

// Stands in for the app's App singleton: hands the views' controllers the test's services.
// The capture views as a screen shows them, on a machine without a camera: pictures come from
// the app's gallery of image files.
class TestCaptureViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // This member is shared by all tests, so recorded calls pile up across them; tests that
    // inspect a double clear it first.
    CaptureDoubles m_doubles;
    QString m_samples; // where the gallery starts, inside the home folder (m_dir)
    TestSession m_session;
    // Installed as the QML-facing instance in initTestCase, so it must outlive every engine the
    // tests create.
    std::unique_ptr<AppContext> m_context;

    // Wraps the QML body in a 390×844 ApplicationWindow that also holds a PhotoList reachable
    // through the "photos" alias. It returns null after logging when creation fails. An unexposed
    // window is only warned about, so callers still QVERIFY the result.
    std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& body)
    {
        // The app's module is linked in statically and lives under qrc:/Veltrane.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Veltrane\n"
                          "ApplicationWindow {\n width: 390; height: 844; visible: true\n"
                          " property alias photos: photos\n PhotoList { id: photos }\n"
                              + body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/harness/Harness.qml")));
        // In each test the window is declared after the engine, so it is destroyed before that
        // engine.
        std::unique_ptr<QObject> window(component.create());
        if (!window)
            qWarning() << component.errors();
        else if (!QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(window.get())))
            qWarning() << "The window never showed";
        return window;
    }

    QString sample(const QString& name) const { return QDir(m_samples).filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("samples/empty")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("samples/damaged")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("samples/many")));
        // The canonical path, so the gallery's folder URLs compare equal to paths built from
        // m_samples even if the temporary folder's path holds a symlink.
        m_samples = QFileInfo(m_dir.filePath(QStringLiteral("samples"))).canonicalFilePath();
        // The only sample carrying a QR code, with a short JSON text the scanner test expects back
        // verbatim.
        QVERIFY(qrImage(LR"({"key":"A17"})").save(sample(QStringLiteral("code.png"))));
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(30, 140, 60));
        QVERIFY(photo.save(sample(QStringLiteral("photo.jpg"))));
        photo.fill(QColor(200, 40, 40));
        // An upper-case suffix saved with an explicit format; the gallery counts it among the
        // pictures.
        QVERIFY(photo.save(sample(QStringLiteral("wide.PNG")), "PNG"));
        QImage small(16, 16, QImage::Format_RGB32);
        // Forty tiny pictures in many/, enough that the grid overflows and has to scroll.
        for (int i = 0; i < 40; ++i) {
            small.fill(QColor::fromHsv(i * 9, 200, 220));
            QVERIFY(small.save(sample(QStringLiteral("many/%1.png").arg(i))));
        }
        // An empty, non-image file that the gallery must leave out.
        QFile notes(sample(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QFile broken(sample(QStringLiteral("damaged/broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // A file that starts with the PNG signature but holds no image: it is listed, then fails
        // to decode.
        broken.write("\x89PNG not really");
        broken.close();

        CaptureServices services = m_doubles.services();
        // The library starts in the samples folder and uses m_dir as the home folder, which the
        // home place jumps to.
        services.library =
            std::make_shared<FilePhotoLibrary>(PictureFolders{m_samples, {}, m_dir.path()});
        // QML reaches the capture services through the app context, as in the app.
        AppContext::Platform platform;
        platform.capture = services;
        m_context = std::make_unique<AppContext>(Configuration{}, m_session.store(),
                                                 m_session.secrets(), std::move(platform));
        AppForeign::setInstance(m_context.get());
    }

    void init()
    {
        // A QML error or binding warning is a failure of the view.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    }

    void scannerReadsCodesFromImageFiles()
    {
        QQmlEngine engine;
        auto window =
            create(engine, "QRCodeScannerView { objectName: 'view'; anchors.fill: parent }");
        QVERIFY(window);
        auto* view = window->findChild<QQuickItem*>(QStringLiteral("view"));
        QVERIFY(view);
        // cameraPresent is false in the doubles, so the view shows its no-camera text.
        QTRY_VERIFY(visibleTexts(view).contains(QStringLiteral("未检测到摄像头")));
        // The string-based SIGNAL form is used because the view's type is known only to QML.
        QSignalSpy found(view, SIGNAL(didFindCode(QString)));

        // A picture without a code: the scanner says so and stays.
        tap(window.get(), QStringLiteral("chooseImageButton"));
        QObject* gallery = openedGallery(view);
        QVERIFY(gallery);
        QVERIFY(galleryTexts(gallery).contains(QStringLiteral("选择含有二维码的图片")));
        tap(window.get(), QStringLiteral("image:photo.jpg"));
        // Choosing a picture closes the gallery before the result is shown; the 10-second timeout
        // below leaves time for the decode.
        QTRY_VERIFY(!gallery->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            visibleTexts(view).contains(QStringLiteral("图片中未识别到二维码，请换一张")), 10000);
        QCOMPARE(found.size(), 0);

        tap(window.get(), QStringLiteral("chooseImageButton"));
        QVERIFY(openedGallery(view));
        tap(window.get(), QStringLiteral("image:code.png"));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QCOMPARE(found.first().first().toString(), QStringLiteral(R"({"key":"A17"})"));
        QTRY_VERIFY(!gallery->property("visible").toBool());
    }

    void cameraTakesThePhotoFromAnImageFile()
    {
        QQmlEngine engine;
        auto window =
            create(engine, "CameraPicker { objectName: 'camera'; selectedImages: photos }");
        QVERIFY(window);
        auto* camera = window->findChild<QObject*>(QStringLiteral("camera"));
        auto* photos = window->property("photos").value<PhotoList*>();
        QVERIFY(camera && photos);
        QSignalSpy closed(camera, SIGNAL(closed()));
        // Earlier tests may have written languages already; clearing isolates the write made by
        // this open.
        m_doubles.languages->written.clear();

        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        // Opening writes exactly one list, holding only the first of the doubles' default
        // preferred languages.
        QCOMPARE(m_doubles.languages->written, QList<QStringList>{{QStringLiteral("zh-Hans-CN")}});
        auto* content = camera->property("contentItem").value<QQuickItem*>();
        QVERIFY(visibleTexts(content).contains(QStringLiteral("未检测到摄像头")));

        // Cancelled in the gallery: back at the camera, nothing taken.
        tap(window.get(), QStringLiteral("chooseImageButton"));
        QObject* gallery = openedGallery(camera);
        QVERIFY(gallery);
        tap(window.get(), QStringLiteral("galleryCancelButton"));
        QTRY_VERIFY(!gallery->property("visible").toBool());
        // Cancelling the gallery returns to the camera: the camera stays opened and closed is not
        // emitted.
        QVERIFY(camera->property("opened").toBool());
        QCOMPARE(closed.size(), 0);
        QCOMPARE(photos->count(), 0);

        tap(window.get(), QStringLiteral("chooseImageButton"));
        QVERIFY(openedGallery(camera));
        tap(window.get(), QStringLiteral("image:photo.jpg"));
        // Picking a file takes the photo and closes the camera, emitting closed once.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(photos->count(), 1);
        QCOMPARE(photos->at(0).size(), QSize(800, 600));
        // A picked file is on the device already: it is not copied to the album again.
        QVERIFY(m_doubles.album->kept.isEmpty());
        QTRY_VERIFY(!camera->property("visible").toBool());
        QTRY_VERIFY(!gallery->property("visible").toBool());

        // Opened again and cancelled: nothing more.
        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        tap(window.get(), QStringLiteral("cancelButton"));
        QTRY_COMPARE(closed.size(), 2);
        QCOMPARE(photos->count(), 1);
    }

    void galleryScrollsWithTheWheelOverAModalPopup()
    {
        QQmlEngine engine;
        auto window = create(engine, "CameraPicker { objectName: 'camera' }");
        QVERIFY(window);
        auto* camera = window->findChild<QObject*>(QStringLiteral("camera"));
        QVERIFY(camera);
        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        tap(window.get(), QStringLiteral("chooseImageButton"));
        QObject* gallery = openedGallery(camera);
        QVERIFY(gallery);
        tap(window.get(), QStringLiteral("folder:many"));
        // Waits until the first tile is visible and the last is not, which proves the grid
        // overflows before any scrolling.
        QTRY_VERIFY(findVisible(window.get(), QStringLiteral("image:39.png")) == nullptr
                    && findVisible(window.get(), QStringLiteral("image:0.png")));
        QQuickItem* grid = findVisible(window.get(), QStringLiteral("galleryGrid"));
        QVERIFY(grid);
        QVERIFY(QQuickTest::qWaitForPolish(grid));

        // One notch is 120 units of angleDelta, and a negative delta scrolls down, so contentY
        // grows. The event goes to the window, so it is delivered as a real wheel would be, over
        // the modal popup's overlay.
        auto turnWheel = [&](int notches) {
            const QPointF centre = grid->mapToScene(QPointF(grid->width() / 2, grid->height() / 2));
            QWheelEvent wheel(centre, grid->window()->mapToGlobal(centre), QPoint(),
                              QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(grid->window(), &wheel);
        };
        const qreal top = grid->property("contentY").toReal();
        turnWheel(-2);
        QVERIFY(grid->property("contentY").toReal() > top);
        // A hundred notches are more than the grid's length, so it reaches the bottom; turning
        // back the same amount returns exactly to the starting contentY.
        turnWheel(-100);
        QTRY_VERIFY(findVisible(window.get(), QStringLiteral("image:39.png")));
        turnWheel(100);
        QCOMPARE(grid->property("contentY").toReal(), top);
    }

    void imagePickerAppendsTheChosenPictures_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("summary");
        // An empty refusal means no refusal text is expected. With a limit of 8: 7 existing photos
        // leave room for only the first tap, and 8 existing photos leave room for none.
        QTest::addColumn<QString>("refusal");
        const QStringList all{QStringLiteral("code.png"), QStringLiteral("photo.jpg"),
                              QStringLiteral("wide.PNG")};
        QTest::newRow("room for all") << 0 << all << QStringLiteral("已选 3/8") << QString();
        QTest::newRow("room for one") << 7 << all.mid(0, 1) << QStringLiteral("已选 1/1")
                                      << QStringLiteral("最多只能选择 1 张照片");
        QTest::newRow("no room") << 8 << QStringList()
                                 << QStringLiteral("已达到照片数量上限，无法再添加")
                                 << QStringLiteral("已达到照片数量上限，无法再添加");
    }

    void imagePickerAppendsTheChosenPictures()
    {
        QFETCH(int, existing);
        QFETCH(QStringList, chosen);
        QFETCH(QString, summary);
        QFETCH(QString, refusal);
        QQmlEngine engine;
        auto window =
            create(engine, "ImagePicker { objectName: 'picker'; selectedImages: photos }");
        QVERIFY(window);
        auto* photos = window->property("photos").value<PhotoList*>();
        auto* view = window->findChild<QObject*>(QStringLiteral("picker"));
        QVERIFY(photos && view);
        for (int i = 0; i < existing; ++i)
            photos->append(QImage(8, 8, QImage::Format_RGB32));
        QSignalSpy closed(view, SIGNAL(closed()));

        QMetaObject::invokeMethod(view, "open");
        QObject* gallery = openedGallery(view);
        QVERIFY(gallery);
        // All three pictures are tapped whatever the room, so the taps beyond the limit exercise
        // the refusal.
        for (const QString& name :
             {QStringLiteral("code.png"), QStringLiteral("photo.jpg"), QStringLiteral("wide.PNG")})
            tap(window.get(), QStringLiteral("image:") + name);

        QVERIFY(galleryTexts(gallery).contains(summary));
        if (!refusal.isEmpty())
            QVERIFY(galleryTexts(gallery).contains(refusal));
        // The chosen pictures carry their numbers.
        QStringList badges;
        // Badges run from 1 to the number chosen. The absence of the next number below shows that
        // no refused tap got a badge.
        for (qsizetype i = 0; i < chosen.size(); ++i)
            badges << QString::number(i + 1);
        for (const QString& badge : badges)
            QVERIFY2(galleryTexts(gallery).contains(badge), qPrintable(badge));
        QVERIFY(!galleryTexts(gallery).contains(QString::number(chosen.size() + 1)));

        // With nothing chosen the done button is disabled, so the test leaves through cancel.
        if (chosen.isEmpty()) {
            QVERIFY(!findVisible(window.get(), QStringLiteral("galleryDoneButton"))->isEnabled());
            tap(window.get(), QStringLiteral("galleryCancelButton"));
        } else {
            tap(window.get(), QStringLiteral("galleryDoneButton"));
        }
        QTRY_COMPARE(closed.size(), 1);
        QTRY_VERIFY(!gallery->property("visible").toBool());
        // Loaded off the main thread, they arrive one by one: the chosen files, in some order.
        QTRY_COMPARE(photos->count(), existing + int(chosen.size()));
        // Describes a picture by its size and its centre pixel in 8 hex digits. The sorted lists
        // are then compared, because photos may arrive in any order.
        auto describe = [](const QImage& image) {
            return QStringLiteral("%1x%2 %3")
                .arg(image.width())
                .arg(image.height())
                .arg(image.pixel(image.width() / 2, image.height() / 2), 8, 16);
        };
        QStringList arrived, expected;
        for (int i = existing; i < photos->count(); ++i)
            arrived << describe(photos->at(i));
        for (const QString& name : chosen)
            expected << describe(QImage(sample(name)));
        arrived.sort();
        expected.sort();
        QCOMPARE(arrived, expected);
    }

    void galleryWalksThroughFolders()
    {
        QQmlEngine engine;
        auto window =
            create(engine, "Item { objectName: 'host'; GalleryPicker { objectName: 'gallery' } }");
        QVERIFY(window);
        auto* host = window->findChild<QObject*>(QStringLiteral("host"));
        QVERIFY(host);
        QMetaObject::invokeMethod(host->findChild<QObject*>(QStringLiteral("gallery")), "open");
        QObject* gallery = openedGallery(host);
        QVERIFY(gallery);
        auto* controller = gallery->findChild<QObject*>(QStringLiteral("galleryController"));
        // True once the gallery controller has finished loading the current folder.
        auto settled = [controller] { return !controller->property("loading").toBool(); };

        // The sample folder: its places, its folders, its pictures and nothing else.
        QStringList texts = galleryTexts(gallery);
        // The count is 3 because only code.png, photo.jpg and wide.PNG sit directly in samples;
        // notes.txt and the subfolders' pictures are not counted.
        for (const QString& text :
             {QStringLiteral("取消"), QStringLiteral("示例图片"), QStringLiteral("主目录"),
              QStringLiteral("上一级"), QStringLiteral("damaged"), QStringLiteral("empty"),
              QStringLiteral("3 张图片")})
            QVERIFY2(texts.contains(text), qPrintable(text));
        QVERIFY(findVisible(window.get(), QStringLiteral("image:wide.PNG")));
        QVERIFY(!findVisible(window.get(), QStringLiteral("image:notes.txt")));

        // Thumbnails are decoded small, not at the photo's 800 × 600.
        QQuickItem* tile = findVisible(window.get(), QStringLiteral("image:photo.jpg"));
        QVERIFY(tile);
        QQuickItem* thumbnail = findVisible(tile, QStringLiteral("thumbnail"));
        QVERIFY(thumbnail);
        QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        // An 800×600 decode would far exceed twice the tile size, so passing shows the thumbnail
        // was decoded small.
        QVERIFY(thumbnail->implicitWidth() <= 2 * tile->width());
        QVERIFY(thumbnail->implicitHeight() <= 2 * tile->height());

        tap(window.get(), QStringLiteral("folder:empty"));
        QTRY_VERIFY(settled());
        // An empty folder shows its empty-folder text, with its own name still displayed.
        QVERIFY(galleryTexts(gallery).contains(QStringLiteral("此文件夹中没有图片")));
        QVERIFY(galleryTexts(gallery).contains(QStringLiteral("empty")));

        tap(window.get(), QStringLiteral("galleryUpButton"));
        QTRY_VERIFY(settled() && findVisible(window.get(), QStringLiteral("folder:damaged")));
        // An unreadable file keeps its placeholder and cannot be chosen.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("broken\\.png")));
        tap(window.get(), QStringLiteral("folder:damaged"));
        QTRY_VERIFY(settled() && findVisible(window.get(), QStringLiteral("image:broken.png")));
        QQuickItem* broken = findVisible(window.get(), QStringLiteral("image:broken.png"));
        // The tile turns disabled only after its load fails, hence QTRY_VERIFY.
        QTRY_VERIFY(!broken->isEnabled());
        QVERIFY(visibleTexts(broken).contains(QStringLiteral("无法读取")));

        // The home folder, one jump away; the samples inside it.
        tap(window.get(), QStringLiteral("place:主目录"));
        QTRY_VERIFY(settled() && findVisible(window.get(), QStringLiteral("folder:samples")));
        // The home place opens m_dir itself, given as its canonical path.
        QCOMPARE(controller->property("folder").toUrl(),
                 QUrl::fromLocalFile(QFileInfo(m_dir.path()).canonicalFilePath()));
        tap(window.get(), QStringLiteral("folder:samples"));
        QTRY_VERIFY(settled() && findVisible(window.get(), QStringLiteral("image:code.png")));
        // Back inside the samples folder, the controller marks place 0 as current again.
        QCOMPARE(controller->property("currentPlace").toInt(), 0);

        tap(window.get(), QStringLiteral("galleryCancelButton"));
        QTRY_VERIFY(!gallery->property("visible").toBool());
    }

    void previewStretchesThePhotoOnBlack()
    {
        QQmlEngine engine;
        auto window =
            create(engine, "ImagePreviewView { objectName: 'preview'; anchors.fill: parent }");
        QVERIFY(window);
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        auto* preview = window->findChild<QQuickItem*>(QStringLiteral("preview"));
        QVERIFY(quickWindow && preview);
        QVERIFY(QTest::qWaitForWindowExposed(quickWindow));

        QImage shot = quickWindow->grabWindow();
        // Before any image is set, the preview shows black.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));

        // Left half red, right half blue: stretched, each colour fills its half of the view
        // from top to bottom although the photo is far wider than tall.
        QImage photo(200, 20, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                photo.setPixel(x, y, qRgb(255, 0, 0));
        preview->setProperty("image", photo);
        auto* photoView = preview->findChild<QQuickItem*>(QStringLiteral("photo"));
        QVERIFY(photoView);
        QTRY_VERIFY(photoView->property("ready").toBool());

        shot = quickWindow->grabWindow();
        // The device pixel ratio of the grab: at() takes logical window coordinates and scales
        // them into the grabbed image.
        const qreal ratio = shot.width() / qreal(quickWindow->width());
        auto at = [&](qreal x, qreal y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
        QCOMPARE(at(20, 10).red(), 255);
        // Fitted without stretching, a 200×20 photo in the 390-wide view would be only 39 pixels
        // high and centred. Red at y = 834 near the bottom therefore shows that the photo is
        // stretched to the full height.
        QCOMPARE(at(20, 834).red(), 255);
        QCOMPARE(at(370, 10).blue(), 255);
        QCOMPARE(at(370, 834).blue(), 255);
    }
};

// QTEST_MAIN starts a GUI application, which the windows these tests create require.
QTEST_MAIN(TestCaptureViews)
#include "tst_captureviews.moc"
