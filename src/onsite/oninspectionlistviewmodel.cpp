#include "onsite/oninspectionlistviewmodel.h"

#include "core/assign.h"

#include <QTimer>

namespace veltrane {

void OnInspectionListViewModel::appeared()
{
    m_selectedImages.clear();
    TodayInspectionsViewModel::appeared();
}

void OnInspectionListViewModel::entryChosen(const Checkitem& entry)
{
    setSelectedKey(entry.key);
    setShowCameraPicker(true);
}

void OnInspectionListViewModel::keyScanned(const QString& key)
{
    setSelectedKey(key);
    // On the next turn, so that the scanner has gone before the camera takes the screen.
    QTimer::singleShot(0, this, [this] { setShowCameraPicker(true); });
}

void OnInspectionListViewModel::cameraClosed()
{
    setShowCameraPicker(false);
    const bool photographed = m_selectedImages.count() > 0;
    if (photographed && m_selectedKey)
        setNavigateToDetail(true);
    else if (!photographed)
        setNavigateToDetail(false);
    // A photo without a key stays for whichever inspection is opened next.
}

void OnInspectionListViewModel::setSelectedKey(const std::optional<QString>& key)
{
    const QString before = selectedKeyText();
    m_selectedKey = key;
    if (selectedKeyText() != before)
        Q_EMIT selectedKeyChanged();
}

void OnInspectionListViewModel::setShowCameraPicker(bool show)
{
    if (assign(m_showCameraPicker, show))
        Q_EMIT showCameraPickerChanged();
}

void OnInspectionListViewModel::setNavigateToDetail(bool navigate)
{
    if (assign(m_navigateToDetail, navigate))
        Q_EMIT navigateToDetailChanged();
}

} // namespace veltrane
