#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace veltrane {

class KeyValueStore;
class SecretStore;

// The signed-in user's profile and the two flags that decide what the interface shows.
// Every field is an optional text mirrored under its own key; each write goes to the store at
// once. The token and the password go to the secret store instead of the plain one.
class User : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString islogin READ isloginText NOTIFY isloginChanged)
    Q_PROPERTY(QString isGuest READ isGuestText NOTIFY isGuestChanged)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY isloginChanged)
    Q_PROPERTY(bool guest READ isGuestMode NOTIFY isGuestChanged)

public:
    enum class Field {
        mobile,
        username,
        jobnumber,
        ou1,
        ou2,
        token,
        islogin,
        asn,
        loginout,
        dept,
        password,
        positiongrade,
        position,
        verson,
        level,
        isGuest,
    };
    static constexpr std::size_t fieldCount = 16;
    static const std::array<Field, fieldCount>& allFields();
    [[nodiscard]] static QString key(Field field);
    [[nodiscard]] static bool isSecret(Field field);
    // The keys that live in the secret store ("token", "password").
    [[nodiscard]] static QStringList secretKeys();

    User(KeyValueStore& store, SecretStore& secrets, QObject* parent = nullptr);

    // Reads the secret fields again: for a session created before its secret store had
    // answered.
    void reloadSecrets();

    [[nodiscard]] std::optional<QString> value(Field field) const;
    void setValue(Field field, const std::optional<QString>& value);

#define VELTRANE_USER_FIELD(name, setter)                                                          \
    [[nodiscard]] std::optional<QString> name() const                                              \
    {                                                                                              \
        return value(Field::name);                                                                 \
    }                                                                                              \
    void setter(const std::optional<QString>& v)                                                   \
    {                                                                                              \
        setValue(Field::name, v);                                                                  \
    }
    VELTRANE_USER_FIELD(mobile, setMobile)
    VELTRANE_USER_FIELD(username, setUsername)
    VELTRANE_USER_FIELD(jobnumber, setJobnumber)
    VELTRANE_USER_FIELD(ou1, setOu1)
    VELTRANE_USER_FIELD(ou2, setOu2)
    VELTRANE_USER_FIELD(token, setToken)
    VELTRANE_USER_FIELD(islogin, setIslogin)
    VELTRANE_USER_FIELD(asn, setAsn)
    VELTRANE_USER_FIELD(loginout, setLoginout)
    VELTRANE_USER_FIELD(dept, setDept)
    VELTRANE_USER_FIELD(password, setPassword)
    VELTRANE_USER_FIELD(positiongrade, setPositiongrade)
    VELTRANE_USER_FIELD(position, setPosition)
    VELTRANE_USER_FIELD(verson, setVerson)
    VELTRANE_USER_FIELD(level, setLevel)
    VELTRANE_USER_FIELD(isGuest, setIsGuest)
#undef VELTRANE_USER_FIELD

    // A flag is on only when its text is exactly "true".
    [[nodiscard]] bool isSignedIn() const
    {
        return islogin() == QStringLiteral("true");
    }
    [[nodiscard]] bool isGuestMode() const
    {
        return isGuest() == QStringLiteral("true");
    }

    // The process-wide shared session, created from the configured stores on first use.
    static User& shared();
    // Chooses the stores the shared session is created from. Tests call it with fresh stores
    // and then resetShared() so that the next shared() starts over.
    static void setSharedStorage(std::shared_ptr<KeyValueStore> store,
                                 std::shared_ptr<SecretStore> secrets);
    static void resetShared();

    // Before the first screen: a session that says signed in (not as a guest) without a token it
    // can read could only fail every request, so it is signed out the way an expired token
    // signs out. Returns the account name for the sign-in screen then, else nothing.
    static std::optional<QString> signOutWithoutToken(User& appState, User& shared);
    // Drops the token from both sessions and from the secret store, so that no later request
    // is sent under the account it belonged to.
    static void forgetToken(User& appState, User& shared);

Q_SIGNALS:
    void isloginChanged();
    void isGuestChanged();

private:
    [[nodiscard]] QString isloginText() const
    {
        return islogin().value_or(QString());
    }
    [[nodiscard]] QString isGuestText() const
    {
        return isGuest().value_or(QString());
    }

    KeyValueStore& m_store;
    SecretStore& m_secrets;
    std::array<std::optional<QString>, fieldCount> m_values;
};

} // namespace veltrane
