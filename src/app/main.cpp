#include "app/appcontext.h"
#include "app/qmlregistration.h"

#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef Q_OS_ANDROID
#include <QJniObject>
#endif

Q_IMPORT_QML_PLUGIN(VeltranePlugin)

namespace {

// Off by default; "veltrane.startup.debug=true" in QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcStartup, "veltrane.startup", QtInfoMsg)

// Calls `shown` on the GUI thread after the first frame that shows a screen of the app (the
// sign-in stack or the main tabs), not the logo before it, and logs that frame: the start-up
// benchmark times the launch to this line.
void afterFirstScreenFrame(QQuickWindow* window, std::function<void()> shown)
{
    auto screenShown = std::make_shared<std::atomic_bool>(false);
    auto noted = std::make_shared<std::atomic_bool>(false);
    // Before each frame's sync, on the GUI thread.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [window, screenShown] {
            if (!*screenShown
                && (window->findChild<QObject*>(QStringLiteral("loginStack"))
                    || window->findChild<QObject*>(QStringLiteral("contentView"))))
                *screenShown = true;
        },
        Qt::DirectConnection);
    // After the frame is on screen, possibly on the render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, screenShown, noted, shown = std::move(shown)] {
            if (*screenShown && !noted->exchange(true)) {
                qCDebug(lcStartup) << "first frame of the first screen";
                QMetaObject::invokeMethod(window, shown, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

} // namespace

int main(int argc, char* argv[])
{
    // The embedded browser (WebEngine on Linux) draws through OpenGL shared with the scene.
    // With these two set before the application exists, the browser can load with the first
    // web page instead of at start-up (QtWebView::initialize() would load the whole web engine
    // before the first frame).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QGuiApplication app(argc, argv);
#ifdef Q_OS_ANDROID
    // Phones keep portrait: every screen is laid out for it (1: SCREEN_ORIENTATION_PORTRAIT).
    QJniObject(QNativeInterface::QAndroidApplication::context())
        .callMethod<void>("setRequestedOrientation", "(I)V", 1);
#endif
    QGuiApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QGuiApplication::setApplicationName(QStringLiteral("Veltrane"));
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(veltrane::Configuration::usage()), stdout);
        return 0;
    }

    auto store = std::make_shared<veltrane::SettingsKeyValueStore>();
    auto secrets = std::make_shared<veltrane::KeychainSecretStore>(QStringLiteral("Veltrane"));
    veltrane::AppContext::Platform platform;
    // Drafts live in the app's data folder, away from the settings file.
    platform.draftDirectory = veltrane::DraftStore::defaultDirectory();
    // Lets a failure say "no network" when the device knows it is offline.
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    veltrane::AppContext context(veltrane::Configuration::load(arguments), store, secrets,
                                 std::move(platform));
    veltrane::AppForeign::setInstance(&context);

    // The screen's version check waits for its first frame, the network set-up with it.
    context.versionChecker()->holdChecks();

    QQmlApplicationEngine engine;
    context.installImageProviders(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Veltrane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        afterFirstScreenFrame(window, [&context] { context.versionChecker()->releaseChecks(); });
    } else {
        context.versionChecker()->releaseChecks();
    }
    return QGuiApplication::exec();
}
