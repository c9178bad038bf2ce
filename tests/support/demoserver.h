#pragma once

#include "service/configuration.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The real demo server, started on free ports with a throwaway data directory for one test.
class DemoServer
{
public:
    // Arguments that make password hashing cheap enough for tests.
    static inline const QStringList fastHashing{QStringLiteral("--pbkdf2-iterations"),
                                                QStringLiteral("1000")};

    DemoServer() = default;
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Starts the server and waits until it listens; false (with a warning) when it does not.
    [[nodiscard]] bool start(const QStringList& extraArguments = {});
    // Stops the server, as a server that went away would; restart() brings it back on the
    // same ports with the same data.
    void stop();
    [[nodiscard]] bool restart();

    // Client configuration that reaches this server and trusts its CA.
    [[nodiscard]] veltrane::Configuration configuration() const;
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] quint16 filePort() const { return m_filePort; }
    [[nodiscard]] QString caFile() const { return m_caFile; }
    [[nodiscard]] QString dataDirectory() const { return m_dir.path(); }
    // Everything the server wrote to its log so far.
    [[nodiscard]] QString log();
    // The last verification code the server "sent" to a number, waiting a little for it.
    [[nodiscard]] QString lastSmsCode(const QString& mobile);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
    quint16 m_filePort = 0;
    QString m_caFile;
    QStringList m_extraArguments;
};
