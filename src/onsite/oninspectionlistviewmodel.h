#pragma once

#include "capture/photolist.h"
#include "inspection/todayinspectionsviewmodel.h"

#include <QString>
#include <optional>

namespace veltrane {

// "现场检查": today's inspections, as on "今日检查"; but an entry or a scanned code first
// photographs the place, and the on-site sheet opens only when a photo was taken for a known
// key. A photo taken for an entry without key waits for the next inspection opened.
class OnInspectionListViewModel : public veltrane::TodayInspectionsViewModel
{
    Q_OBJECT
    // Empty text while none is chosen, or when the chosen entry had no key.
    Q_PROPERTY(QString selectedKey READ selectedKeyText NOTIFY selectedKeyChanged)
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages CONSTANT)
    Q_PROPERTY(bool showCameraPicker READ showCameraPicker WRITE setShowCameraPicker NOTIFY
                   showCameraPickerChanged)
    Q_PROPERTY(bool navigateToDetail READ navigateToDetail WRITE setNavigateToDetail NOTIFY
                   navigateToDetailChanged)

public:
    using TodayInspectionsViewModel::TodayInspectionsViewModel;

    [[nodiscard]] const std::optional<QString>& selectedKey() const { return m_selectedKey; }
    [[nodiscard]] QString selectedKeyText() const { return m_selectedKey.value_or(QString()); }
    [[nodiscard]] PhotoList* selectedImages() { return &m_selectedImages; }
    [[nodiscard]] bool showCameraPicker() const { return m_showCameraPicker; }
    void setShowCameraPicker(bool show);
    [[nodiscard]] bool navigateToDetail() const { return m_navigateToDetail; }
    void setNavigateToDetail(bool navigate);

    // Each time the list shows: the photos of the previous inspection are forgotten.
    void appeared() override;
    // The camera closed, photo taken or not.
    Q_INVOKABLE void cameraClosed();

Q_SIGNALS:
    void selectedKeyChanged();
    void showCameraPickerChanged();
    void navigateToDetailChanged();

protected:
    void entryChosen(const Checkitem& entry) override;
    void keyScanned(const QString& key) override;

private:
    void setSelectedKey(const std::optional<QString>& key);

    std::optional<QString> m_selectedKey;
    PhotoList m_selectedImages;
    bool m_showCameraPicker = false;
    bool m_navigateToDetail = false;
};

} // namespace veltrane
