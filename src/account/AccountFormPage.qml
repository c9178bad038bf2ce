import QtQuick
import QtQuick.Controls

// The layout of the account forms (binding a mobile number, resetting or changing the
// password): the page's children in one column that scrolls when the window is short, as with
// the keyboard up, and the form's alert. The buttons show their own request running.
NavigationPage {
    id: page

    default property alias fields: form.data
    property bool showAlert: false
    property string alertMessage
    // The alert's objectName, by which tests find it.
    property string alertName

    signal alertAccepted()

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
            }
        }
    }

    MessageAlert {
        objectName: page.alertName
        visible: page.showAlert
        message: page.alertMessage
        onAccepted: page.alertAccepted()
    }
}
