#include "drafts/draft.h"

#include "session/user.h"

#include <QHash>

namespace veltrane {

QString draftAccount(const User& session)
{
    const QString username = session.username().value_or(QString());
    if (!username.isEmpty())
        return QStringLiteral("u:") + username;
    const QString mobile = session.mobile().value_or(QString());
    return mobile.isEmpty() ? QString() : QStringLiteral("m:") + mobile;
}

QList<std::optional<QJsonObject>> matchDraftItems(const QList<std::optional<QString>>& loadedIds,
                                                  const QJsonArray& savedRows)
{
    QHash<QString, QList<QJsonObject>> byId;
    for (const QJsonValue value : savedRows) {
        const QJsonObject row = value.toObject();
        const QJsonValue id = row.value(QStringLiteral("id"));
        if (id.isString())
            byId[id.toString()].append(row);
    }
    QList<std::optional<QJsonObject>> matched;
    matched.reserve(loadedIds.size());
    for (const std::optional<QString>& id : loadedIds) {
        auto it = id ? byId.find(*id) : byId.end();
        if (it == byId.end() || it->isEmpty()) {
            matched.append(std::nullopt);
            continue;
        }
        matched.append(it->takeFirst());
    }
    return matched;
}

} // namespace veltrane
