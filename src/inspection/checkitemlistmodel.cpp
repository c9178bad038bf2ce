/*
 * Shows a list of Checkitem records to QML: rows mirror m_items, roles read the optional fields as
 * text, and setItems replaces the whole list inside a model reset.
 */
#include "inspection/checkitemlistmodel.h"

namespace veltrane {

int CheckitemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CheckitemListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Checkitem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // DisplayRole and title share a value; an item without a project shows untitled, while an
        // absent key or id reads as empty text.
        return item.project.value_or(untitled);
    case KeyRole:
        return item.key.value_or(QString());
    case IdRole:
        return item.id.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> CheckitemListModel::roleNames() const
{
    return {{TitleRole, "title"}, {KeyRole, "key"}, {IdRole, "itemId"}};
}

void CheckitemListModel::setItems(QList<Checkitem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

} // namespace veltrane
