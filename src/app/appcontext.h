#pragma once

#include "service/accountoperations.h"
#include "service/bundleinfo.h"
#include "service/configuration.h"
#include "service/deviceinfo.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "session/keyvaluestore.h"
#include "session/secretstore.h"
#include "session/user.h"

#include <QObject>

#include <memory>

namespace veltrane {

// The composition root: builds every long-lived service once and hands them to QML.
class AppContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)

public:
    AppContext(Configuration configuration, std::shared_ptr<KeyValueStore> store,
               std::shared_ptr<SecretStore> secrets, QObject* parent = nullptr);
    ~AppContext() override;

    [[nodiscard]] User* appState() { return m_appState.get(); }
    [[nodiscard]] const Configuration& configuration() const { return m_network.configuration(); }
    [[nodiscard]] NetworkAccess& network() { return m_network; }
    [[nodiscard]] ServiceClient& serviceClient() { return m_client; }
    [[nodiscard]] AccountOperations& accountOperations() { return m_account; }
    [[nodiscard]] const BundleInfo& bundleInfo() const { return m_bundle; }

    // Makes the context reachable from QML as the singleton App in "Veltrane.Core".
    static void registerQmlTypes(AppContext* context);

private:
    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<SecretStore> m_secrets;
    NetworkAccess m_network;
    SystemDeviceInfo m_device;
    BuiltInBundleInfo m_bundle;
    ServiceClient m_client;
    AccountOperations m_account;
    std::unique_ptr<User> m_appState;
};

} // namespace veltrane
