#pragma once

#include "capture/photolist.h"

#include <QObject>
#include <QString>

#include <optional>

namespace veltrane {

// What the on-site list adds to today's list: opening an inspection (by its entry or by the
// code posted at the place) first photographs the place, and only a photo taken for a known
// key opens the sheet. Main thread only.
class OnsiteCameraStep : public QObject
{
    Q_OBJECT
    // Empty while no inspection is chosen.
    Q_PROPERTY(QString selectedKey READ selectedKeyText NOTIFY selectedKeyChanged)
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages CONSTANT)
    Q_PROPERTY(bool showCameraPicker READ showCameraPicker WRITE setShowCameraPicker
                   NOTIFY showCameraPickerChanged)
    Q_PROPERTY(bool navigateToDetail READ navigateToDetail WRITE setNavigateToDetail
                   NOTIFY navigateToDetailChanged)
    Q_PROPERTY(bool isScannerPresented READ isScannerPresented WRITE setScannerPresented
                   NOTIFY isScannerPresentedChanged)

public:
    explicit OnsiteCameraStep(QObject* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& selectedKey() const { return m_selectedKey; }
    [[nodiscard]] QString selectedKeyText() const { return m_selectedKey.value_or(QString()); }
    [[nodiscard]] PhotoList* selectedImages() { return &m_selectedImages; }
    [[nodiscard]] bool showCameraPicker() const { return m_showCameraPicker; }
    void setShowCameraPicker(bool show);
    [[nodiscard]] bool navigateToDetail() const { return m_navigateToDetail; }
    void setNavigateToDetail(bool navigate);
    [[nodiscard]] bool isScannerPresented() const { return m_isScannerPresented; }
    void setScannerPresented(bool presented);

    // Each time the list shows: the photos taken for the previous inspection are forgotten.
    Q_INVOKABLE void appeared();
    // An entry was tapped; its key may be absent.
    void open(const std::optional<QString>& key);
    // The scanner read a code: one holding {"key": text} opens that inspection.
    Q_INVOKABLE void didFindCode(const QString& code);
    // The camera closed, photo taken or not.
    Q_INVOKABLE void cameraClosed();

    // The key of a scanned code, when it is a JSON object with a text "key".
    [[nodiscard]] static std::optional<QString> keyOfCode(const QString& code);

Q_SIGNALS:
    void selectedKeyChanged();
    void showCameraPickerChanged();
    void navigateToDetailChanged();
    void isScannerPresentedChanged();

private:
    void setSelectedKey(const std::optional<QString>& key);

    std::optional<QString> m_selectedKey;
    PhotoList m_selectedImages;
    bool m_showCameraPicker = false;
    bool m_navigateToDetail = false;
    bool m_isScannerPresented = false;
};

} // namespace veltrane
