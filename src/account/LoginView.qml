import QtQuick
import QtQuick.Controls
import Veltrane

// The sign-in screen: account and password, guest access, the company site and the way to
// the password reset. The two refusals that need another screen lead on when the alert is
// dismissed.
NavigationPage {
    id: screen

    readonly property LoginViewModel viewModel: App.createLoginViewModel(screen)
    // Pushed over a screen whose session expired: signs in again and goes back to that screen.
    property bool renewing: false

    navigationBarHidden: !renewing
    title: renewing ? "重新登录" : ""

    StackView.onActivated: viewModel.appeared()

    Binding {
        target: screen.viewModel
        property: "renewing"
        value: screen.renewing
    }
    Connections {
        target: screen.viewModel
        function onRenewed() { screen.navigator.pop() }
    }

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
            height: Math.max(scroller.height, bottomLinks.y + bottomLinks.height + 28)

            DismissKeyboardOnTapModifier {}

            Column {
                id: form
                x: 28
                width: parent.width - 56
                y: Math.max(48, (scroller.height - height - bottomLinks.height - 56) * 0.3)
                spacing: 0

                Image {
                    objectName: "logo"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96
                    height: 96
                    sourceSize: Qt.size(192, 192) // qmllint disable
                    source: "image://asset/logo.svg"
                }
                Item { width: 1; height: 14 }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Dalmere中国"
                    color: Theme.red
                    font.pixelSize: 26
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                }
                Item { width: 1; height: 40 }

                FormField {
                    id: phoneField
                    objectName: "phoneNumberField"
                    width: parent.width
                    label: "手机号"
                    placeholderText: "请输入手机号"
                    inputMethodHints: Qt.ImhNoPredictiveText
                    text: screen.viewModel.phoneNumber
                    highlighted: screen.viewModel.focusedField === LoginViewModel.PhoneNumber
                    onTextEdited: screen.viewModel.phoneNumber = text
                    input.onActiveFocusChanged: screen.viewModel.fieldFocusChanged(LoginViewModel.PhoneNumber,
                                                                                 input.activeFocus)
                }
                Item { width: 1; height: 14 }
                FormField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width
                    label: "密码"
                    placeholderText: "请输入密码"
                    echoMode: TextInput.Password
                    text: screen.viewModel.password
                    highlighted: screen.viewModel.focusedField === LoginViewModel.Password
                    onTextEdited: screen.viewModel.password = text
                    input.onActiveFocusChanged: screen.viewModel.fieldFocusChanged(LoginViewModel.Password,
                                                                                 input.activeFocus)
                }
                Item { width: 1; height: 28 }
                PrimaryButton {
                    objectName: "signInButton"
                    width: parent.width
                    text: "登入"
                    busy: screen.viewModel.isLoading
                    enabled: !screen.viewModel.isLoading
                    onClicked: screen.viewModel.signIn()
                }
                Item { width: 1; height: 4 }
                LinkButton {
                    objectName: "forgotPasswordButton"
                    anchors.right: parent.right
                    text: "忘记密码"
                    onClicked: screen.navigator.push(changePassword, { title: "修改密码",
                                                                     ispassword: screen.viewModel.ispassword })
                }
            }

            Row {
                id: bottomLinks
                anchors.horizontalCenter: parent.horizontalCenter
                // At the foot of the screen, or below the form when the window is short.
                y: Math.max(form.y + form.height + 24, scroller.height - height - 28)
                spacing: 6

                LinkButton {
                    objectName: "companyWebsiteButton"
                    text: "Dalmere集团官网"
                    onClicked: screen.viewModel.openCompanyWebsite()
                }
                StyledText {
                    visible: !screen.renewing
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: Theme.smallText
                    font.pixelSize: 14
                    text: "|"
                }
                LinkButton {
                    objectName: "guestButton"
                    // Renewing keeps the account whose screen waits underneath.
                    visible: !screen.renewing
                    text: "游客访问"
                    onClicked: screen.viewModel.enterAsGuest()
                }
            }
        }
    }

    // Back here from a reset or a binding, with the number filled in and the password empty.
    function signInAgain(account) {
        viewModel.returnToSignIn(account)
        navigator.popTo(screen)
    }

    Component {
        id: changePassword
        ChangePasswordView { onSignInAgain: account => screen.signInAgain(account) }
    }
    Component {
        id: bindPhone
        BindPhoneView { onSignInAgain: account => screen.signInAgain(account) }
    }
    Component {
        id: companySite
        NavigationPage {
            id: sitePage
            required property url address
            title: "Dalmere集团官网"
            WebView { anchors.fill: parent; url: sitePage.address }
        }
    }

    NavigationLink {
        navigator: screen.navigator
        active: screen.viewModel.shouldNavigatemobile
        page: bindPhone
        properties: ({ title: "绑定手机号", username: screen.viewModel.phoneNumber,
                       password: screen.viewModel.password })
        onPopped: screen.viewModel.shouldNavigatemobile = false
    }
    NavigationLink {
        navigator: screen.navigator
        active: screen.viewModel.shouldNavigatepassword
        page: changePassword
        properties: ({ title: "修改密码", ispassword: true })
        onPopped: screen.viewModel.shouldNavigatepassword = false
    }
    NavigationLink {
        navigator: screen.navigator
        active: screen.viewModel.showWebView
        page: companySite
        properties: ({ address: screen.viewModel.companyWebsite })
        onPopped: screen.viewModel.showWebView = false
    }

    MessageAlert {
        objectName: "loginAlert"
        visible: screen.viewModel.showAlert
        message: screen.viewModel.alertMessage
        onAccepted: screen.viewModel.dismissAlert()
    }
    UpdatePrompt { checker: screen.viewModel.versionChecker }
    ToastBridgeView { manager: screen.viewModel.toastManager }
}
