#pragma once

#include "session/keyvaluestore.h"
#include "session/secretstore.h"
#include "session/user.h"

#include <QTemporaryDir>

#include <memory>

// A fresh settings file and secret store behind User::shared() for the life of a test.
class TestSession
{
public:
    TestSession();
    ~TestSession();

    [[nodiscard]] QString settingsFile() const;
    [[nodiscard]] std::shared_ptr<veltrane::SettingsKeyValueStore> store() const { return m_store; }
    [[nodiscard]] std::shared_ptr<veltrane::MemorySecretStore> secrets() const { return m_secrets; }
    // A new object over the same stores, as a restart would create it.
    [[nodiscard]] std::unique_ptr<veltrane::User> reload() const;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<veltrane::SettingsKeyValueStore> m_store;
    std::shared_ptr<veltrane::MemorySecretStore> m_secrets;
};
