/*
 * Implements the account requests on top of the ServiceClient: each operation builds a JSON
 * parameter object, posts it to a fixed path and turns the reply into the caller's callback, while
 * failure callbacks go straight to the client. Sign-in picks its path from the account's shape,
 * then copies the reply's "userinfo" record into the client's session through storeSignIn before
 * handing that session over. The plain operations go through simple, which drops the reply body
 * and only signals completion. The binding request also writes the bound number into the session
 * itself.
 */
#include "service/accountoperations.h"

#include "service/bundleinfo.h"
#include "session/user.h"

#include <QRegularExpression>

namespace veltrane {

bool isMobileNumber(const QString& text)
{
    // Compiled once and anchored, so the whole text must match: "13812345678" passes, while
    // "+8613812345678" or a trailing space fails.
    static const QRegularExpression mobile(
        QRegularExpression::anchoredPattern(QStringLiteral("1[0-9]{10}")));
    return mobile.match(text).hasMatch();
}

AccountOperations::AccountOperations(ServiceClient& client, const BundleInfo& bundle)
    : m_client(client)
    , m_bundle(bundle)
{
}

QString AccountOperations::loginPath(const QString& account)
{
    return isMobileNumber(account) ? QStringLiteral("/notes/MobileLogin")
                                   : QStringLiteral("/notes/NotesLogin");
}

bool AccountOperations::storeSignIn(const QJsonObject& reply, User& session) const
{
    // Both checks return before any setter runs, so an unusable reply leaves the session exactly
    // as it was.
    const QJsonValue info = reply.value(QStringLiteral("userinfo"));
    if (!info.isObject())
        return false;
    const QJsonObject record = info.toObject();
    // Only the presence of "token" is checked, not its type, so a non-text token passes here and
    // is then stored as nullopt.
    if (!record.contains(QStringLiteral("token")))
        return false;

    // A member counts only when it is a JSON string; a number such as a numeric jobnumber becomes
    // nullopt rather than being converted.
    const auto text = [&record](const char* name) -> std::optional<QString> {
        const QJsonValue value = record.value(QLatin1String(name));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    session.setMobile(text("mobile"));
    session.setUsername(text("username"));
    session.setJobnumber(text("jobnumber"));
    session.setOu1(text("ou1"));
    session.setOu2(text("ou2"));
    // These flags are fixed texts set on every successful sign-in, not read from the reply.
    session.setIslogin(QStringLiteral("true"));
    session.setToken(text("token"));
    session.setDept(text("dept"));
    session.setPassword(text("password"));
    session.setPositiongrade(text("positiongrade"));
    session.setPosition(text("position"));
    session.setLoginout(QStringLiteral("false"));
    // The version comes from the installed build, not from the reply.
    session.setVerson(m_bundle.value(BundleInfo::shortVersionKey));
    session.setLevel(text("level"));
    session.setIsGuest(QStringLiteral("false"));
    return true;
}

void AccountOperations::login(const QString& account, const QString& password,
                              const std::function<void(User&)>& success,
                              const FailureCallback& failure)
{
    // The account goes under "mobile" whichever path loginPath chose.
    QJsonObject parameters{{QStringLiteral("mobile"), account},
                           {QStringLiteral("password"), password}};
    // The reply lambda captures this and uses m_client, so this object must still exist when the
    // reply arrives.
    m_client.request(
        loginPath(account), HttpMethod::Post, std::move(parameters),
        [this, success, failure](const AppResponse& response) {
            // The session is fetched when the reply comes, filled by storeSignIn, and only then
            // passed to success; an unusable reply calls failure with -1 and signInFailed instead.
            User& session = m_client.session();
            if (!storeSignIn(response.json, session)) {
                failure(-1, signInFailed);
                return;
            }
            success(session);
        },
        failure);
}

void AccountOperations::simple(const QString& path, QJsonObject parameters, Done success,
                               FailureCallback failure)
{
    // The reply object is ignored; success takes no arguments.
    m_client.request(
        path, HttpMethod::Post, std::move(parameters),
        [success = std::move(success)](const AppResponse&) { success(); }, std::move(failure));
}

void AccountOperations::verifyRegistCode(const QString& mobile, Done success,
                                         FailureCallback failure)
{
    simple(QStringLiteral("/notes/verifyRegistCode"), {{QStringLiteral("mobile"), mobile}},
           std::move(success), std::move(failure));
}

void AccountOperations::verifyRegistReCode(const QString& mobile, Done success,
                                           FailureCallback failure)
{
    simple(QStringLiteral("/notes/verifyRegistReCode"), {{QStringLiteral("mobile"), mobile}},
           std::move(success), std::move(failure));
}

void AccountOperations::notesTellNo(const QString& code, const QString& username,
                                    const QString& password, const QString& mobile,
                                    std::function<void(const QString&)> success,
                                    FailureCallback failure)
{
    QJsonObject parameters{{QStringLiteral("code"), code},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("username"), username},
                           {QStringLiteral("mobile"), mobile}};
    m_client.request(
        QStringLiteral("/notes/NotesTellNo"), HttpMethod::Post, std::move(parameters),
        [this, mobile, success = std::move(success)](const AppResponse& response) {
            // Stored here rather than by the screen, which may be gone when the reply comes.
            m_client.session().setMobile(mobile);
            success(response.msg.value_or(QString()));
        },
        std::move(failure));
}

void AccountOperations::notesForgetPassword(const QString& code, const QString& mobile,
                                            const QString& repassword, Done success,
                                            FailureCallback failure)
{
    simple(QStringLiteral("/notes/NotesForgetPassword"),
           {{QStringLiteral("code"), code},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("repassword"), repassword}},
           std::move(success), std::move(failure));
}

void AccountOperations::notesChangePassword(const QString& code, const QString& mobile,
                                            const QString& name, const QString& repassword,
                                            Done success, FailureCallback failure)
{
    // Unlike the forget-password request, this one also sends the name.
    simple(QStringLiteral("/notes/NotesChangePassword"),
           {{QStringLiteral("code"), code},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("repassword"), repassword},
            {QStringLiteral("name"), name}},
           std::move(success), std::move(failure));
}

} // namespace veltrane
