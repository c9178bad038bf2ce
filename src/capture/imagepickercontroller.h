#pragma once

#include "capture/captureservices.h"
#include "capture/photolist.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace veltrane {

// The logic behind ImagePicker: the photos the user chose in the library are loaded off the
// main thread and appended in the order their loads finish, never taking the bound list past
// eight photos. Items that cannot be loaded as images are skipped.
class ImagePickerController : public QObject
{
    Q_OBJECT
    // The platform services; none (no camera, no library) until the creator hands them over.
    Q_PROPERTY(veltrane::CaptureContext* captureContext READ captureContext WRITE setCaptureContext
                   NOTIFY captureContextChanged)
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages WRITE setSelectedImages
                   NOTIFY selectedImagesChanged)
    Q_PROPERTY(int selectionLimit READ selectionLimit NOTIFY selectionLimitChanged)
    Q_PROPERTY(int pendingLoads READ pendingLoads NOTIFY pendingLoadsChanged)

public:
    static constexpr int maximumPhotos = 8;

    explicit ImagePickerController(QObject* parent = nullptr);
    explicit ImagePickerController(CaptureServices services, QObject* parent = nullptr);

    [[nodiscard]] CaptureContext* captureContext() const { return m_captureContext; }
    void setCaptureContext(CaptureContext* context);

    [[nodiscard]] PhotoList* selectedImages() const { return m_list; }
    void setSelectedImages(PhotoList* list);
    // How many photos the user may choose now: 8 minus those in the list, 0 or less when full.
    [[nodiscard]] int selectionLimit() const;
    [[nodiscard]] int pendingLoads() const { return m_pendingLoads; }

    // The items the user chose, in order. Beyond the selection limit they are ignored.
    Q_INVOKABLE void pick(const QList<QUrl>& items);

Q_SIGNALS:
    void captureContextChanged();
    void selectedImagesChanged();
    void selectionLimitChanged();
    void pendingLoadsChanged();

private:
    void loaded(const QImage& image);

    CaptureServices m_services;
    QPointer<CaptureContext> m_captureContext;
    QPointer<PhotoList> m_list;
    QMetaObject::Connection m_countConnection;
    int m_pendingLoads = 0;
};

} // namespace veltrane
