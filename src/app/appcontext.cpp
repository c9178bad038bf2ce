#include "app/appcontext.h"

#include "capture/capturetypes.h"

#include <QQmlEngine>

namespace veltrane {

AppContext::AppContext(Configuration configuration, std::shared_ptr<KeyValueStore> store,
                       std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_secrets(std::move(secrets))
    , m_network(std::move(configuration))
    , m_client(m_network, m_device)
    , m_account(m_client, m_bundle)
    , m_appState(std::make_unique<User>(*m_store, *m_secrets))
{
    User::setSharedStorage(m_store, m_secrets);
}

AppContext::~AppContext() = default;

void AppContext::registerQmlTypes(AppContext* context)
{
    registerCaptureQmlTypes();
    qmlRegisterUncreatableType<User>("Veltrane.Core", 1, 0, "User",
                                     QStringLiteral("The sessions are made by the app"));
    qmlRegisterSingletonInstance("Veltrane.Core", 1, 0, "App", context);
}

} // namespace veltrane
