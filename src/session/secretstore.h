#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace veltrane {

// Where credentials live instead of the plain key-value store.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    [[nodiscard]] virtual std::optional<QString> read(const QString& key) const = 0;
    // An absent value deletes the entry.
    virtual void write(const QString& key, const std::optional<QString>& value) = 0;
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
// When no backend answers, it falls back to process memory and says so once in the log.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString serviceName);

    [[nodiscard]] std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const std::optional<QString>& value) override;
    [[nodiscard]] bool usesPlatformStore() const { return m_platformAvailable; }

private:
    std::optional<QString> readFromPlatform(const QString& key, bool* backendFailed) const;

    QString m_service;
    bool m_platformAvailable = true;
    // Values already read or written; the platform store is asked once per key.
    mutable QHash<QString, std::optional<QString>> m_cache;
};

} // namespace veltrane
