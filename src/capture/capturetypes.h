#pragma once

namespace veltrane {

// Makes the capture types reachable from QML under "Veltrane.Capture": PhotoList, PhotoView,
// CameraPickerController, ImagePickerController and QRCodeScannerViewModel.
void registerCaptureQmlTypes();

} // namespace veltrane
