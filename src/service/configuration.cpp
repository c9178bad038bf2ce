/*
 * Builds a Configuration from three sources in rising priority, an INI settings file, environment
 * variables and then command-line arguments, all applied through one option table so that each
 * later source overwrites the earlier. Each table row names the option's settings key, variable
 * and argument together with the member it sets. The same table also produces the usage text, and
 * the URL helpers join the resulting host, port and paths.
 */
#include "service/configuration.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace veltrane {

namespace {

// Each row sets exactly one of stringField and intField; apply chooses by whether stringField is
// null.
struct Option
{
    const char* settingsKey;
    const char* environmentName;
    const char* argumentName;
    QString Configuration::*stringField;
    int Configuration::*intField;
};

const Option options[] = {
    {"service/host", "VELTRANE_SERVICE_HOST", "--service-host", &Configuration::serviceHost,
     nullptr},
    {"service/port", "VELTRANE_SERVICE_PORT", "--service-port", nullptr,
     &Configuration::servicePort},
    {"notes/server", "VELTRANE_NOTES_SERVER", "--notes-server", &Configuration::notesServer,
     nullptr},
    {"company/website", "VELTRANE_COMPANY_WEBSITE", "--company-website",
     &Configuration::companyWebsite, nullptr},
    {"tls/caFile", "VELTRANE_CA_FILE", "--ca-file", &Configuration::caFile, nullptr},
};

void apply(Configuration& config, const Option& option, const QString& value)
{
    if (option.stringField) {
        config.*option.stringField = value;
        return;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    // A port must lie in 1..65535; "0", "70000" or "80a" warn and keep the value from the earlier
    // source.
    if (ok && number > 0 && number < 65536)
        config.*option.intField = number;
    else
        qWarning("Ignoring %s: \"%s\" is not a port number", option.argumentName,
                 qPrintable(value));
}

// Looks for "--name=value" or "--name value".
std::optional<QString> argumentValue(const QStringList& arguments, const QString& name)
{
    // The loop keeps scanning after a match, so the last occurrence wins: "--service-port=1
    // --service-port 2" gives "2". A bare name as the final argument has no value and is ignored.
    std::optional<QString> found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(name + QLatin1Char('=')))
            found = argument.mid(name.size() + 1);
        else if (argument == name && i + 1 < arguments.size())
            found = arguments.at(++i);
    }
    return found;
}

} // namespace

QString Configuration::baseUrl() const
{
    return QStringLiteral("https://%1:%2%3").arg(serviceHost).arg(servicePort).arg(contextPath);
}

QUrl Configuration::fileStoreUploadUrl() const
{
    return QUrl(
        QStringLiteral("https://%1:%2%3").arg(serviceHost).arg(servicePort).arg(fileStorePath));
}

Configuration Configuration::load(const QStringList& arguments,
                                  const QProcessEnvironment& environment)
{
    Configuration config;

    QString settingsFile = environment.value(QStringLiteral("VELTRANE_CONFIG"));
    // --config overrides VELTRANE_CONFIG; an empty result from both falls back to veltrane.conf in
    // the application config directory.
    if (const auto fromArguments = argumentValue(arguments, QStringLiteral("--config")))
        settingsFile = *fromArguments;
    if (settingsFile.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (!dir.isEmpty())
            settingsFile = QDir(dir).filePath(QStringLiteral("veltrane.conf"));
    }
    // A settings file that does not exist is skipped without a warning.
    if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        for (const Option& option : options) {
            const QVariant value = settings.value(QLatin1String(option.settingsKey));
            // Keys absent from the file give an invalid value, so only present keys replace the
            // defaults.
            if (value.isValid())
                apply(config, option, value.toString());
        }
    }

    for (const Option& option : options) {
        const QString name = QLatin1String(option.environmentName);
        // A variable that is set but empty still applies: a text member becomes empty and a port
        // warns.
        if (environment.contains(name))
            apply(config, option, environment.value(name));
    }

    for (const Option& option : options) {
        if (const auto value = argumentValue(arguments, QLatin1String(option.argumentName)))
            apply(config, option, *value);
    }
    return config;
}

QString Configuration::usage()
{
    QString text =
        QStringLiteral("Configuration (settings file, then environment, then arguments):\n"
                       "  --config=FILE  (VELTRANE_CONFIG)  INI settings file\n");
    for (const Option& option : options) {
        text += QStringLiteral("  %1=VALUE  (%2; [%3] in the settings file)\n")
                    .arg(QLatin1String(option.argumentName), QLatin1String(option.environmentName),
                         QLatin1String(option.settingsKey));
    }
    return text;
}

} // namespace veltrane
