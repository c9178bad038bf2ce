#include "session/secretstore.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace veltrane {

Q_LOGGING_CATEGORY(lcSecrets, "veltrane.secrets")

std::optional<QString> MemorySecretStore::read(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::write(const QString& key, const std::optional<QString>& value)
{
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
}

KeychainSecretStore::KeychainSecretStore(QString serviceName)
    : m_service(std::move(serviceName))
{
}

std::optional<QString> KeychainSecretStore::readFromPlatform(const QString& key,
                                                             bool* backendFailed) const
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // A desktop without a running secret service may never answer over D-Bus.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    *backendFailed = false;
    if (finished && job.error() == QKeychain::NoError)
        return job.textData();
    if (finished && job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    *backendFailed = true;
    return std::nullopt;
}

std::optional<QString> KeychainSecretStore::read(const QString& key) const
{
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    if (!m_platformAvailable)
        return std::nullopt;

    bool failed = false;
    std::optional<QString> value = readFromPlatform(key, &failed);
    if (failed) {
        auto* self = const_cast<KeychainSecretStore*>(this);
        self->m_platformAvailable = false;
        qCInfo(lcSecrets) << "No secure credential store is available; the token and password are"
                             " kept in memory for this process only.";
        return std::nullopt;
    }
    m_cache.insert(key, value);
    return value;
}

void KeychainSecretStore::write(const QString& key, const std::optional<QString>& value)
{
    // Ask once first, so that an unavailable backend is detected before anything is sent to it.
    (void)read(key);
    m_cache.insert(key, value);
    if (!m_platformAvailable)
        return;

    QKeychain::Job* job = nullptr;
    if (value) {
        auto* writeJob = new QKeychain::WritePasswordJob(m_service);
        writeJob->setTextData(*value);
        job = writeJob;
    } else {
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setKey(key);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [key](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError && finished->error() != QKeychain::EntryNotFound)
            qCWarning(lcSecrets) << "Could not update the secure store entry" << key << ":"
                                 << finished->errorString();
    });
    job->start();
}

} // namespace veltrane
