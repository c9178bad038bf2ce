#pragma once

#include "records/records.h"

#include <QAbstractListModel>
#include <QList>

namespace veltrane {

// The judged items of one check: the item's text, which of "合格"/"不合格" is highlighted,
// and the defect text under an unqualified item.
class JudgedItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        QualifiedRole,
        UnqualifiedRole,
        ShowsDefectRole,
        DefectRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<DetailitemCheckitem>& items() const { return m_items; }
    void setItems(QList<DetailitemCheckitem> items);

private:
    QList<DetailitemCheckitem> m_items;
};

} // namespace veltrane
