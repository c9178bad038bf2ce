import QtQuick
import QtQuick.Controls
import Veltrane

// The announcement page of a scanned place: the page itself when the scanned text is a web
// address, the error line otherwise.
NavigationPage {
    id: page

    required property string key
    readonly property RiskAnnouncementViewModel viewModel:
        App.createRiskAnnouncementViewModel(key, page)

    title: "风险公告"

    Loader {
        anchors.fill: parent
        active: page.viewModel.showsPage
        sourceComponent: WebView { url: page.viewModel.pageUrl } // qmllint disable
    }

    StyledText {
        objectName: "announcementError"
        visible: !page.viewModel.showsPage
        anchors.centerIn: parent
        textStyle: Theme.bigTitleRed
        text: page.viewModel.errorText
    }
}
