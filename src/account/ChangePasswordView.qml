import QtQuick
import QtQuick.Controls
import Veltrane

// Sets a new password with an SMS code, as a reset from the sign-in screen or as a change from
// settings; a success signs the user out.
AccountFormPage {
    id: screen

    required property bool ispassword
    // Asked to sign in again from the screen that opened this one, with `account` filled in.
    signal signInAgain(string account)

    readonly property ChangePasswordViewModel viewModel:
        App.createChangePasswordViewModel(ispassword, screen)

    Component.onCompleted: viewModel.appeared()

    showAlert: screen.viewModel.showAlert
    alertMessage: screen.viewModel.alertMessage
    alertName: "changePasswordAlert"
    onAlertAccepted: screen.viewModel.dismissAlert()

    FormField {
        objectName: "mobileField"
        width: parent.width
        placeholderText: "请输入手机号"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: screen.viewModel.mobile
        onTextEdited: screen.viewModel.mobile = text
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
    FormField {
        objectName: "newPasswordField"
        width: parent.width
        placeholderText: "请输入密码"
        echoMode: TextInput.Password
        text: screen.viewModel.newpassword
        onTextEdited: screen.viewModel.newpassword = text
    }
    FormField {
        objectName: "repeatPasswordField"
        width: parent.width
        placeholderText: "请重新输入密码"
        echoMode: TextInput.Password
        text: screen.viewModel.centerpassword
        onTextEdited: screen.viewModel.centerpassword = text
    }
    StyledText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: Theme.smallText
        font.pixelSize: 13
        text: "注：Notes及APP密码会同步修改"
    }
    Item { width: 1; height: 4 }
    PrimaryButton {
        objectName: "changeButton"
        width: parent.width
        busy: screen.viewModel.isLoading && !screen.viewModel.sendingCode
        enabled: !screen.viewModel.isLoading
        text: "修改"
        onClicked: screen.viewModel.change()
    }

    Connections {
        target: screen.viewModel
        function onSignInAgain(account) { screen.signInAgain(account) }
    }
}
