import QtQuick
import QtQuick.Controls
import Veltrane.Core

// Binds a mobile number to the account with an SMS code; after a binding the user signs in
// again.
NavigationPage {
    id: screen

    required property string username
    required property string password
    readonly property BindPhoneViewModel viewModel:
        App.createBindPhoneViewModel(username, password, screen)

    DismissKeyboardOnTapModifier {}

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.margin
        anchors.topMargin: 28
        spacing: 16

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
                text: screen.viewModel.codeButtonTitle
                onClicked: screen.viewModel.sendCode()
            }
        }
        Item { width: 1; height: 12 }
        PrimaryButton {
            objectName: "bindButton"
            width: parent.width
            text: "绑定手机号"
            onClicked: screen.viewModel.bind()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: screen.viewModel.isLoading
        visible: running
    }

    NavigationLink {
        navigator: screen.navigator
        active: screen.viewModel.shouldlogin
        // By address: the sign-in screen itself leads here, so it cannot be named as a type.
        page: Qt.resolvedUrl("LoginView.qml")
        onPopped: screen.viewModel.shouldlogin = false
    }

    MessageAlert {
        objectName: "bindPhoneAlert"
        visible: screen.viewModel.showAlert
        message: screen.viewModel.alertMessage
        onAccepted: screen.viewModel.dismissAlert()
    }
}
