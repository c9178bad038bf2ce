#pragma once

#include "inspection/todayinspectionsviewmodel.h"

namespace veltrane {

// "今日检查": today's inspections; an entry or a scanned code opens its check records.
class InspectionListViewModel : public veltrane::TodayInspectionsViewModel
{
    Q_OBJECT
    // The key to open; empty text when the chosen entry had none.
    Q_PROPERTY(QString key READ key NOTIFY keyChanged)
    Q_PROPERTY(bool navigateToDetail READ navigateToDetail WRITE setNavigateToDetail NOTIFY
                   navigateToDetailChanged)

public:
    using TodayInspectionsViewModel::TodayInspectionsViewModel;

    [[nodiscard]] QString key() const { return m_key.value_or(QString()); }
    [[nodiscard]] bool navigateToDetail() const { return m_navigateToDetail; }
    void setNavigateToDetail(bool navigate);

Q_SIGNALS:
    void keyChanged();
    void navigateToDetailChanged();

protected:
    void entryChosen(const Checkitem& entry) override;
    void keyScanned(const QString& key) override;

private:
    void setKey(const std::optional<QString>& key);

    std::optional<QString> m_key;
    bool m_navigateToDetail = false;
};

} // namespace veltrane
