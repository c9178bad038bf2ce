/*
 * Registers the capture classes with QML under the module Veltrane.Capture, version 1.0. Every
 * class can be created from QML except GalleryEntryModel, which QML can use but not instantiate;
 * an attempt to create it reports the given reason.
 */
#include "capture/capturetypes.h"

#include "capture/camerapickercontroller.h"
#include "capture/galleryentrymodel.h"
#include "capture/gallerypickercontroller.h"
#include "capture/imagepickercontroller.h"
#include "capture/photolist.h"
#include "capture/photoview.h"
#include "capture/qrcodescannerviewmodel.h"
#include "capture/wheelscroller.h"

#include <QQmlEngine>

namespace veltrane {

void registerCaptureQmlTypes()
{
    // All eight types share this URI and version, so one import brings them all in.
    constexpr const char* uri = "Veltrane.Capture";
    qmlRegisterType<PhotoList>(uri, 1, 0, "PhotoList");
    qmlRegisterType<PhotoView>(uri, 1, 0, "PhotoView");
    qmlRegisterType<CameraPickerController>(uri, 1, 0, "CameraPickerController");
    qmlRegisterType<ImagePickerController>(uri, 1, 0, "ImagePickerController");
    qmlRegisterType<QRCodeScannerViewModel>(uri, 1, 0, "QRCodeScannerViewModel");
    qmlRegisterType<GalleryPickerController>(uri, 1, 0, "GalleryPickerController");
    qmlRegisterType<WheelScroller>(uri, 1, 0, "WheelScroller");
    qmlRegisterUncreatableType<GalleryEntryModel>(uri, 1, 0, "GalleryEntryModel",
                                                  QStringLiteral("A gallery controller's list"));
}

} // namespace veltrane
