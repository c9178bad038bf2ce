#pragma once

// The C++ types the QML module "Veltrane" uses, declared here so that the libraries stay free of
// QML: each wrapper names a library class to qmltyperegistrar, which also writes the module's
// type information for qmllint and the QML compiler.

#include "account/bindphoneviewmodel.h"
#include "account/changepasswordviewmodel.h"
#include "account/loginviewmodel.h"
#include "app/appcontext.h"
#include "capture/camerapickercontroller.h"
#include "capture/captureservices.h"
#include "capture/galleryentrymodel.h"
#include "capture/gallerypickercontroller.h"
#include "capture/imagepickercontroller.h"
#include "capture/photolist.h"
#include "capture/photoview.h"
#include "capture/qrcodescannerviewmodel.h"
#include "capture/wheelscroller.h"
#include "core/screenstate.h"
#include "drafts/formdraft.h"
#include "hazard/optionchoice.h"
#include "hazard/placepickercoordinator.h"
#include "hazard/shazarddescriptorviewmodel.h"
#include "inspection/checkitemlistmodel.h"
#include "inspection/checkrecordlistmodel.h"
#include "inspection/detailedinspectionlistviewmodel.h"
#include "inspection/inspectionitemdetailviewmodel.h"
#include "inspection/inspectionlistviewmodel.h"
#include "inspection/judgeditemlistmodel.h"
#include "inspection/todayinspectionsviewmodel.h"
#include "onsite/detailedonspectionlistviewmodel.h"
#include "onsite/oninspectionlistviewmodel.h"
#include "onsite/onsiteinspectionitems.h"
#include "photos/uploadprogress.h"
#include "session/user.h"
#include "shell/contentviewmodel.h"
#include "shell/homeviewmodel.h"
#include "shell/riskannouncementviewmodel.h"
#include "shell/settingsviewmodel.h"
#include "shell/toastmanager.h"
#include "shell/versionchecker.h"
#include "shell/webviewcoordinator.h"

#include <QPointer>
#include <QQmlEngine>

// A type that QML declares itself (`PhotoList { }`).
#define VELTRANE_QML_CREATABLE(Class)                                                              \
    struct Class##Foreign                                                                          \
    {                                                                                              \
        Q_GADGET                                                                                   \
        QML_FOREIGN(veltrane::Class)                                                               \
        QML_NAMED_ELEMENT(Class)                                                                   \
    };

// A type QML only receives: from App's create* methods or as another object's property.
#define VELTRANE_QML_UNCREATABLE(Class, reason)                                                    \
    struct Class##Foreign                                                                          \
    {                                                                                              \
        Q_GADGET                                                                                   \
        QML_FOREIGN(veltrane::Class)                                                               \
        QML_NAMED_ELEMENT(Class)                                                                   \
        QML_UNCREATABLE(reason)                                                                    \
    };

namespace veltrane {

// The composition root as the singleton App. main(), or a test, hands over its context before
// the first engine loads a screen; QML only borrows it.
struct AppForeign
{
    Q_GADGET
    QML_FOREIGN(veltrane::AppContext)
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

public:
    static void setInstance(AppContext* context) { s_instance = context; }
    [[nodiscard]] static AppContext* create(QQmlEngine*, QJSEngine*)
    {
        Q_ASSERT_X(s_instance, "App", "AppForeign::setInstance() before the engine loads");
        QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
        return s_instance;
    }

private:
    static inline QPointer<AppContext> s_instance;
};

// The alert and busy state every screen's view model inherits; QML never names it, but must
// know it to see those properties on each view model.
struct ScreenStateForeign
{
    Q_GADGET
    QML_FOREIGN(veltrane::ScreenState)
    QML_ANONYMOUS
};
VELTRANE_QML_UNCREATABLE(User, "Made by the app")
VELTRANE_QML_UNCREATABLE(CaptureContext, "Made by the app")
VELTRANE_QML_UNCREATABLE(VersionChecker, "Made by the app")
VELTRANE_QML_UNCREATABLE(ToastManager, "Made by the app")
VELTRANE_QML_UNCREATABLE(ContentViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(HomeViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(SettingsViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(RiskAnnouncementViewModel, "Made by the app")
VELTRANE_QML_CREATABLE(WebViewCoordinator)

VELTRANE_QML_UNCREATABLE(LoginViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(BindPhoneViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(ChangePasswordViewModel, "Made by the app")

VELTRANE_QML_UNCREATABLE(FormDraft, "Made by the app")
VELTRANE_QML_UNCREATABLE(UploadProgress, "Made by the app")

VELTRANE_QML_UNCREATABLE(CheckitemListModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(TodayInspectionsViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(InspectionListViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(CheckRecordListModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(InspectionItemDetailViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(JudgedItemListModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(DetailedInspectionListViewModel, "Made by the app")

VELTRANE_QML_UNCREATABLE(OnInspectionListViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(DetailedOnspectionListViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(OnsiteInspectionItems, "Made by the app")

VELTRANE_QML_UNCREATABLE(SHazardDescriptorViewModel, "Made by the app")
VELTRANE_QML_UNCREATABLE(OptionChoice, "Made by the app")
VELTRANE_QML_CREATABLE(PlacePickerCoordinator)

VELTRANE_QML_CREATABLE(PhotoList)
VELTRANE_QML_CREATABLE(PhotoView)
VELTRANE_QML_CREATABLE(CameraPickerController)
VELTRANE_QML_CREATABLE(ImagePickerController)
VELTRANE_QML_CREATABLE(QRCodeScannerViewModel)
VELTRANE_QML_CREATABLE(GalleryPickerController)
VELTRANE_QML_CREATABLE(WheelScroller)
VELTRANE_QML_UNCREATABLE(GalleryEntryModel, "A gallery controller's list")

} // namespace veltrane

#undef VELTRANE_QML_CREATABLE
#undef VELTRANE_QML_UNCREATABLE
