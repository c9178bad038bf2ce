/*
 * Keeps secrets either in a process-local hash or in the platform store through QtKeychain. The
 * keychain store answers read() only from its cache. preload() fills that cache with one
 * background read job per key, bounded by a timeout. write() updates the cache at once and sends
 * the platform job afterwards. Any platform error or timeout switches the store to memory-only,
 * and nothing in this code ever switches it back.
 */
#include "session/secretstore.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace veltrane {

Q_LOGGING_CATEGORY(lcSecrets, "veltrane.secrets")

namespace {

// On Linux every backend (Secret Service, KWallet) is reached over the session bus. Without
// one, asking could only fail, after the first screen had waited for the answer.
bool platformStoreReachable()
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // A session bus address in the environment is taken to mean the bus can be reached.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without that address, the bus counts as reachable only when its socket exists at
    // $XDG_RUNTIME_DIR/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
#else
    // Other platforms have no bus to check, so they are always treated as reachable.
    return true;
#endif
}

} // namespace

std::optional<QString> MemorySecretStore::read(const QString& key) const
{
    const auto it = m_values.constFind(key);
    // A key never written, or written as absent and so removed, reads as nullopt.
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

// m_context is the receiver for every timer and job callback. Because it is destroyed with the
// store, callbacks that arrive later are disconnected and never touch a dead this.
KeychainSecretStore::KeychainSecretStore(QString serviceName)
    : m_service(std::move(serviceName))
    , m_context(std::make_unique<QObject>())
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

// Runs any number of times but logs only on the first switch to memory-only.
void KeychainSecretStore::platformUnavailable()
{
    if (!m_platformAvailable)
        return;
    m_platformAvailable = false;
    qCInfo(lcSecrets) << "No secure credential store is available; the token and password are"
                         " kept in memory for this process only.";
}

void KeychainSecretStore::preload(const QStringList& keys, std::function<void()> done)
{
    // Shared by the timeout and every job callback. remaining counts the jobs still out, and over
    // makes sure done runs once.
    struct Pending
    {
        qsizetype remaining = 0;
        bool over = false;
        std::function<void()> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->remaining = keys.size();
    pending->done = std::move(done);
    // Whichever comes first (an early exit, the last job or the timeout) runs done; every later
    // arrival is dropped.
    const auto finish = [pending] {
        if (pending->over)
            return;
        pending->over = true;
        pending->done();
    };
    // No keys, or a store already in memory-only mode, completes at once, before preload returns.
    if (keys.isEmpty() || !m_platformAvailable) {
        finish();
        return;
    }
    if (!platformStoreReachable()) {
        platformUnavailable();
        finish();
        return;
    }
    // A desktop without a running secret service may never answer over D-Bus.
    QTimer::singleShot(preloadTimeoutMs, m_context.get(), [this, pending, finish] {
        if (pending->over)
            return;
        platformUnavailable();
        finish();
    });
    // All jobs are started together, so the wait is bounded by the slowest one rather than by
    // their sum.
    for (const QString& key : keys) {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(true);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, m_context.get(),
                         [this, key, pending, finish](QKeychain::Job* finished) {
                             // An answer that comes after the timeout is ignored and adds nothing
                             // to the cache.
                             if (pending->over)
                                 return;
                             const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                             // A found entry caches its text, and a missing entry caches an
                             // explicit nullopt. Any other error switches to memory-only but still
                             // counts down. With two keys where the token is found and the
                             // password is not, remaining goes 2, 1, 0 and done runs once.
                             if (read->error() == QKeychain::NoError)
                                 m_cache.insert(key, read->textData());
                             else if (read->error() == QKeychain::EntryNotFound)
                                 m_cache.insert(key, std::nullopt);
                             else
                                 platformUnavailable();
                             if (--pending->remaining == 0)
                                 finish();
                         });
        job->start();
    }
}

std::optional<QString> KeychainSecretStore::read(const QString& key) const
{
    // Only what preload() or an earlier write brought in; asking now would mean waiting.
    return m_cache.value(key, std::nullopt);
}

void KeychainSecretStore::write(const QString& key, const std::optional<QString>& value)
{
    // The cache is written first, so read() returns the new value at once, even in memory-only
    // mode or when the platform job later fails.
    m_cache.insert(key, value);
    if (!m_platformAvailable)
        return;

    QKeychain::Job* job = nullptr;
    if (value) {
        auto* writeJob = new QKeychain::WritePasswordJob(m_service);
        writeJob->setTextData(*value);
        job = writeJob;
    } else {
        // An absent value deletes the platform entry rather than storing an empty one.
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setKey(key);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, m_context.get(),
                     [this, key](QKeychain::Job* finished) {
                         // EntryNotFound counts as success, because deleting an entry that does
                         // not exist leaves the wanted state.
                         if (finished->error() == QKeychain::NoError
                             || finished->error() == QKeychain::EntryNotFound)
                             return;
                         qCWarning(lcSecrets) << "Could not update the secure store entry" << key
                                              << ":" << finished->errorString();
                         // Later writes then stay in memory only; the cache already holds this
                         // value.
                         platformUnavailable();
                     });
    job->start();
}

} // namespace veltrane
