/*
 * Reads and writes optional text values through QSettings, either the application's own settings
 * or a named INI file. An absent value removes its key, and each write is synced before it
 * returns.
 */
#include "session/keyvaluestore.h"

namespace veltrane {

SettingsKeyValueStore::SettingsKeyValueStore()
    : m_settings(std::make_unique<QSettings>())
{
}

SettingsKeyValueStore::SettingsKeyValueStore(const QString& iniFileName)
    : m_settings(std::make_unique<QSettings>(iniFileName, QSettings::IniFormat))
{
}

std::optional<QString> SettingsKeyValueStore::value(const QString& key) const
{
    const QVariant stored = m_settings->value(key);
    // A missing key and a stored value whose type is not a string both read as absent.
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

void SettingsKeyValueStore::setValue(const QString& key, const std::optional<QString>& value)
{
    if (value)
        m_settings->setValue(key, *value);
    else
        m_settings->remove(key);
    m_settings->sync();
}

} // namespace veltrane
