#pragma once

#include "records/records.h"

#include <QAbstractListModel>
#include <QList>

namespace veltrane {

// The check records of one inspection: name, date and people, each absent one as empty text.
class CheckRecordListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { CheckNameRole = Qt::UserRole + 1, CheckDateRole, CheckPeopleRole };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<DetailCheckitem>& items() const { return m_items; }
    void setItems(QList<DetailCheckitem> items);

private:
    QList<DetailCheckitem> m_items;
};

} // namespace veltrane
