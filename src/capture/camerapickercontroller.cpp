/*
 * Runs one photo pick. capture() asks the bound QImageCapture for a shot and records its request
 * id, and only the reply carrying that id reaches takePhoto; takePhotoFromFile loads an image file
 * in the background instead. Both paths end in deliver, which appends a non-null photo to the
 * bound list, keeps an album copy only for camera shots, clears busy and emits finished. prepare
 * and cancel raise m_attempt so that a file load finishing after either is dropped. While busy, a
 * second shutter press or file pick is ignored.
 */
#include "capture/camerapickercontroller.h"

#include "capture/whenfinished.h"

namespace veltrane {

// With empty services there is no camera, album or language store until setCaptureContext hands
// them over.
CameraPickerController::CameraPickerController(QObject* parent)
    : CameraPickerController(CaptureServices{}, parent)
{
}

CameraPickerController::CameraPickerController(CaptureServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_cameraAvailable(m_services.hasCamera())
{
}

void CameraPickerController::setCaptureContext(CaptureContext* context)
{
    if (m_captureContext == context)
        return;
    m_captureContext = context;
    // A null context falls back to empty services, so cameraAvailable turns false.
    m_services = context ? context->services() : CaptureServices{};
    const bool available = m_services.hasCamera();
    // cameraAvailableChanged fires only on a real change, while captureContextChanged fires for
    // every new context.
    if (available != m_cameraAvailable) {
        m_cameraAvailable = available;
        Q_EMIT cameraAvailableChanged();
    }
    Q_EMIT captureContextChanged();
}

void CameraPickerController::setSelectedImages(PhotoList* list)
{
    if (m_list == list)
        return;
    m_list = list;
    Q_EMIT selectedImagesChanged();
}

void CameraPickerController::setImageCapture(QImageCapture* capture)
{
    if (m_capture == capture)
        return;
    // Connections to the previous capture object are cut first, so its late replies cannot reach
    // takePhoto.
    for (const QMetaObject::Connection& connection : std::as_const(m_captureConnections))
        QObject::disconnect(connection);
    m_captureConnections.clear();
    m_capture = capture;
    if (m_capture) {
        m_captureConnections << connect(m_capture, &QImageCapture::imageCaptured, this,
                                        [this](int id, const QImage& image) {
                                            // Only the reply whose id capture() recorded is taken,
                                            // and others are ignored.
                                            if (id == m_pendingCapture)
                                                takePhoto(image);
                                        });
        m_captureConnections << connect(
            m_capture, &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error, const QString& message) {
                if (id != m_pendingCapture)
                    return;
                qWarning() << "Camera capture failed:" << message;
                // A failed shot still closes the picker: deliver appends nothing for a null image
                // and emits finished.
                takePhoto(QImage());
            });
    }
    Q_EMIT imageCaptureChanged();
}

void CameraPickerController::prepare()
{
    // Raising the attempt drops any file load still running from an earlier showing.
    ++m_attempt;
    m_pendingCapture = -1;
    setBusy(false);
    setFileUnreadable(false);
    // Without either service the language step is skipped, but the busy and unreadable flags are
    // still reset.
    if (!m_services.preferredLanguages || !m_services.languages)
        return;
    const QStringList preferred = m_services.preferredLanguages();
    // Only the first entry is written, so a list of three becomes a list of one; an empty list
    // writes nothing.
    if (!preferred.isEmpty())
        m_services.languages->setPreferredLanguages({preferred.first()});
}

void CameraPickerController::capture()
{
    // Ignored while a photo is under way or while the capture object is missing or not ready, so
    // one press yields at most one request.
    if (m_busy || !m_capture || !m_capture->isReadyForCapture())
        return;
    setBusy(true);
    m_pendingCapture = m_capture->capture();
}

void CameraPickerController::takePhotoFromFile(const QUrl& file)
{
    if (m_busy)
        return;
    setBusy(true);
    setFileUnreadable(false);
    // The attempt is captured by value, so prepare or cancel running before the load ends makes
    // this callback return without touching any state.
    whenFinished(this, loadImageFile(file), [this, attempt = m_attempt](const QImage& image) {
        if (attempt != m_attempt)
            return;
        // An unreadable file keeps the picker open: busy clears, fileUnreadable is raised and
        // finished is not emitted.
        if (image.isNull()) {
            setBusy(false);
            setFileUnreadable(true);
            return;
        }
        // The file is already on the device: copying it again would only fill the album with
        // duplicates.
        deliver(image, KeepCopy::No);
    });
}

void CameraPickerController::cancel()
{
    // Raising the attempt and clearing the pending id make any late camera reply or file load be
    // ignored.
    ++m_attempt;
    m_pendingCapture = -1;
    setBusy(false);
    Q_EMIT finished();
}

void CameraPickerController::cameraFailed()
{
    // Only the first failure emits; later calls change nothing.
    if (!m_cameraAvailable)
        return;
    m_cameraAvailable = false;
    Q_EMIT cameraAvailableChanged();
}

void CameraPickerController::takePhoto(const QImage& photo)
{
    deliver(photo, KeepCopy::Yes);
}

void CameraPickerController::deliver(const QImage& photo, KeepCopy keep)
{
    // Clearing the pending id first means a second reply for the same shot no longer matches.
    m_pendingCapture = -1;
    setBusy(false);
    if (!photo.isNull()) {
        if (m_list)
            m_list->append(photo);
        // Only camera shots are copied to the album; file picks arrive with KeepCopy::No.
        if (keep == KeepCopy::Yes && m_services.album)
            m_services.album->keepCopy(photo);
    }
    Q_EMIT finished();
}

void CameraPickerController::setBusy(bool busy)
{
    // Both setters emit only when the value actually changes.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void CameraPickerController::setFileUnreadable(bool value)
{
    if (m_fileUnreadable == value)
        return;
    m_fileUnreadable = value;
    Q_EMIT fileUnreadableChanged();
}

} // namespace veltrane
