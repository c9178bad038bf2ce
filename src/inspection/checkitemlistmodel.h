#pragma once

#include "records/records.h"

#include <QAbstractListModel>
#include <QList>

namespace veltrane {

// Today's inspections as a list for the view: one row per entry, in reply order.
class CheckitemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TitleRole = Qt::UserRole + 1, KeyRole, IdRole };

    static inline const QString untitled = QStringLiteral("未知检查项");

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Checkitem>& items() const { return m_items; }
    void setItems(QList<Checkitem> items);

private:
    QList<Checkitem> m_items;
};

} // namespace veltrane
