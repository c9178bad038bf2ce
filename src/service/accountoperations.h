#pragma once

#include "service/serviceclient.h"

#include <QString>

#include <functional>

namespace veltrane {

class BundleInfo;
class User;

// True when the whole text is a mainland mobile number: "1" and ten more digits.
[[nodiscard]] bool isMobileNumber(const QString& text);

// The account conversations with the service: sign-in, verification codes, phone binding and
// the two password operations. The screens validate their input before calling.
class AccountOperations
{
public:
    using Done = std::function<void()>;

    static inline const QString signInFailed = QStringLiteral("登录失败");

    AccountOperations(ServiceClient& client, const BundleInfo& bundle);

    // "/notes/MobileLogin" for a mobile number, "/notes/NotesLogin" for anything else.
    [[nodiscard]] static QString loginPath(const QString& account);

    void login(const QString& account, const QString& password,
               const std::function<void(User&)>& success, const FailureCallback& failure);
    void verifyRegistCode(const QString& mobile, Done success, FailureCallback failure);
    void verifyRegistReCode(const QString& mobile, Done success, FailureCallback failure);
    // On success the bound number becomes the session's mobile; the callback receives the
    // service's message (empty when it sent none).
    void notesTellNo(const QString& code, const QString& username, const QString& password,
                     const QString& mobile, std::function<void(const QString&)> success,
                     FailureCallback failure);
    void notesForgetPassword(const QString& code, const QString& mobile, const QString& repassword,
                             Done success, FailureCallback failure);
    void notesChangePassword(const QString& code, const QString& mobile, const QString& name,
                             const QString& repassword, Done success, FailureCallback failure);

    [[nodiscard]] ServiceClient& client() { return m_client; }

    // Copies a sign-in reply's user record into the session; false when the reply is unusable.
    bool storeSignIn(const QJsonObject& reply, User& session) const;

private:
    void simple(const QString& path, QJsonObject parameters, Done success, FailureCallback failure);

    ServiceClient& m_client;
    const BundleInfo& m_bundle;
};

} // namespace veltrane
