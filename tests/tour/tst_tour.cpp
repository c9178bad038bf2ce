#include "demoserver.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// veltrane-tour run as a user would run it against a demo server: it must finish cleanly (every
// control it taps was there) and leave every screen it walks through as a picture.
class TestTour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_output.isValid());
        QVERIFY(m_server.start({QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000")}));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The gallery's sample pictures are the demo server's QR codes; no settings file of the
        // user's may point the tour elsewhere.
        environment.insert(QStringLiteral("VELTRANE_PICTURES_DIR"),
                           QDir(m_server.dataDirectory()).filePath(QStringLiteral("qr")));
        environment.insert(QStringLiteral("VELTRANE_CONFIG"),
                           m_output.filePath(QStringLiteral("none.conf")));
        QProcess tour;
        tour.setProcessEnvironment(environment);
        tour.setProcessChannelMode(QProcess::MergedChannels);
        tour.start(QStringLiteral(VELTRANE_TOUR),
                   {QStringLiteral("--service-host=localhost"),
                    QStringLiteral("--service-port=%1").arg(m_server.port()),
                    QStringLiteral("--ca-file=%1").arg(m_server.caFile()), m_output.path()});
        QVERIFY2(tour.waitForStarted(), qPrintable(tour.errorString()));
        // A deadline, not a pause: the tour ends as soon as its last screen is written.
        QTRY_VERIFY_WITH_TIMEOUT(tour.state() == QProcess::NotRunning, 840000);
        const QByteArray log = tour.readAll();
        QVERIFY2(tour.exitStatus() == QProcess::NormalExit && tour.exitCode() == 0,
                 log.constData());
    }

    void screen_data()
    {
        QTest::addColumn<QString>("name");
        const char* const screens[] = {
            // Signed out, then as a guest.
            "01-login", "02-login-empty-account", "03-reset-password", "04-home-guest",
            "05-guest-refused", "06-hazard-guest", "07-scanner", "07b-scanner-gallery",
            "08-announcement-invalid", "09-settings-guest",
            // Signed in: home, settings and the account screens.
            "10-home", "11-settings", "12-change-password", "13-bind-phone",
            "14-bind-phone-invalid-number",
            // Today's inspections down to a photograph, and an unknown check number.
            "16-today-inspections", "17-check-records", "18-check-sheet", "19-photo-full-size",
            "20-check-sheet-error",
            // An on-site inspection from the list to the submitted check.
            "21-onsite-list", "22-onsite-camera", "23-onsite-sheet", "24-onsite-validation",
            "25-onsite-judged", "26-onsite-photos", "27-onsite-source", "28-onsite-busy",
            "29-onsite-submitted", "30-onsite-check-listed",
            // A hazard report, submitted, and a form restored from its draft.
            "31-hazard-form", "32-hazard-second-level-alert", "33-hazard-refused",
            "34-hazard-wheel", "35-hazard-photo-source", "36-hazard-filled", "37-hazard-submitted",
            "39-hazard-restored",
            // A newer release on the service.
            "15-update-prompt"};
        for (const char* screen : screens)
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }

    void screen()
    {
        QFETCH(QString, name);
        const QFileInfo picture(m_output.filePath(name + QStringLiteral(".png")));
        QVERIFY2(picture.exists(), qPrintable(picture.filePath()));
        QVERIFY(picture.size() > 0);
    }

private:
    QTemporaryDir m_output;
    DemoServer m_server;
};

QTEST_GUILESS_MAIN(TestTour)
#include "tst_tour.moc"
