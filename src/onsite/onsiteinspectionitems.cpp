/*
 * Keeps one row per on-site check item, pairing the loaded item with the judged copy that goes
 * back out and with the row's screen state, and serves all of it to views through roles. reset()
 * builds the rows. judge() and setInputText() change a single row and mirror that change into its
 * judged copy. checkitems() and checkitemOnXs() read the rows back in order. draftRows() and
 * restoreRows() save and reapply the per-row state by item id, so restoreRows() is meant to follow
 * a reset() with the current items.
 */
#include "onsite/onsiteinspectionitems.h"

#include "drafts/draft.h"

#include <QJsonObject>

#include <algorithm>

namespace veltrane {

OnsiteInspectionItems::OnsiteInspectionItems(QObject* parent)
    : QAbstractListModel(parent)
{
}

int OnsiteInspectionItems::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OnsiteInspectionItems::data(const QModelIndex& index, int role) const
{
    // Rejects invalid indexes and any index with a parent before m_rows is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case ProjectitemRole:
        return row.item.projectitem.value_or(unknownItem);
    case IsapproveRole:
        return row.itemx.isapprove.value_or(QString());
    case DistriptionRole:
        return row.itemx.distription.value_or(QString());
    case IsQualifiedRole:
        // An unjudged row gives an invalid QVariant rather than false, so a view can tell "not yet
        // judged" apart from "不合格".
        return row.isQualified ? QVariant(*row.isQualified) : QVariant();
    case ShowTextFieldRole:
        return row.showTextField;
    case InputTextRole:
        return row.inputText;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnsiteInspectionItems::roleNames() const
{
    return {{ProjectitemRole, "projectitem"},     {IsapproveRole, "isapprove"},
            {DistriptionRole, "distription"},     {IsQualifiedRole, "isQualified"},
            {ShowTextFieldRole, "showTextField"}, {InputTextRole, "inputText"}};
}

void OnsiteInspectionItems::reset(const QList<OnCheckitem>& items)
{
    // The count is read before the reset so that countChanged fires only when the size really
    // differs; for example, five items replaced by five others emit only the reset.
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(items.size());
    for (const OnCheckitem& item : items) {
        Row row;
        row.item = item;
        row.itemx.id = item.id;
        row.itemx.projectitem = item.projectitem;
        row.itemx.yhtype = item.yhtype;
        row.itemx.yhtypes = item.yhtypes;
        row.itemx.yhlevel = item.yhlevel;
        // These are empty strings rather than absent values, so a fresh row reads "" in its roles
        // and in draftRows(), as a restored row does.
        row.itemx.isapprove = QString();
        row.itemx.distription = QString();
        m_rows.append(std::move(row));
    }
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void OnsiteInspectionItems::judge(int row, bool qualified)
{
    if (row < 0 || row >= count())
        return;
    Row& r = m_rows[row];
    r.isQualified = qualified;
    if (qualified) {
        r.itemx.isapprove = Judgement::qualified;
        r.showTextField = false;
    } else {
        r.itemx.isapprove = Judgement::unqualified;
        r.showTextField = true;
        // For an item "消防通道" this gives "消防通道 不合格"; for an item with no text it gives "未知检查项 不合格".
        r.inputText = r.item.projectitem.value_or(unknownItem) + unqualifiedSuffix;
        r.itemx.distription = r.inputText;
    }
    const QModelIndex at = index(row);
    // No roles are listed because several roles of the row may have changed at once.
    Q_EMIT dataChanged(at, at);
}

void OnsiteInspectionItems::setInputText(int row, const QString& text)
{
    if (row < 0 || row >= count())
        return;
    Row& r = m_rows[row];
    // An unchanged text returns here and emits nothing.
    if (r.inputText == text)
        return;
    r.inputText = text;
    r.itemx.distription = text;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {InputTextRole, DistriptionRole});
}

QList<OnCheckitem> OnsiteInspectionItems::checkitems() const
{
    QList<OnCheckitem> items;
    items.reserve(m_rows.size());
    for (const Row& row : m_rows)
        items.append(row.item);
    return items;
}

QList<OnXCheckitem> OnsiteInspectionItems::checkitemOnXs() const
{
    QList<OnXCheckitem> items;
    items.reserve(m_rows.size());
    for (const Row& row : m_rows)
        items.append(row.itemx);
    return items;
}

bool OnsiteInspectionItems::hasInput() const
{
    // isQualified is tested for being set, not for its value, so a row judged either way counts as
    // input.
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [](const Row& row) { return row.isQualified || !row.inputText.isEmpty(); });
}

QJsonArray OnsiteInspectionItems::draftRows() const
{
    QJsonArray rows;
    for (const Row& row : m_rows) {
        QJsonObject saved{
            {QStringLiteral("isapprove"), row.itemx.isapprove.value_or(QString())},
            {QStringLiteral("distription"), row.itemx.distription.value_or(QString())},
            {QStringLiteral("showTextField"), row.showTextField},
            {QStringLiteral("inputText"), row.inputText}};
        saved.insert(QStringLiteral("id"), row.item.id);
        // The key is left out for an unjudged row, and restoreRows() reads its absence as
        // unjudged.
        if (row.isQualified)
            saved.insert(QStringLiteral("isQualified"), *row.isQualified);
        rows.append(saved);
    }
    return rows;
}

void OnsiteInspectionItems::restoreRows(const QJsonArray& saved)
{
    QList<std::optional<QString>> ids;
    ids.reserve(m_rows.size());
    for (const Row& row : std::as_const(m_rows))
        ids.append(row.item.id.isEmpty() ? std::nullopt : std::optional<QString>(row.item.id));
    const QList<std::optional<QJsonObject>> matched = matchDraftItems(ids, saved);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // A row with no saved counterpart keeps its current state.
        if (!matched[i])
            continue;
        const QJsonObject& row = *matched[i];
        Row& r = m_rows[i];
        // Missing keys read as empty text or as false.
        r.itemx.isapprove = row.value(QStringLiteral("isapprove")).toString();
        r.itemx.distription = row.value(QStringLiteral("distription")).toString();
        r.showTextField = row.value(QStringLiteral("showTextField")).toBool();
        r.inputText = row.value(QStringLiteral("inputText")).toString();
        const QJsonValue qualified = row.value(QStringLiteral("isQualified"));
        r.isQualified = qualified.isBool() ? std::optional<bool>(qualified.toBool()) : std::nullopt;
    }
    // This is skipped on an empty list, where index(count() - 1) would be index(-1), an invalid
    // index.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1));
}

} // namespace veltrane
