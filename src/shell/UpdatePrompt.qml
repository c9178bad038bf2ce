import QtQuick
import Veltrane

// The update prompt of the version check. Its button opens the download page; the checker
// brings the prompt back shortly after, so it cannot be dismissed for good.
MessageAlert {
    property VersionChecker checker

    objectName: "updatePrompt"
    z: 100
    title: "更新提示"
    buttonText: "确认"
    // Cannot be dismissed: the back key is left to the platform.
    dismissible: false
    message: checker ? checker.alertMessage : ""
    visible: checker ? checker.showAlert : false
    onAccepted: checker.confirmUpdate()
}
