/*
 * A flat list model of one folder's entries for QML. setEntries replaces all rows with a model
 * reset and leaves none chosen. setSelection then numbers the rows that appear in the chosen list
 * and notifies only the rows whose number changed. The display role returns the name.
 */
#include "capture/galleryentrymodel.h"

#include <QDir>
#include <QHash>

namespace veltrane {

int GalleryEntryModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant GalleryEntryModel::data(const QModelIndex& index, int role) const
{
    // Indexes from another model or out of range get an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case UrlRole:
        return entry.url;
    case SelectionNumberRole:
        return entry.selectionNumber;
    default:
        return {};
    }
}

QHash<int, QByteArray> GalleryEntryModel::roleNames() const
{
    return {{NameRole, "name"}, {UrlRole, "url"}, {SelectionNumberRole, "selectionNumber"}};
}

QUrl GalleryEntryModel::url(int row) const
{
    return row >= 0 && row < count() ? m_entries.at(row).url : QUrl();
}

void GalleryEntryModel::setEntries(const QString& folder, const QStringList& names)
{
    const int before = count();
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(names.size());
    const QDir dir(folder);
    for (const QString& name : names)
        m_entries.append({name, QUrl::fromLocalFile(dir.filePath(name)), 0});
    endResetModel();
    // countChanged fires only when the size differs, so swapping 5 entries for 5 others resets the
    // rows without emitting it.
    if (count() != before)
        Q_EMIT countChanged();
}

void GalleryEntryModel::setSelection(const QList<QUrl>& selection)
{
    QHash<QUrl, int> numbers;
    // Numbers start at 1 in the order of choice. A URL listed twice keeps its later position,
    // because insert replaces the earlier one.
    for (qsizetype i = 0; i < selection.size(); ++i)
        numbers.insert(selection.at(i), int(i) + 1);
    for (int row = 0; row < count(); ++row) {
        Entry& entry = m_entries[row];
        // value() gives 0 for URLs not in the selection, which clears the number of a row dropped
        // from it.
        const int number = numbers.value(entry.url);
        if (entry.selectionNumber == number)
            continue;
        entry.selectionNumber = number;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {SelectionNumberRole});
    }
}

} // namespace veltrane
