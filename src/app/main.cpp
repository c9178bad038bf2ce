#include "app/appcontext.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtWebView>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeltranePlugin)

int main(int argc, char* argv[])
{
    QtWebView::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QGuiApplication::setApplicationName(QStringLiteral("Veltrane"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(veltrane::Configuration::usage()), stdout);
        return 0;
    }

    auto store = std::make_shared<veltrane::SettingsKeyValueStore>();
    auto secrets = std::make_shared<veltrane::KeychainSecretStore>(QStringLiteral("Veltrane"));
    veltrane::AppContext context(veltrane::Configuration::load(arguments), store, secrets);
    veltrane::AppContext::registerQmlTypes(&context);

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Veltrane/Main.qml")));
    return QGuiApplication::exec();
}
