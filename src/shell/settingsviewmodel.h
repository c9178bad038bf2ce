#pragma once

#include "session/user.h"

#include <QObject>
#include <QString>

namespace veltrane {

class BundleInfo;

// The settings tab: the account shown from the shared session, the two account rows closed to
// guests, the installed version, and sign-out.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::User* appState READ appState CONSTANT)
    Q_PROPERTY(QString account READ account NOTIFY accountChanged)
    Q_PROPERTY(bool accountRowsEnabled READ accountRowsEnabled NOTIFY accountRowsEnabledChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    static inline const QString guestAccount = QStringLiteral("游客");

    SettingsViewModel(User& appState, const BundleInfo& bundle, QObject* parent = nullptr);

    [[nodiscard]] User* appState() const { return &m_appState; }
    // The shared session's mobile number, or "游客" when it holds none.
    [[nodiscard]] QString account() const { return m_account; }
    // "修改密码" and "绑定手机号码" are shown but inert for a guest.
    [[nodiscard]] bool accountRowsEnabled() const;
    [[nodiscard]] QString version() const { return m_version; }

    // The shared session notifies nobody, so the tab reads it again whenever it is shown.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void accountChanged();
    void accountRowsEnabledChanged();

private:
    [[nodiscard]] static QString currentAccount();

    User& m_appState;
    QString m_account;
    QString m_version;
};

} // namespace veltrane
