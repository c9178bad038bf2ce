#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace veltrane {

class User;

// Which unfinished screen a draft belongs to. Drafts are scoped by account, so that a user
// never sees another's; signing out leaves them in place for when the same user comes back.
struct DraftKey
{
    QString account;
    QString kind; // DraftKey::onsite or DraftKey::hazard
    QString key; // the inspection key for an on-site sheet; empty for the hazard form

    static inline const QString onsite = QStringLiteral("onsite");
    static inline const QString hazard = QStringLiteral("hazard");

    [[nodiscard]] bool isValid() const { return !account.isEmpty() && !kind.isEmpty(); }
    friend bool operator==(const DraftKey&, const DraftKey&) = default;
};

// One photo of a draft. Its id stays with it for the life of the screen, so the store encodes
// it once however often the draft is saved, and an uploaded photo keeps its address.
struct DraftPhoto
{
    QString id; // the photo's id on its screen (a UUID)
    QString list; // which of the screen's photo lists holds it
    QString url; // the file store's address once uploaded, else empty
    QImage image;
    QString file = {}; // where a loaded draft keeps it, until it is decoded
};

struct Draft
{
    DraftKey key;
    QJsonObject fields;
    QList<DraftPhoto> photos; // in the screens' order
};

// The account a draft is kept under: the account name, or the mobile number for an account
// without one. Empty when the session names neither, and then nothing is kept.
[[nodiscard]] QString draftAccount(const User& session);

// Pairs the rows of a restored sheet with the freshly loaded items by their "id": one entry per
// loaded id, holding the saved row with that id, or nothing when the item is new (or has no id).
// Saved rows whose item is gone are dropped; when ids repeat they pair up in order. A row the
// sheet could not have written (a judgement other than "", "0" or "1") is dropped with a warning.
[[nodiscard]] QList<std::optional<QJsonObject>>
matchDraftItems(const QList<std::optional<QString>>& loadedIds, const QJsonArray& savedRows);

} // namespace veltrane
