import QtQuick
import QtQuick.Controls
import Veltrane

// The settings tab: the account, the two account screens (closed to guests), the installed
// version, and sign-out.
Item {
    id: root

    property NavigationStack navigator
    readonly property SettingsViewModel viewModel: App.createSettingsViewModel(root)

    onVisibleChanged: if (visible) viewModel.appeared()

    Flickable {
        anchors.fill: parent
        contentHeight: content.height + 2 * Theme.margin
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: Theme.margin
            width: parent.width - 32
            spacing: 24

            SettingsSection {
                width: parent.width
                SettingsRow {
                    objectName: "accountRow"
                    width: parent.width
                    text: "账号"
                    value: root.viewModel.account
                }
            }

            SettingsSection {
                width: parent.width
                SettingsRow {
                    objectName: "changePasswordRow"
                    width: parent.width
                    text: "修改密码"
                    showsChevron: true
                    showsSeparator: true
                    enabled: root.viewModel.accountRowsEnabled
                    disabledReason: "游客模式不能使用"
                    onClicked: root.navigator.push(changePassword, { title: "修改密码", ispassword: false })
                }
                SettingsRow {
                    objectName: "bindPhoneRow"
                    width: parent.width
                    text: "绑定手机号码"
                    showsChevron: true
                    enabled: root.viewModel.accountRowsEnabled
                    disabledReason: "游客模式不能使用"
                    onClicked: root.navigator.push(bindPhone, { title: "创建新账号", username: "", password: "" })
                }
            }

            SettingsSection {
                width: parent.width
                SettingsRow {
                    objectName: "versionRow"
                    width: parent.width
                    text: "当前版本"
                    value: root.viewModel.version
                }
            }

            SettingsSection {
                width: parent.width
                AbstractButton {
                    id: signOut
                    objectName: "signOutButton"
                    width: parent.width
                    height: 52
                    focusPolicy: Qt.NoFocus
                    background: Rectangle { color: signOut.pressed ? Theme.pressed : "transparent" }
                    contentItem: Label {
                        text: "登出"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.red
                        font.pixelSize: 17
                    }
                    onClicked: root.viewModel.signOut()
                }
            }
        }
    }

    Component { id: changePassword; ChangePasswordView {} }
    Component { id: bindPhone; BindPhoneView {} }
}
