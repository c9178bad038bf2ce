#pragma once

#include "drafts/draft.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace veltrane {

// One photo of an entry, in the order the record lists them.
struct OutboxPhoto
{
    QString draftId; // the id it had in the draft
    QString list; // which of the screen's lists it belongs to
    QString file; // where the outbox keeps it
    QString url; // the file store's address once uploaded, else empty
    QImage image = {}; // only on the way in, for a photo the draft has not written yet
};

// A finished sheet or form waiting to be sent: the record as the screen would have sent it,
// less the photo addresses it does not know yet, and the photos themselves.
struct OutboxEntry
{
    enum class State {
        Waiting, // "等待网络": sent at the next attempt
        Sending, // "正在上传 n/m": photos under way
        Posting, // "正在上传 m/m": the record is on the wire
        Unconfirmed, // "待确认": the record may have arrived; never sent again by itself
        Refused, // "被拒绝：<msg>": the service said no; waits for the inspector
    };

    qint64 id = 0; // given by the outbox, in the order entries came in
    QString account;
    QString kind; // DraftKey::onsite or DraftKey::hazard
    QString draftKey; // the draft's key: the inspection key, or empty for the hazard form
    QString name; // the place or the inspection, for the list
    QDateTime created;
    QString path; // "/notes/notescreate" or "/notes/notescreateDanger"
    QJsonObject parameters; // the record, without the photo members
    // For each photo list, the record member that carries its addresses joined by "----".
    QJsonObject photoMembers;
    QJsonObject draftFields; // the screen's draft, to open it again
    QList<OutboxPhoto> photos;
    State state = State::Waiting;
    QString message; // the service's words for a refusal

    // The record to send; only complete once every photo has its address.
    [[nodiscard]] QJsonObject record() const;
    [[nodiscard]] int storedPhotos() const;
    // The state as the list shows it; a paused outbox shows "登录已失效" on what it would send.
    [[nodiscard]] QString stateText(bool paused = false) const;
    [[nodiscard]] DraftKey draftKeyOf() const { return DraftKey{account, kind, draftKey}; }

    // An entry made of a screen's draft as it stands, with the record it would send.
    [[nodiscard]] static OutboxEntry fromDraft(const Draft& draft, const QString& name,
                                               const QString& path, const QJsonObject& parameters,
                                               const QJsonObject& photoMembers);
};

[[nodiscard]] QString stateName(OutboxEntry::State state);
[[nodiscard]] OutboxEntry::State stateFromName(const QString& name);

} // namespace veltrane
