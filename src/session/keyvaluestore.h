#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace veltrane {

// Text values by key, persisted across restarts; every write is flushed before it returns.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    [[nodiscard]] virtual std::optional<QString> value(const QString& key) const = 0;
    // An absent value removes the key.
    virtual void setValue(const QString& key, const std::optional<QString>& value) = 0;
};

// The platform's settings store (user defaults on iOS, an INI file on Linux).
class SettingsKeyValueStore final : public KeyValueStore
{
public:
    SettingsKeyValueStore(); // the application's own settings
    explicit SettingsKeyValueStore(const QString& iniFileName);

    [[nodiscard]] std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const std::optional<QString>& value) override;
    [[nodiscard]] QString fileName() const { return m_settings->fileName(); }

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace veltrane
