#include "capture/photolist.h"

namespace veltrane {

PhotoList::PhotoList(QObject* parent)
    : QAbstractListModel(parent)
{
}

int PhotoList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PhotoList::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == ImageRole || role == Qt::DecorationRole)
        return m_images.at(index.row());
    return {};
}

QHash<int, QByteArray> PhotoList::roleNames() const
{
    return {{ImageRole, QByteArrayLiteral("image")}};
}

void PhotoList::append(const QImage& image)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_images.append(image);
    endInsertRows();
    Q_EMIT countChanged();
}

bool PhotoList::removeFirst(const QImage& image)
{
    if (image.isNull())
        return false;
    // cacheKey identifies the shared image data, the counterpart of comparing object identity.
    for (qsizetype row = 0; row < m_images.size(); ++row) {
        if (m_images.at(row).cacheKey() != image.cacheKey())
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_images.removeAt(row);
        endRemoveRows();
        Q_EMIT countChanged();
        return true;
    }
    return false;
}

void PhotoList::clear()
{
    if (m_images.isEmpty())
        return;
    beginResetModel();
    m_images.clear();
    endResetModel();
    Q_EMIT countChanged();
}

} // namespace veltrane
