/*
 * Builds what the outbox sends and shows from an entry: the record with its photo members filled
 * from the addresses stored so far, a count of stored photos for progress, and the list's text.
 * fromDraft makes a new entry from a draft, and stateName and stateFromName map states to and from
 * lowercase names.
 */
#include "offline/outboxentry.h"

#include "photos/photoupload.h"

#include <QStringList>

namespace veltrane {

QJsonObject OutboxEntry::record() const
{
    // Starts from the stored members; a photo member with the same name as one of them replaces
    // it.
    QJsonObject record = parameters;
    for (auto it = photoMembers.begin(); it != photoMembers.end(); ++it) {
        QStringList urls;
        // Addresses follow the order of photos, so each list keeps the record's order; a photo not
        // yet uploaded adds an empty address.
        for (const OutboxPhoto& photo : photos) {
            if (photo.list == it.key())
                urls.append(photo.url);
        }
        record.insert(it.value().toString(), joinPhotoUrls(urls));
    }
    return record;
}

int OutboxEntry::storedPhotos() const
{
    int stored = 0;
    for (const OutboxPhoto& photo : photos)
        stored += photo.url.isEmpty() ? 0 : 1;
    return stored;
}

QString OutboxEntry::stateText(bool paused) const
{
    // Steps are the photos, then the record.
    const int steps = int(photos.size()) + 1;
    switch (state) {
    case State::Waiting:
        return paused ? QStringLiteral("登录已失效") : QStringLiteral("等待网络");
    case State::Sending:
        // With 3 photos, steps is 4: one stored shows 2/4, and once all three are stored qMin
        // keeps it at 4/4 rather than 5/4.
        return QStringLiteral("正在上传 %1/%2").arg(qMin(storedPhotos() + 1, steps)).arg(steps);
    case State::Posting:
        return QStringLiteral("正在上传 %1/%1").arg(steps);
    case State::Unconfirmed:
        return QStringLiteral("待确认");
    case State::Refused:
        return QStringLiteral("被拒绝：") + message;
    }
    return {};
}

OutboxEntry OutboxEntry::fromDraft(const Draft& draft, const QString& name, const QString& path,
                                   const QJsonObject& parameters, const QJsonObject& photoMembers)
{
    OutboxEntry entry;
    entry.account = draft.key.account;
    entry.kind = draft.key.kind;
    entry.draftKey = draft.key.key;
    entry.name = name;
    entry.created = QDateTime::currentDateTime();
    entry.path = path;
    entry.parameters = parameters;
    entry.photoMembers = photoMembers;
    entry.draftFields = draft.fields;
    for (const DraftPhoto& photo : draft.photos)
        entry.photos.append(OutboxPhoto{photo.id, photo.list, photo.file, photo.url, photo.image});
    return entry;
}

QString stateName(OutboxEntry::State state)
{
    switch (state) {
    case OutboxEntry::State::Waiting:
        return QStringLiteral("waiting");
    case OutboxEntry::State::Sending:
        return QStringLiteral("sending");
    case OutboxEntry::State::Posting:
        return QStringLiteral("posting");
    case OutboxEntry::State::Unconfirmed:
        return QStringLiteral("unconfirmed");
    case OutboxEntry::State::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

OutboxEntry::State stateFromName(const QString& name)
{
    // Unconfirmed is left out of the search because it is also the fallback, so "unconfirmed" and
    // any unknown name both yield it.
    for (auto state : {OutboxEntry::State::Waiting, OutboxEntry::State::Sending,
                       OutboxEntry::State::Posting, OutboxEntry::State::Refused}) {
        if (stateName(state) == name)
            return state;
    }
    // Whatever cannot be read is left for the inspector to decide.
    return OutboxEntry::State::Unconfirmed;
}

} // namespace veltrane
