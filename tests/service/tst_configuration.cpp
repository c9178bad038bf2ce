/*
 * Tests Configuration::load, which merges an INI file named by VELTRANE_CONFIG, environment
 * variables and command-line arguments. laterSourcesWin sets some values in more than one source
 * to show the order of precedence: arguments over environment over file. It also checks the URLs
 * built from host and port. The other tests point at a missing file to see the defaults.
 */
#include "service/configuration.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using veltrane::Configuration;

class TestConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterSourcesWin()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("veltrane.conf"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("service/host"), QStringLiteral("from-file"));
            settings.setValue(QStringLiteral("notes/server"), QStringLiteral("notes-file"));
            settings.setValue(QStringLiteral("company/website"), QStringLiteral("http://file/"));
            settings.setValue(QStringLiteral("tls/caFile"), QStringLiteral("/file/ca.pem"));
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELTRANE_CONFIG"), file);
        env.insert(QStringLiteral("VELTRANE_SERVICE_HOST"), QStringLiteral("from-env"));
        env.insert(QStringLiteral("VELTRANE_NOTES_SERVER"), QStringLiteral("notes-env"));
        // The host uses the --name=value form and the port the separate-value form, so both
        // argument styles are covered.
        const QStringList arguments{QStringLiteral("veltrane"),
                                    QStringLiteral("--service-host=from-args"),
                                    QStringLiteral("--service-port"), QStringLiteral("50443")};

        const Configuration config = Configuration::load(arguments, env);
        QCOMPARE(config.serviceHost, QStringLiteral("from-args"));
        QCOMPARE(config.servicePort, 50443);
        QCOMPARE(config.notesServer, QStringLiteral("notes-env"));
        QCOMPARE(config.companyWebsite, QStringLiteral("http://file/"));
        QCOMPARE(config.caFile, QStringLiteral("/file/ca.pem"));
        // Both URLs use https with the argument host and port. Only the service base carries the
        // VeltraneServer context path, and the file-store upload URL has its own path.
        QCOMPARE(config.baseUrl(), QStringLiteral("https://from-args:50443/VeltraneServer"));
        QCOMPARE(
            config.fileStoreUploadUrl(),
            QUrl(QStringLiteral("https://from-args:50443/scfastdfs/fastdfs/upload/file/sample")));
    }

    void defaultsPointAtTheLocalDemoServer()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELTRANE_CONFIG"), QStringLiteral("/nonexistent/veltrane.conf"));
        const Configuration config = Configuration::load({}, env);
        QCOMPARE(config.baseUrl(), QStringLiteral("https://localhost:50000/VeltraneServer"));
    }

    // 99999 is beyond the largest TCP port, 65535, so the value is discarded and the default port
    // 50000 stays.
    void badPortIsIgnored()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELTRANE_CONFIG"), QStringLiteral("/nonexistent"));
        env.insert(QStringLiteral("VELTRANE_SERVICE_PORT"), QStringLiteral("99999"));
        QCOMPARE(Configuration::load({}, env).servicePort, 50000);
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
