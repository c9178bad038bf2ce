/*
 * Holds the sixteen session fields in an array indexed by the Field enum. At construction the
 * fields are loaded from the plain store, or from the secret store for token and password.
 * setValue writes memory and storage together and signals the two flags. A single shared session
 * is built lazily under a mutex from stores that tests can replace. Two helpers act on the
 * app-state and shared sessions together.
 */
#include "session/user.h"

#include "session/keyvaluestore.h"
#include "session/secretstore.h"

#include <mutex>

namespace veltrane {

namespace {

// The session holds references into store and secrets, so both are kept here beside it.
struct SharedSession
{
    std::mutex mutex;
    std::shared_ptr<KeyValueStore> store;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<User> user;
};

SharedSession& sharedSession()
{
    // A function-local static, so its construction is thread-safe on first use.
    static SharedSession session;
    return session;
}

} // namespace

const std::array<User::Field, User::fieldCount>& User::allFields()
{
    // Listed in declaration order, so the enumerators run 0 to 15 and can index m_values directly.
    static const std::array<Field, fieldCount> fields = {
        Field::mobile,   Field::username, Field::jobnumber, Field::ou1,
        Field::ou2,      Field::token,    Field::islogin,   Field::asn,
        Field::loginout, Field::dept,     Field::password,  Field::positiongrade,
        Field::position, Field::verson,   Field::level,     Field::isGuest,
    };
    return fields;
}

// These strings are the persisted keys. Renaming one means values stored under the old name are no
// longer read.
QString User::key(Field field)
{
    switch (field) {
    case Field::mobile:
        return QStringLiteral("mobile");
    case Field::username:
        return QStringLiteral("username");
    case Field::jobnumber:
        return QStringLiteral("jobnumber");
    case Field::ou1:
        return QStringLiteral("ou1");
    case Field::ou2:
        return QStringLiteral("ou2");
    case Field::token:
        return QStringLiteral("token");
    case Field::islogin:
        return QStringLiteral("islogin");
    case Field::asn:
        return QStringLiteral("asn");
    case Field::loginout:
        return QStringLiteral("loginout");
    case Field::dept:
        return QStringLiteral("dept");
    case Field::password:
        return QStringLiteral("password");
    case Field::positiongrade:
        return QStringLiteral("positiongrade");
    case Field::position:
        return QStringLiteral("position");
    case Field::verson:
        return QStringLiteral("verson");
    case Field::level:
        return QStringLiteral("level");
    case Field::isGuest:
        return QStringLiteral("isGuest");
    }
    // Every enumerator returns above; the trailing return only satisfies compilers.
    Q_UNREACHABLE();
    return QString();
}

bool User::isSecret(Field field)
{
    return field == Field::token || field == Field::password;
}

// Built in allFields order, so it yields "token" and then "password".
QStringList User::secretKeys()
{
    QStringList keys;
    for (Field field : allFields()) {
        if (isSecret(field))
            keys.append(key(field));
    }
    return keys;
}

User::User(KeyValueStore& store, SecretStore& secrets, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_secrets(secrets)
{
    // Secret fields get only what the secret store can answer from memory now. For a keychain
    // store whose preload has not finished, they stay absent until reloadSecrets().
    for (Field field : allFields()) {
        const QString name = key(field);
        m_values[static_cast<std::size_t>(field)] =
            isSecret(field) ? m_secrets.read(name) : m_store.value(name);
    }
}

// Plain fields keep their in-memory values; only token and password are read again.
void User::reloadSecrets()
{
    for (Field field : allFields()) {
        if (isSecret(field))
            m_values[static_cast<std::size_t>(field)] = m_secrets.read(key(field));
    }
}

std::optional<QString> User::value(Field field) const
{
    return m_values[static_cast<std::size_t>(field)];
}

// Memory is updated before storage, and the signal is emitted even when the value is unchanged.
void User::setValue(Field field, const std::optional<QString>& value)
{
    m_values[static_cast<std::size_t>(field)] = value;
    const QString name = key(field);
    if (isSecret(field))
        m_secrets.write(name, value);
    else
        m_store.setValue(name, value);

    // Only the two flags have signals; signedIn and guest share them with islogin and isGuest.
    if (field == Field::islogin)
        Q_EMIT isloginChanged();
    else if (field == Field::isGuest)
        Q_EMIT isGuestChanged();
}

User& User::shared()
{
    SharedSession& session = sharedSession();
    std::lock_guard lock(session.mutex);
    // Stores chosen by setSharedStorage before the first call are used. Otherwise the settings
    // store and a keychain store named "Veltrane" are created here.
    if (!session.user) {
        if (!session.store)
            session.store = std::make_shared<SettingsKeyValueStore>();
        if (!session.secrets)
            session.secrets = std::make_shared<KeychainSecretStore>(QStringLiteral("Veltrane"));
        session.user = std::make_unique<User>(*session.store, *session.secrets);
    }
    return *session.user;
}

// Affects only a session created after the call, which is why tests follow it with resetShared().
void User::setSharedStorage(std::shared_ptr<KeyValueStore> store,
                            std::shared_ptr<SecretStore> secrets)
{
    SharedSession& session = sharedSession();
    std::lock_guard lock(session.mutex);
    session.store = std::move(store);
    session.secrets = std::move(secrets);
}

void User::resetShared()
{
    SharedSession& session = sharedSession();
    std::lock_guard lock(session.mutex);
    // Destroys the shared session, so any reference taken earlier from shared() must not be used
    // again.
    session.user.reset();
}

std::optional<QString> User::signOutWithoutToken(User& appState, User& shared)
{
    // Any token value, even an empty string, counts as present and leaves the session alone.
    if (!appState.isSignedIn() || appState.isGuestMode() || shared.token())
        return std::nullopt;
    shared.setIslogin(QStringLiteral("false"));
    appState.setIslogin(QStringLiteral("false"));
    appState.setIsGuest(QStringLiteral("false"));
    // The name signs in by itself; the number only when one is bound.
    for (const std::optional<QString>& account : {shared.username(), shared.mobile()}) {
        if (account && !account->isEmpty())
            return account;
    }
    return QString();
}

void User::forgetToken(User& appState, User& shared)
{
    shared.setToken(std::nullopt);
    // When both arguments are the same object, the token is cleared only once.
    if (&appState != &shared)
        appState.setToken(std::nullopt);
}

} // namespace veltrane
