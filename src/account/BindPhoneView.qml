import QtQuick
import QtQuick.Controls
import Veltrane

// Binds a mobile number to the account with an SMS code; after a binding the user signs in
// again.
NavigationPage {
    id: screen

    required property string username
    required property string password
    // Asked to sign in again from the screen that opened this one, with `account` filled in.
    signal signInAgain(string account)

    readonly property BindPhoneViewModel viewModel:
        App.createBindPhoneViewModel(username, password, screen)

    // Scrolls when the window is short, as with the keyboard up.
    Flickable {
        id: scroller
        objectName: "formScroller"
        anchors.fill: parent
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: content
            width: scroller.width
            height: Math.max(scroller.height, form.y + form.height + Theme.margin)

            DismissKeyboardOnTapModifier {}

            Column {
                id: form
                x: Theme.margin
                y: 28
                width: parent.width - 2 * Theme.margin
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
                        text: screen.viewModel.codeButtonTitle // qmllint disable
                        onClicked: screen.viewModel.sendCode() // qmllint disable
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
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: screen.viewModel.isLoading
        visible: running
    }

    Connections {
        target: screen.viewModel
        function onSignInAgain(account) { screen.signInAgain(account) }
    }

    MessageAlert {
        objectName: "bindPhoneAlert"
        visible: screen.viewModel.showAlert
        message: screen.viewModel.alertMessage
        onAccepted: screen.viewModel.dismissAlert()
    }
}
