#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace veltrane {

// Deployment values: where the application service and its file store live, the Notes server
// named in data requests, the company web site, and an extra CA to trust. Read from a settings
// file, then the environment, then the command line; the later source wins.
struct Configuration
{
    static constexpr int defaultServicePort = 50000;
    static inline const QString contextPath = QStringLiteral("/VeltraneServer");
    static inline const QString fileStorePath =
        QStringLiteral("/scfastdfs/fastdfs/upload/file/sample");
    static inline const QString database = QStringLiteral("APDB13/vezira/SafetyCheck.nsf");

    QString serviceHost = QStringLiteral("localhost");
    // Fixed in production; tests move it to run against servers on free ports.
    int servicePort = defaultServicePort;
    QString notesServer = QStringLiteral("DemoNotes/Dalmere");
    QString companyWebsite = QStringLiteral("http://localhost:50001/");
    QString caFile;

    // https://host:port/VeltraneServer, without a trailing slash.
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] QUrl fileStoreUploadUrl() const;

    // Sources: the INI file named by --config or VELTRANE_CONFIG (else the application's config
    // location, veltrane.conf), then VELTRANE_* variables, then --option=value arguments.
    [[nodiscard]] static Configuration
    load(const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    [[nodiscard]] static QString usage();
};

} // namespace veltrane
