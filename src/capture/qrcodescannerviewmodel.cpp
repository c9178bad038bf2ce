/*
 * Runs QR detection for a scanner screen on worker threads, fed by camera frames from a video sink
 * and by pictures or image files the user picks. Each job goes through QtConcurrent::run and
 * whenFinished, so its result comes back on this object's thread and ends in report(), which
 * vibrates and emits didFindCode when a text is found. Camera frames are throttled by a single
 * in-flight flag. Pictures are counted, so decodingImage stays true until the last one finishes,
 * and only pictures set or clear noCodeInImage.
 */
#include "capture/qrcodescannerviewmodel.h"

#include "capture/qrcodedecoder.h"
#include "capture/whenfinished.h"

#include <QtConcurrent/QtConcurrentRun>

namespace veltrane {

QRCodeScannerViewModel::QRCodeScannerViewModel(QObject* parent)
    : QRCodeScannerViewModel(CaptureServices{}, parent)
{
}

QRCodeScannerViewModel::QRCodeScannerViewModel(CaptureServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_cameraAvailable(m_services.hasCamera())
{
}

void QRCodeScannerViewModel::setCaptureContext(CaptureContext* context)
{
    if (m_captureContext == context)
        return;
    m_captureContext = context;
    // A null context leaves empty services, so the camera then counts as unavailable.
    m_services = context ? context->services() : CaptureServices{};
    const bool available = m_services.hasCamera();
    if (available != m_cameraAvailable) {
        m_cameraAvailable = available;
        Q_EMIT cameraAvailableChanged();
    }
    Q_EMIT captureContextChanged();
}

QRCodeScannerViewModel::~QRCodeScannerViewModel() = default;

void QRCodeScannerViewModel::setVideoSink(QVideoSink* sink)
{
    if (m_sink == sink)
        return;
    // The old sink's connection goes first, so a sink that was swapped out no longer feeds frames.
    QObject::disconnect(m_frameConnection);
    m_sink = sink;
    if (m_sink)
        m_frameConnection = connect(m_sink, &QVideoSink::videoFrameChanged, this,
                                    &QRCodeScannerViewModel::submitFrame);
    Q_EMIT videoSinkChanged();
}

void QRCodeScannerViewModel::submitFrame(const QVideoFrame& frame)
{
    if (m_frameInFlight || !frame.isValid())
        return;
    m_frameInFlight = true;
    whenFinished(this, QtConcurrent::run([frame] { return decodeQrCode(frame); }),
                 [this](const std::optional<QString>& text) {
                     m_frameInFlight = false;
                     report(text, false);
                 });
}

void QRCodeScannerViewModel::submitImage(const QImage& image)
{
    // decodingImage turns true on the 0-to-1 step and false on the 1-to-0 step: two pictures
    // submitted together emit once at the start and once when the second finishes.
    if (m_imagesInFlight++ == 0)
        Q_EMIT decodingImageChanged();
    whenFinished(this, QtConcurrent::run([image] { return decodeQrCode(image); }),
                 [this](const std::optional<QString>& text) {
                     if (--m_imagesInFlight == 0)
                         Q_EMIT decodingImageChanged();
                     report(text, true);
                 });
}

void QRCodeScannerViewModel::scanImageFile(const QUrl& file)
{
    setNoCodeInImage(false);
    // The load is counted too, so decodingImage stays true across load and decode: submitImage
    // raises the count to 2 before this callback drops it to 1.
    if (m_imagesInFlight++ == 0)
        Q_EMIT decodingImageChanged();
    whenFinished(this, loadImageFile(file), [this](const QImage& image) {
        // The loaded picture takes the same road as any other picture from here on.
        submitImage(image);
        if (--m_imagesInFlight == 0)
            Q_EMIT decodingImageChanged();
    });
}

void QRCodeScannerViewModel::cameraFailed()
{
    if (!m_cameraAvailable)
        return;
    m_cameraAvailable = false;
    Q_EMIT cameraAvailableChanged();
}

void QRCodeScannerViewModel::report(const std::optional<QString>& text, bool fromImage)
{
    // A frame with no code stays silent because the next frame tries again; a picture with none
    // raises the notice.
    if (!text) {
        if (fromImage)
            setNoCodeInImage(true);
        return;
    }
    if (fromImage)
        setNoCodeInImage(false);
    if (m_services.haptics)
        m_services.haptics->vibrate();
    Q_EMIT didFindCode(*text);
}

void QRCodeScannerViewModel::setNoCodeInImage(bool value)
{
    if (m_noCodeInImage == value)
        return;
    m_noCodeInImage = value;
    Q_EMIT noCodeInImageChanged();
}

} // namespace veltrane
