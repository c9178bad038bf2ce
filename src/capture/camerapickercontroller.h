#pragma once

#include "capture/captureservices.h"
#include "capture/photolist.h"

#include <QImage>
#include <QImageCapture>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace veltrane {

// The logic behind CameraPicker: takes one photo, with the camera or (without one) from an
// image file, appends it to the bound list and keeps a camera photo in the album too; then asks
// to close.
class CameraPickerController : public QObject
{
    Q_OBJECT
    // The platform services; none (no camera, no library) until the creator hands them over.
    Q_PROPERTY(veltrane::CaptureContext* captureContext READ captureContext WRITE setCaptureContext
                   NOTIFY captureContextChanged)
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages WRITE setSelectedImages
                   NOTIFY selectedImagesChanged)
    Q_PROPERTY(QImageCapture* imageCapture READ imageCapture WRITE setImageCapture NOTIFY
                   imageCaptureChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY cameraAvailableChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool fileUnreadable READ fileUnreadable NOTIFY fileUnreadableChanged)

public:
    explicit CameraPickerController(QObject* parent = nullptr);
    explicit CameraPickerController(CaptureServices services, QObject* parent = nullptr);

    [[nodiscard]] CaptureContext* captureContext() const { return m_captureContext; }
    void setCaptureContext(CaptureContext* context);

    [[nodiscard]] PhotoList* selectedImages() const { return m_list; }
    void setSelectedImages(PhotoList* list);
    [[nodiscard]] QImageCapture* imageCapture() const { return m_capture; }
    void setImageCapture(QImageCapture* capture);
    [[nodiscard]] bool cameraAvailable() const { return m_cameraAvailable; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // The last image file chosen held no readable image; the picker stays open.
    [[nodiscard]] bool fileUnreadable() const { return m_fileUnreadable; }

    // Before the camera is shown: the first preferred language becomes the app's only one.
    Q_INVOKABLE void prepare();
    // The shutter.
    Q_INVOKABLE void capture();
    // Without a camera: the photo comes from an image file.
    Q_INVOKABLE void takePhotoFromFile(const QUrl& file);
    Q_INVOKABLE void cancel();
    // The camera reported an error: fall back to image files.
    Q_INVOKABLE void cameraFailed();

    // Where the camera's photos arrive; each is also kept in the album. A null image closes
    // without appending.
    void takePhoto(const QImage& photo);

Q_SIGNALS:
    void captureContextChanged();
    // The picker is done (photo taken, failed or cancelled) and closes.
    void finished();
    void selectedImagesChanged();
    void imageCaptureChanged();
    void cameraAvailableChanged();
    void busyChanged();
    void fileUnreadableChanged();

private:
    enum class KeepCopy { No, Yes };
    void deliver(const QImage& photo, KeepCopy keep);
    void setBusy(bool busy);
    void setFileUnreadable(bool value);

    CaptureServices m_services;
    QPointer<CaptureContext> m_captureContext;
    QPointer<PhotoList> m_list;
    QPointer<QImageCapture> m_capture;
    QList<QMetaObject::Connection> m_captureConnections;
    int m_pendingCapture = -1;
    // Raised by every presentation and cancellation, so a late file load is dropped.
    quint64 m_attempt = 0;
    bool m_cameraAvailable = false;
    bool m_busy = false;
    bool m_fileUnreadable = false;
};

} // namespace veltrane
