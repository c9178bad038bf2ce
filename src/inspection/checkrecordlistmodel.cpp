/*
 * Serves DetailCheckitem records to the view as a flat list with three text roles; setItems swaps
 * the list inside a reset, so attached views reload every row.
 */
#include "inspection/checkrecordlistmodel.h"

namespace veltrane {

int CheckRecordListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children, as a flat list requires.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CheckRecordListModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects an index from another model, an index past the list, or an index with a
    // valid parent, and each of these gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DetailCheckitem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CheckNameRole:
        return item.checkname.value_or(QString());
    case CheckDateRole:
        return item.checkdate.value_or(QString());
    case CheckPeopleRole:
        return item.checkpeople.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> CheckRecordListModel::roleNames() const
{
    return {{CheckNameRole, "checkname"},
            {CheckDateRole, "checkdate"},
            {CheckPeopleRole, "checkpeople"}};
}

void CheckRecordListModel::setItems(QList<DetailCheckitem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

} // namespace veltrane
