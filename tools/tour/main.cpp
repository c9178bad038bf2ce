// veltrane-tour: walks through the app's screens headless and writes one PNG per screen.
// Beside the app rather than in it, so that the shipped client carries no tour code.

#include "app/appcontext.h"
#include "app/qmlregistration.h"
#include "tour.h"

#include <QFont>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeltranePlugin)

namespace {

// The last argument, unless it is an option: the directory the screens are written to. Options
// before it may take their value in the next argument, so only the last one is unambiguous.
QString outputDirectory(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.last().startsWith(QLatin1Char('-')))
        return QString();
    return arguments.last();
}

} // namespace

int main(int argc, char* argv[])
{
    // Headless, with the software renderer so that every frame can be read back.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QGuiApplication::setApplicationName(QStringLiteral("Veltrane"));
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QStringList arguments = QGuiApplication::arguments();
    const QString output = outputDirectory(arguments);
    if (output.isEmpty() || arguments.contains(QStringLiteral("--help"))) {
        std::fputs("Usage: veltrane-tour [configuration] DIR\n"
                   "Renders every screen to PNG files in DIR and quits.\n",
                   output.isEmpty() ? stderr : stdout);
        std::fputs(qPrintable(veltrane::Configuration::usage()),
                   output.isEmpty() ? stderr : stdout);
        return output.isEmpty() ? 2 : 0;
    }

    // A throwaway session store and drafts folder: nothing of the user's own is touched.
    QTemporaryDir store;
    veltrane::AppContext::Platform platform;
    platform.draftDirectory = store.filePath(QStringLiteral("drafts"));
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    veltrane::AppContext context(veltrane::Configuration::load(arguments),
                                 std::make_shared<veltrane::SettingsKeyValueStore>(
                                     store.filePath(QStringLiteral("session.ini"))),
                                 std::make_shared<veltrane::MemorySecretStore>(),
                                 std::move(platform));
    veltrane::AppForeign::setInstance(&context);

    QQmlApplicationEngine engine;
    context.installImageProviders(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Veltrane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return veltrane::Tour(engine, context, output).run();
}
