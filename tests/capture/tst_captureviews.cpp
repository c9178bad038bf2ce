#include "capture/capturetypes.h"
#include "capturedoubles.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "capture/camerapickercontroller.h"
#include "capture/imagepickercontroller.h"
#include "capture/photolist.h"
#include "capture/qrcodescannerviewmodel.h"

using namespace veltrane;

namespace {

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
    if (!item->isVisible())
        return texts;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        texts << visibleTexts(child);
    return texts;
}

// Presses a button the way a tap would end.
void click(QObject* button)
{
    QVERIFY(button);
    QVERIFY(button->property("enabled").toBool());
    QMetaObject::invokeMethod(button, "clicked");
}

// Chooses `file` in an open file dialog and accepts it. (The dialog's own file list is Qt's;
// what is tested is what the view does with the choice.)
void choose(QObject* dialog, const QUrl& file)
{
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(dialog->setProperty("currentFolder",
                                QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path())));
    QVERIFY(dialog->setProperty("selectedFile", file));
    QCOMPARE(dialog->property("selectedFile").toUrl(), file);
    QMetaObject::invokeMethod(dialog, "accepted");
}

} // namespace

// The capture views as a screen shows them, on a machine without a camera.
class TestCaptureViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    CaptureDoubles m_doubles;
    QString m_codeFile;
    QString m_photoFile;

    std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Veltrane.Capture\n"
                          "ApplicationWindow {\n width: 390; height: 844; visible: true\n"
                          " property alias photos: photos\n PhotoList { id: photos }\n"
                              + body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/capture/Harness.qml")));
        std::unique_ptr<QObject> window(component.create());
        if (!window)
            qWarning() << component.errors();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_codeFile = m_dir.filePath(QStringLiteral("code.png"));
        QVERIFY(qrImage(LR"({"key":"A17"})").save(m_codeFile));
        m_photoFile = m_dir.filePath(QStringLiteral("photo.jpg"));
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(30, 140, 60));
        QVERIFY(photo.save(m_photoFile));
        CaptureServices services = m_doubles.services();
        services.library = std::make_shared<FilePhotoLibrary>(m_dir.path());
        setCaptureServices(services);
        registerCaptureQmlTypes();
    }

    void init()
    {
        // A QML error or binding warning is a failure of the view.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    }

    void scannerReadsCodesFromImageFiles()
    {
        QQmlEngine engine;
        auto window = create(engine, "QRCodeScannerView { objectName: 'view'; anchors.fill: parent }");
        QVERIFY(window);
        auto* view = window->findChild<QQuickItem*>(QStringLiteral("view"));
        QVERIFY(view);
        QTRY_VERIFY(visibleTexts(view).contains(QStringLiteral("未检测到摄像头")));
        QVERIFY(visibleTexts(view).contains(QStringLiteral("从图片识别二维码")));

        QSignalSpy found(view, SIGNAL(didFindCode(QString)));
        click(view->findChild<QObject*>(QStringLiteral("chooseImageButton")));
        choose(view->findChild<QObject*>(QStringLiteral("imageDialog")), QUrl::fromLocalFile(m_codeFile));
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 10000);
        QCOMPARE(found.first().first().toString(), QStringLiteral(R"({"key":"A17"})"));
    }

    void cameraTakesThePhotoFromAnImageFile()
    {
        QQmlEngine engine;
        auto window = create(engine, "CameraPicker { objectName: 'camera'; selectedImages: photos }");
        QVERIFY(window);
        auto* camera = window->findChild<QObject*>(QStringLiteral("camera"));
        auto* photos = window->property("photos").value<PhotoList*>();
        QVERIFY(camera && photos);
        QSignalSpy closed(camera, SIGNAL(closed()));
        m_doubles.languages->written.clear();

        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        QCOMPARE(m_doubles.languages->written, QList<QStringList>{{QStringLiteral("zh-Hans-CN")}});
        auto* content = camera->property("contentItem").value<QQuickItem*>();
        QVERIFY(visibleTexts(content).contains(QStringLiteral("未检测到摄像头")));
        QVERIFY(visibleTexts(content).contains(QStringLiteral("从图片文件拍照")));

        click(camera->findChild<QObject*>(QStringLiteral("chooseImageButton")));
        choose(camera->findChild<QObject*>(QStringLiteral("imageDialog")), QUrl::fromLocalFile(m_photoFile));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(photos->count(), 1);
        QCOMPARE(photos->at(0).size(), QSize(800, 600));
        QVERIFY(!camera->property("visible").toBool());

        // Opened again and cancelled: nothing more.
        QMetaObject::invokeMethod(camera, "open");
        QTRY_VERIFY(camera->property("opened").toBool());
        auto* cancel = camera->findChild<QQuickItem*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QMetaObject::invokeMethod(cancel, "clicked");
        QTRY_COMPARE(closed.size(), 2);
        QCOMPARE(photos->count(), 1);
    }

    void imagePickerAppendsTheChosenPictures()
    {
        QQmlEngine engine;
        auto window = create(engine, "ImagePicker { objectName: 'picker'; selectedImages: photos }");
        QVERIFY(window);
        auto* photos = window->property("photos").value<PhotoList*>();
        auto* view = window->findChild<QObject*>(QStringLiteral("picker"));
        auto* picker = window->findChild<ImagePickerController*>(QStringLiteral("imagePickerController"));
        auto* dialog = window->findChild<QObject*>(QStringLiteral("imageDialog"));
        QVERIFY(photos && view && picker && dialog);
        QSignalSpy closed(view, SIGNAL(closed()));

        QMetaObject::invokeMethod(view, "open");
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("选择照片（最多 8 张）"));
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(m_dir.path()));
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(photos->count(), 0);

        picker->pick({QUrl::fromLocalFile(m_photoFile), QUrl::fromLocalFile(m_codeFile)});
        QTRY_COMPARE(photos->count(), 2);
        QCOMPARE(picker->selectionLimit(), 6);
    }

    void previewStretchesThePhotoOnBlack()
    {
        QQmlEngine engine;
        auto window = create(engine, "ImagePreviewView { objectName: 'preview'; anchors.fill: parent }");
        QVERIFY(window);
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        auto* preview = window->findChild<QQuickItem*>(QStringLiteral("preview"));
        QVERIFY(quickWindow && preview);
        QVERIFY(QTest::qWaitForWindowExposed(quickWindow));

        QImage shot = quickWindow->grabWindow();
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
        const qreal ratio = shot.width() / qreal(quickWindow->width());
        auto at = [&](qreal x, qreal y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
        QCOMPARE(at(20, 10).red(), 255);
        QCOMPARE(at(20, 834).red(), 255);
        QCOMPARE(at(370, 10).blue(), 255);
        QCOMPARE(at(370, 834).blue(), 255);
    }
};

QTEST_MAIN(TestCaptureViews)
#include "tst_captureviews.moc"
