#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace veltrane {

// Where credentials live instead of the plain key-value store.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    [[nodiscard]] virtual std::optional<QString> read(const QString& key) const = 0;
    // An absent value deletes the entry.
    virtual void write(const QString& key, const std::optional<QString>& value) = 0;
    // Fetches `keys` ahead so that read() answers them from memory. `done` runs once, on the
    // calling thread, when they are in or the store has given up; a store that answers at once
    // runs it before returning.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; overrides keep `done`.
    virtual void preload(const QStringList& keys, std::function<void()> done)
    {
        Q_UNUSED(keys);
        done();
    }
};

// Keeps secrets for the life of the process only.
class MemorySecretStore final : public SecretStore
{
public:
    [[nodiscard]] std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const std::optional<QString>& value) override;

private:
    QHash<QString, QString> m_values;
};

// The platform's secure store through QtKeychain (Keychain, Keystore, Secret Service).
// Nothing here waits: preload() asks the platform in the background and read() answers from
// what arrived. When no backend answers in time, secrets live in process memory only, and the
// log says so once.
class KeychainSecretStore final : public SecretStore
{
public:
    static constexpr int preloadTimeoutMs = 3000;

    explicit KeychainSecretStore(QString serviceName);
    ~KeychainSecretStore() override;

    [[nodiscard]] std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const std::optional<QString>& value) override;
    void preload(const QStringList& keys, std::function<void()> done) override;
    [[nodiscard]] bool usesPlatformStore() const { return m_platformAvailable; }

private:
    void platformUnavailable();

    QString m_service;
    bool m_platformAvailable = true;
    // Ends the jobs' callbacks together with the store.
    std::unique_ptr<QObject> m_context;
    QHash<QString, std::optional<QString>> m_cache;
};

} // namespace veltrane
