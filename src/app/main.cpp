#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "app/tour.h"

#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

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

// "--tour DIR" or "--tour=DIR": the directory the screens are written to.
std::optional<QString> tourDirectory(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tour") == 0 && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        if (std::strncmp(argv[i], "--tour=", 7) == 0)
            return QString::fromLocal8Bit(argv[i] + 7);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<QString> tour = tourDirectory(argc, argv);
    if (tour) {
        // Headless, with the software renderer so that every frame can be read back.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
            qputenv("QT_SCALE_FACTOR", "2");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    } else {
        // The embedded browser (WebEngine on Linux) draws through OpenGL shared with the scene.
        // With these two set before the application exists, the browser can load with the
        // first web page instead of at start-up (QtWebView::initialize() would load the whole
        // web engine before the first frame).
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }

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
        std::fputs("  --tour DIR  render every screen to PNG files in DIR and quit\n", stdout);
        return 0;
    }

    std::shared_ptr<veltrane::KeyValueStore> store;
    std::shared_ptr<veltrane::SecretStore> secrets;
    QTemporaryDir tourStore;
    if (tour) {
        store = std::make_shared<veltrane::SettingsKeyValueStore>(
            tourStore.filePath(QStringLiteral("session.ini")));
        secrets = std::make_shared<veltrane::MemorySecretStore>();
    } else {
        store = std::make_shared<veltrane::SettingsKeyValueStore>();
        secrets = std::make_shared<veltrane::KeychainSecretStore>(QStringLiteral("Veltrane"));
    }
    veltrane::AppContext::Platform platform;
    // Drafts live in the app's data folder, away from the settings file; the tour keeps its own.
    platform.draftDirectory = tour ? tourStore.filePath(QStringLiteral("drafts"))
                                   : veltrane::DraftStore::defaultDirectory();
    // Lets a failure say "no network" when the device knows it is offline.
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    veltrane::AppContext context(veltrane::Configuration::load(arguments), store, secrets,
                                 std::move(platform));
    veltrane::AppForeign::setInstance(&context);

    // The screen's version check waits for its first frame, the network set-up with it.
    if (!tour)
        context.versionChecker()->holdChecks();

    QQmlApplicationEngine engine;
    context.installImageProviders(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Veltrane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (tour)
        return veltrane::Tour(engine, context, *tour).run();
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        afterFirstScreenFrame(window, [&context] { context.versionChecker()->releaseChecks(); });
    } else {
        context.versionChecker()->releaseChecks();
    }
    return QGuiApplication::exec();
}
