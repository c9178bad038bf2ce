#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>

namespace veltrane {

// The entries of one folder that the gallery shows in one place (its sub-folders, or its
// images), each with its place in the user's selection.
class GalleryEntryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        UrlRole,
        // 1 for the first picture chosen, 2 for the second…; 0 when not chosen.
        SelectionNumberRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_entries.size()); }
    [[nodiscard]] QUrl url(int row) const;

    // The named entries of `folder`, in this order, none of them chosen.
    void setEntries(const QString& folder, const QStringList& names);
    void clear() { setEntries({}, {}); }
    // The chosen items in the order they were chosen; any of them may lie elsewhere.
    void setSelection(const QList<QUrl>& selection);

Q_SIGNALS:
    void countChanged();

private:
    struct Entry
    {
        QString name;
        QUrl url;
        int selectionNumber = 0;
    };
    QList<Entry> m_entries;
};

} // namespace veltrane
