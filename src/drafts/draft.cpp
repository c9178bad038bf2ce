/*
 * Helpers for keeping drafts: the account a draft is filed under, and the pairing of restored
 * sheet rows with freshly loaded items, which drops rows holding values the sheet would not write.
 */
#include "drafts/draft.h"

#include "session/user.h"

#include <QDebug>
#include <QHash>

namespace veltrane {

QString draftAccount(const User& session)
{
    // The prefixes keep a username and a mobile number with the same text apart as different
    // accounts.
    const QString username = session.username().value_or(QString());
    if (!username.isEmpty())
        return QStringLiteral("u:") + username;
    const QString mobile = session.mobile().value_or(QString());
    return mobile.isEmpty() ? QString() : QStringLiteral("m:") + mobile;
}

namespace {

// Only what the sheet itself writes: a judgement of "" (not yet), "0" or "1", texts and flags of
// their own types. Anything else came from elsewhere and would be sent as it is.
bool isSheetRow(const QJsonObject& row)
{
    const QJsonValue judgement = row.value(QStringLiteral("isapprove"));
    if (!judgement.isUndefined()) {
        // A judgement that is not a string reads as "?", which fails the check below; a string
        // must be empty, "0" or "1".
        const QString value = judgement.toString(QStringLiteral("?"));
        if (!value.isEmpty() && value != QStringLiteral("0") && value != QStringLiteral("1"))
            return false;
    }
    for (const QString& text : {QStringLiteral("distription"), QStringLiteral("inputText")}) {
        const QJsonValue value = row.value(text);
        if (!value.isUndefined() && !value.isString())
            return false;
    }
    for (const QString& flag : {QStringLiteral("showTextField"), QStringLiteral("isQualified")}) {
        const QJsonValue value = row.value(flag);
        if (!value.isUndefined() && !value.isBool())
            return false;
    }
    return true;
}

} // namespace

QList<std::optional<QJsonObject>> matchDraftItems(const QList<std::optional<QString>>& loadedIds,
                                                  const QJsonArray& savedRows)
{
    QHash<QString, QList<QJsonObject>> byId;
    for (const QJsonValue value : savedRows) {
        const QJsonObject row = value.toObject();
        const QJsonValue id = row.value(QStringLiteral("id"));
        // A row without a string id cannot be paired and is skipped without a warning.
        if (!id.isString())
            continue;
        if (!isSheetRow(row)) {
            qWarning() << "Drafts: a saved row the sheet could not have written is dropped:"
                       << id.toString();
            continue;
        }
        byId[id.toString()].append(row);
    }
    QList<std::optional<QJsonObject>> matched;
    matched.reserve(loadedIds.size());
    for (const std::optional<QString>& id : loadedIds) {
        // Example: loaded ids [a, a, b, none] with saved rows a1 and a2 give [a1, a2, nothing,
        // nothing]; takeFirst consumes a row, so it pairs only once.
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
