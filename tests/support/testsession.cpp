/*
 * Points User's shared storage at a settings file in a temporary directory and an in-memory secret
 * store for one test, and takes both away again on destruction.
 */
#include "testsession.h"

TestSession::TestSession()
    : m_store(std::make_shared<veltrane::SettingsKeyValueStore>(
        m_dir.filePath(QStringLiteral("settings.ini"))))
    , m_secrets(std::make_shared<veltrane::MemorySecretStore>())
{
    veltrane::User::setSharedStorage(m_store, m_secrets);
    // Reset after the stores are set, so the shared user reads the fresh, empty stores.
    veltrane::User::resetShared();
}

TestSession::~TestSession()
{
    // The reverse of construction: the shared user is cleared before its storage is taken away.
    veltrane::User::resetShared();
    veltrane::User::setSharedStorage(nullptr, nullptr);
}

QString TestSession::settingsFile() const
{
    return m_store->fileName();
}

std::unique_ptr<veltrane::User> TestSession::reload() const
{
    // Builds a separate User over the same stores, which shows what a later launch would read
    // back.
    return std::make_unique<veltrane::User>(*m_store, *m_secrets);
}
