/*
 * Runs the photo step before an inspection opens: a tapped entry or a scanned code sets the
 * selected key and raises the camera picker. Closing the camera then decides navigation from
 * whether photos exist and whether a key is known. The view reads and writes the same flags as
 * properties, and each setter emits its signal only when assign reports a change. The photo list
 * is cleared each time the screen appears.
 */
#include "inspection/onsitecamerastep.h"

#include "shell/assign.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>

namespace veltrane {

OnsiteCameraStep::OnsiteCameraStep(QObject* parent)
    : QObject(parent)
{
}

void OnsiteCameraStep::appeared()
{
    // Clearing here keeps photos of an earlier inspection out of the next decision in
    // cameraClosed.
    m_selectedImages.clear();
}

void OnsiteCameraStep::open(const std::optional<QString>& key)
{
    setSelectedKey(key);
    setShowCameraPicker(true);
}

std::optional<QString> OnsiteCameraStep::keyOfCode(const QString& code)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(code.toUtf8(), &error);
    // Text that is not JSON is logged and gives no key.
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << "Error parsing JSON: " + error.errorString();
        return std::nullopt;
    }
    const QJsonValue key = document.object().value(QStringLiteral("key"));
    // A JSON array or scalar gives no key, and so does a non-text value: {"key": 5} is refused.
    if (!document.isObject() || !key.isString())
        return std::nullopt;
    return key.toString();
}

void OnsiteCameraStep::didFindCode(const QString& code)
{
    const std::optional<QString> key = keyOfCode(code);
    if (!key)
        return;
    setSelectedKey(key);
    // The scanner is dismissed first; the camera is raised on a later turn of the event loop.
    setScannerPresented(false);
    // After the scanner has gone: the camera takes the screen from it.
    QPointer<OnsiteCameraStep> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // The guard drops the queued call when the step was destroyed before it ran.
            if (self)
                self->setShowCameraPicker(true);
        },
        Qt::QueuedConnection);
}

void OnsiteCameraStep::cameraClosed()
{
    setShowCameraPicker(false);
    const bool photographed = m_selectedImages.count() > 0;
    // With photos and a key the sheet opens; with no photo the flag is reset to false.
    if (photographed && m_selectedKey)
        setNavigateToDetail(true);
    else if (!photographed)
        setNavigateToDetail(false);
    // A photo without a key stays for whichever inspection is opened next.
}

void OnsiteCameraStep::setSelectedKey(const std::optional<QString>& key)
{
    if (assign(m_selectedKey, key))
        Q_EMIT selectedKeyChanged();
}

void OnsiteCameraStep::setShowCameraPicker(bool show)
{
    if (assign(m_showCameraPicker, show))
        Q_EMIT showCameraPickerChanged();
}

void OnsiteCameraStep::setNavigateToDetail(bool navigate)
{
    if (assign(m_navigateToDetail, navigate))
        Q_EMIT navigateToDetailChanged();
}

void OnsiteCameraStep::setScannerPresented(bool presented)
{
    if (assign(m_isScannerPresented, presented))
        Q_EMIT isScannerPresentedChanged();
}

} // namespace veltrane
