#pragma once

namespace veltrane {

// Makes the capture types reachable from QML under "Veltrane.Capture": PhotoList, PhotoView,
// CameraPickerController, ImagePickerController, QRCodeScannerViewModel, and the gallery's
// GalleryPickerController and WheelScroller.
void registerCaptureQmlTypes();

} // namespace veltrane
