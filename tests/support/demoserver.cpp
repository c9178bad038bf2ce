/*
 * Runs the demo server as a child process for one test and reads back where it listens. start()
 * launches it with the temporary data directory and the remembered ports, then polls until the
 * server writes server.json there and takes the real port, file port and CA file from it. Those
 * values stay in the members, so restart() (stop, remove the old server.json, start with the same
 * extra arguments) comes back on the same ports. Output from both channels builds up in m_log
 * through log(), which lastSmsCode() scans again and again.
 */
#include "demoserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

DemoServer::~DemoServer()
{
    // Without this stop() the child process would outlive the object; stop() does nothing when the
    // process has already ended.
    stop();
}

void DemoServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks the process to quit first; after 5 s without exit kill() forces it, and the second
        // wait gives the kill up to 2 s so the process is gone before its ports are used again.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool DemoServer::restart()
{
    stop();
    // Keep what the first run logged.
    m_log += QString::fromUtf8(m_process.readAll());
    // start() waits for server.json to appear, so a leftover file would end that wait before the
    // new process had written its ports.
    QFile::remove(m_dir.filePath(QStringLiteral("server.json")));
    return start(m_extraArguments);
}

bool DemoServer::start(const QStringList& extraArguments)
{
#ifndef VELTRANE_DEMO_SERVER
    // Without a server path in the build, start() always returns false, so a test that needs it
    // fails at once.
    Q_UNUSED(extraArguments)
    qWarning("the demo server is not part of this build");
    return false;
#else
    // Kept so that restart() can pass the same arguments again.
    m_extraArguments = extraArguments;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Free ports the first time; the same ones again after a stop.
    QStringList arguments{QStringLiteral("--data"),      m_dir.path(),
                          QStringLiteral("--port"),      QString::number(m_port),
                          QStringLiteral("--file-port"), QString::number(m_filePort)};
    arguments += extraArguments;
    m_process.start(QStringLiteral(VELTRANE_DEMO_SERVER), arguments);
    if (!m_process.waitForStarted(10000)) {
        qWarning("demo server did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    const QString stateFile = m_dir.filePath(QStringLiteral("server.json"));
    // The wait lasts up to 60 s, but it also ends as soon as the process exits, so a server that
    // crashes at startup fails at once with its log in the warning.
    QDeadlineTimer deadline(60000);
    while (!QFile::exists(stateFile)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            qWarning("demo server did not come up:\n%s", qPrintable(log()));
            return false;
        }
        QTest::qWait(20);
    }
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    // A missing key reads as 0 through toInt(), so a state file without a port makes start()
    // return false; the file port is not checked.
    m_port = quint16(state.value(QStringLiteral("port")).toInt());
    m_filePort = quint16(state.value(QStringLiteral("filePort")).toInt());
    m_caFile = state.value(QStringLiteral("caFile")).toString();
    return m_port != 0 && !m_caFile.isEmpty();
#endif
}

veltrane::Configuration DemoServer::configuration() const
{
    veltrane::Configuration config;
    config.serviceHost = QStringLiteral("localhost");
    config.servicePort = m_port;
    config.caFile = m_caFile;
    return config;
}

QString DemoServer::log()
{
    m_log += QString::fromUtf8(m_process.readAll());
    return m_log;
}

// Each pass rescans the whole log and keeps the last match, so when two codes went to the same
// number the newer one wins. Passes repeat every 20 ms for up to 5 s, and at least one always
// runs; the result is empty when nothing matched. The number is escaped, so a character such as +
// matches literally.
QString DemoServer::lastSmsCode(const QString& mobile)
{
    const QRegularExpression line(
        QStringLiteral("SMS to %1: code (\\d+)").arg(QRegularExpression::escape(mobile)));
    QDeadlineTimer deadline(5000);
    do {
        QString code;
        auto it = line.globalMatch(log());
        while (it.hasNext())
            code = it.next().captured(1);
        if (!code.isEmpty())
            return code;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return QString();
}
