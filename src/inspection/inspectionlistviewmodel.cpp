#include "inspection/inspectionlistviewmodel.h"

#include "core/assign.h"

#include <QTimer>

namespace veltrane {

void InspectionListViewModel::setNavigateToDetail(bool navigate)
{
    if (assign(m_navigateToDetail, navigate))
        Q_EMIT navigateToDetailChanged();
}

void InspectionListViewModel::entryChosen(const Checkitem& entry)
{
    setKey(entry.key);
    setNavigateToDetail(true);
}

void InspectionListViewModel::keyScanned(const QString& key)
{
    setKey(key);
    // On the next turn, so that the scanner has gone before the records are pushed.
    QTimer::singleShot(0, this, [this] { setNavigateToDetail(true); });
}

void InspectionListViewModel::setKey(const std::optional<QString>& key)
{
    const QString before = this->key();
    m_key = key;
    if (this->key() != before)
        Q_EMIT keyChanged();
}

} // namespace veltrane
