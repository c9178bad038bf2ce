/*
 * Keeps photos as a list model whose rows are addressed by stable ids rather than positions. Each
 * mutation wraps the QList change in the matching begin/end model calls, then emits countChanged
 * if the size moved and changed for any change, a new url included. Lookups by id go through
 * rowOf, a linear scan that stops at the first match.
 */
#include "capture/photolist.h"

#include <QUuid>

namespace veltrane {

PhotoList::PhotoList(QObject* parent)
    : QAbstractListModel(parent)
{
}

int PhotoList::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : count();
}

QVariant PhotoList::data(const QModelIndex& index, int role) const
{
    // Indexes of other models, child indexes and out-of-range rows give an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Photo& photo = m_photos.at(index.row());
    switch (role) {
    case ImageRole:
    case Qt::DecorationRole:
        return photo.image;
    case IdRole:
        return photo.id;
    case UrlRole:
        return photo.url;
    default:
        return {};
    }
}

QHash<int, QByteArray> PhotoList::roleNames() const
{
    return {{ImageRole, QByteArrayLiteral("image")},
            {IdRole, QByteArrayLiteral("photoId")},
            {UrlRole, QByteArrayLiteral("url")}};
}

QList<QImage> PhotoList::images() const
{
    QList<QImage> images;
    images.reserve(m_photos.size());
    for (const Photo& photo : m_photos)
        images.append(photo.image);
    return images;
}

QStringList PhotoList::ids() const
{
    QStringList ids;
    ids.reserve(m_photos.size());
    for (const Photo& photo : m_photos)
        ids.append(photo.id);
    return ids;
}

QStringList PhotoList::urls() const
{
    QStringList urls;
    urls.reserve(m_photos.size());
    for (const Photo& photo : m_photos)
        urls.append(photo.url);
    return urls;
}

void PhotoList::append(const QImage& image, QString id, QString url)
{
    const int row = count();
    beginInsertRows({}, row, row);
    // An empty id means "assign one", so no photo is ever stored under an empty id.
    m_photos.append(Photo{id.isEmpty() ? newId() : std::move(id), image, std::move(url)});
    endInsertRows();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

bool PhotoList::remove(const QString& id)
{
    const qsizetype row = rowOf(id);
    if (row < 0)
        return false;
    beginRemoveRows({}, int(row), int(row));
    m_photos.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    Q_EMIT changed();
    return true;
}

void PhotoList::clear()
{
    // Clearing an empty list emits nothing.
    if (m_photos.isEmpty())
        return;
    beginResetModel();
    m_photos.clear();
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

void PhotoList::setUrl(const QString& id, const QString& url)
{
    const qsizetype row = rowOf(id);
    // Unknown ids and an unchanged url emit nothing; only UrlRole of that row is reported, and
    // count is untouched.
    if (row < 0 || m_photos[row].url == url)
        return;
    m_photos[row].url = url;
    const QModelIndex changedIndex = index(int(row));
    Q_EMIT dataChanged(changedIndex, changedIndex, {UrlRole});
    Q_EMIT changed();
}

QString PhotoList::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qsizetype PhotoList::rowOf(const QString& id) const
{
    // An empty id never matches, so remove and setUrl with it do nothing.
    if (id.isEmpty())
        return -1;
    for (qsizetype row = 0; row < m_photos.size(); ++row) {
        if (m_photos.at(row).id == id)
            return row;
    }
    return -1;
}

} // namespace veltrane
