import QtQuick
import QtQuick.Controls
import Veltrane

// Binds a mobile number to the account with an SMS code; after a binding the user signs in
// again.
AccountFormPage {
    id: screen

    required property string username
    required property string password
    // Asked to sign in again from the screen that opened this one, with `account` filled in.
    signal signInAgain(string account)

    readonly property BindPhoneViewModel viewModel:
        App.createBindPhoneViewModel(username, password, screen)

    showAlert: screen.viewModel.showAlert
    alertMessage: screen.viewModel.alertMessage
    alertName: "bindPhoneAlert"
    onAlertAccepted: screen.viewModel.dismissAlert()

    FormField {
        objectName: "phoneNumberField"
        width: parent.width
        placeholderText: "请输入您的手机号码"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: screen.viewModel.phoneNumber
        onTextEdited: screen.viewModel.phoneNumber = text
    }
    FormField {
        objectName: "verificationCodeField"
        width: parent.width
        placeholderText: "请输入验证码"
        inputMethodHints: Qt.ImhDigitsOnly
        text: screen.viewModel.verificationCode
        onTextEdited: screen.viewModel.verificationCode = text
        trailing: CodeButton {
            objectName: "sendCodeButton"
            text: screen.viewModel.codeButtonTitle // qmllint disable
            busy: screen.viewModel.sendingCode // qmllint disable
            enabled: !screen.viewModel.isLoading // qmllint disable
            onClicked: screen.viewModel.sendCode() // qmllint disable
        }
    }
    Item { width: 1; height: 12 }
    PrimaryButton {
        objectName: "bindButton"
        width: parent.width
        busy: screen.viewModel.isLoading && !screen.viewModel.sendingCode
        enabled: !screen.viewModel.isLoading
        text: "绑定手机号"
        onClicked: screen.viewModel.bind()
    }

    Connections {
        target: screen.viewModel
        function onSignInAgain(account) { screen.signInAgain(account) }
    }
}
