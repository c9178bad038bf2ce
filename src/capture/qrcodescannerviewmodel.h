#pragma once

#include "capture/captureservices.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

namespace veltrane {

// The state behind QRCodeScannerView: feeds camera frames (or, without a camera, an image
// file) to the QR detector off the main thread and reports each text found, with a vibration.
// It keeps reporting for as long as it lives; the presenting screen closes it.
class QRCodeScannerViewModel : public QObject
{
    Q_OBJECT
    // The platform services; none (no camera, no library) until the creator hands them over.
    Q_PROPERTY(veltrane::CaptureContext* captureContext READ captureContext WRITE setCaptureContext
                   NOTIFY captureContextChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY cameraAvailableChanged)
    Q_PROPERTY(bool decodingImage READ decodingImage NOTIFY decodingImageChanged)
    Q_PROPERTY(bool noCodeInImage READ noCodeInImage NOTIFY noCodeInImageChanged)

public:
    explicit QRCodeScannerViewModel(QObject* parent = nullptr);
    explicit QRCodeScannerViewModel(CaptureServices services, QObject* parent = nullptr);

    [[nodiscard]] CaptureContext* captureContext() const { return m_captureContext; }
    void setCaptureContext(CaptureContext* context);
    ~QRCodeScannerViewModel() override;

    [[nodiscard]] QVideoSink* videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink* sink);
    [[nodiscard]] bool cameraAvailable() const { return m_cameraAvailable; }
    [[nodiscard]] bool decodingImage() const { return m_imagesInFlight > 0; }
    [[nodiscard]] bool noCodeInImage() const { return m_noCodeInImage; }

    // A camera frame. Dropped while an earlier frame is still being decoded, so the detector
    // never falls behind the camera.
    void submitFrame(const QVideoFrame& frame);
    // A picture standing in for the camera; never dropped.
    void submitImage(const QImage& image);

    // The user chose an image file to read the code from (no camera).
    Q_INVOKABLE void scanImageFile(const QUrl& file);
    // The camera reported an error: fall back to image files.
    Q_INVOKABLE void cameraFailed();

Q_SIGNALS:
    void captureContextChanged();
    void didFindCode(const QString& code);
    void videoSinkChanged();
    void cameraAvailableChanged();
    void decodingImageChanged();
    void noCodeInImageChanged();

private:
    void report(const std::optional<QString>& text, bool fromImage);
    void setNoCodeInImage(bool value);

    CaptureServices m_services;
    QPointer<CaptureContext> m_captureContext;
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_frameConnection;
    bool m_cameraAvailable = false;
    bool m_frameInFlight = false;
    int m_imagesInFlight = 0;
    bool m_noCodeInImage = false;
};

} // namespace veltrane
