/*
 * Shows a flat list of judged items to QML; each role is worked out from the stored record when
 * read, and setItems swaps the whole list under a model reset.
 */
#include "inspection/judgeditemlistmodel.h"

#include "inspection/checkitemlistmodel.h"

namespace veltrane {

int JudgedItemListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant JudgedItemListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, one past the end or one with a parent gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DetailitemCheckitem& item = m_items.at(index.row());
    // Any judgement other than "0" or "1", none included, highlights neither label.
    const bool unqualified = item.isapprove == Judgement::unqualified;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // An item without text shows the placeholder shared with CheckitemListModel.
        return item.projectitem.value_or(CheckitemListModel::untitled);
    case QualifiedRole:
        return item.isapprove == Judgement::qualified;
    case UnqualifiedRole:
    case ShowsDefectRole:
        return unqualified;
    case DefectRole:
        // The defect text is given only for an unqualified item, so a description on a qualified
        // one stays hidden.
        return unqualified ? item.distription.value_or(QString()) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> JudgedItemListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {QualifiedRole, "qualified"},
            {UnqualifiedRole, "unqualified"},
            {ShowsDefectRole, "showsDefect"},
            {DefectRole, "defect"}};
}

void JudgedItemListModel::setItems(QList<DetailitemCheckitem> items)
{
    // The list is replaced whole on each load, so one reset stands for every row.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

} // namespace veltrane
