#pragma once

#include "capture/photolist.h"
#include "core/screenstate.h"
#include "drafts/formdraft.h"
#include "onsite/onsiteinspectionitems.h"
#include "photos/photosubmission.h"
#include "records/records.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

class QThreadPool;

namespace veltrane {

class DraftStore;
class ServiceClient;

// The on-site inspection sheet ("现场检查"): loads the items of one inspection by its key,
// lets the inspector judge each, describe defects and add item photos, checks the sheet,
// uploads the place photos and then the item photos, and sends the check record. While a
// submission runs the sheet takes no input, so one press of "上传" sends one record.
class DetailedOnspectionListViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY isAnimatingChanged)
    // The load of the items is under way.
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages CONSTANT)
    Q_PROPERTY(veltrane::PhotoList* onselectedImages READ onselectedImages CONSTANT)
    Q_PROPERTY(veltrane::OnsiteInspectionItems* items READ items CONSTANT)
    Q_PROPERTY(bool showImagePicker READ showImagePicker WRITE setShowImagePicker NOTIFY
                   showImagePickerChanged)
    Q_PROPERTY(bool showCameraPicker READ showCameraPicker WRITE setShowCameraPicker NOTIFY
                   showCameraPickerChanged)
    Q_PROPERTY(bool showImageSourceActionSheet READ showImageSourceActionSheet WRITE
                   setShowImageSourceActionSheet NOTIFY showImageSourceActionSheetChanged)
    // Why a submission failed, when known: a smaller line under the alert's message.
    Q_PROPERTY(QString alertCause READ alertCause NOTIFY alertMessageChanged)
    // The alert is the service refusing an expired session: it offers signing in again.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    // The sheet's input kept across a closed app, and the question before it is given up.
    Q_PROPERTY(veltrane::FormDraft* formDraft READ formDraft CONSTANT)
    Q_PROPERTY(veltrane::UploadProgress* uploadProgress READ uploadProgress CONSTANT)
    Q_PROPERTY(bool shouldNavigate READ shouldNavigate NOTIFY shouldNavigateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString allapprove READ allapprove NOTIFY allapproveChanged)
    // InputText while a description editor has the keyboard, undefined otherwise.
    Q_PROPERTY(QVariant focusedField READ focusedField NOTIFY focusedFieldChanged)
    // The photo shown full size, or undefined.
    Q_PROPERTY(QVariant previewImage READ previewImage NOTIFY previewImageChanged)

public:
    enum Field { InputText };
    Q_ENUM(Field)
    enum PhotoSource { Library, Camera };
    Q_ENUM(PhotoSource)

    static inline const QString noLocationPhoto = QStringLiteral("请拍照上传隐患位置照片");
    static inline const QString itemNotJudged =
        QStringLiteral("有项目未检查完成，请检查完成在上传");
    static inline const QString unqualifiedWithoutPhoto =
        QStringLiteral("有不合格的项目请上传照片");
    static inline const QString uploadFailed = QStringLiteral("上传失败，请重试。");
    static inline const QString itemsPath = QStringLiteral("/notes/notesreceiveKs");
    static inline const QString createPath = QStringLiteral("/notes/notescreate");
    static inline const QString itemsView = QStringLiteral("vw-ProjectByKey");

    // With a draft store, the judgements and photos are kept for `account` until they are
    // sent or given up. `photoStaging` encodes the photos for upload (Qt's global pool when
    // none is given).
    DetailedOnspectionListViewModel(ServiceClient& client, QString key,
                                    const QList<QImage>& onselectedImages, bool isAnimating,
                                    DraftStore* drafts = nullptr, const QString& account = {},
                                    QObject* parent = nullptr, QThreadPool* photoStaging = nullptr);
    // Keeps the input while the sheet is still whole: its draft outlives its members.
    ~DetailedOnspectionListViewModel() override;

    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    [[nodiscard]] bool isFetching() const { return m_fetches > 0; }
    [[nodiscard]] PhotoList* selectedImages() { return &m_selectedImages; }
    [[nodiscard]] PhotoList* onselectedImages() { return &m_onselectedImages; }
    [[nodiscard]] OnsiteInspectionItems* items() { return &m_items; }
    [[nodiscard]] QString alertCause() const { return m_alertCause; }
    [[nodiscard]] bool sessionExpired() const { return m_sessionExpired; }
    [[nodiscard]] FormDraft* formDraft() const { return m_draft; }
    [[nodiscard]] UploadProgress* uploadProgress() { return m_photoSubmission.progress(); }
    [[nodiscard]] bool showImagePicker() const { return m_showImagePicker; }
    void setShowImagePicker(bool show);
    [[nodiscard]] bool showCameraPicker() const { return m_showCameraPicker; }
    void setShowCameraPicker(bool show);
    [[nodiscard]] bool showImageSourceActionSheet() const { return m_showImageSourceActionSheet; }
    void setShowImageSourceActionSheet(bool show);
    [[nodiscard]] bool shouldNavigate() const { return m_shouldNavigate; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] QString allapprove() const { return m_allapprove; }
    [[nodiscard]] QVariant focusedField() const;
    [[nodiscard]] QVariant previewImage() const;
    [[nodiscard]] const OnInspectionDetaildData& onInspectionDetaildData() const
    {
        return m_onInspectionDetaildData;
    }
    [[nodiscard]] QList<OnCheckitem> checkitems() const { return m_items.checkitems(); }
    [[nodiscard]] QList<OnXCheckitem> checkitemOnXs() const { return m_items.checkitemOnXs(); }

    // Each time the sheet is shown: loads the items again.
    Q_INVOKABLE void appeared();
    // "重新加载" on the error display.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void judge(int row, bool qualified);
    Q_INVOKABLE void setInputText(int row, const QString& text);
    // "添加图片": the keyboard goes, the choice of source comes.
    Q_INVOKABLE void addPhotos();
    Q_INVOKABLE void chooseSource(int source);
    // The delete mark on an item photo.
    Q_INVOKABLE void removePhoto(int index);
    // A tap on a photo of either list shows it full size.
    Q_INVOKABLE void preview(bool locationPhoto, int index);
    Q_INVOKABLE void closePreview();
    // "上传".
    Q_INVOKABLE void submit();
    // "确定" on the alert.
    void dismissAlert() override;
    // The description editor took or lost the keyboard.
    Q_INVOKABLE void fieldFocusChanged(bool hasFocus);

Q_SIGNALS:
    // The alert after a successful submission was dismissed: the sheet closes.
    void closeRequested();
    // The sheet took the keyboard away (from whichever editor had it): the view drops focus.
    void focusCleared();
    void isAnimatingChanged();
    void isFetchingChanged();
    void showImagePickerChanged();
    void showCameraPickerChanged();
    void showImageSourceActionSheetChanged();
    void shouldNavigateChanged();
    void errorMessageChanged();
    void allapproveChanged();
    void focusedFieldChanged();
    void previewImageChanged();
    void sessionExpiredChanged();

private:
    void load();
    void loaded(const OnInspectionDetaildData& record);
    void loadFailed(const QString& message);
    void sendRecord(const QString& openimageurl, const QString& image);
    void submissionFailed(const QString& message, const FailureCause& cause = {},
                          bool sessionExpired = false);
    void alert(const QString& message, const FailureCause& cause = {}, bool sessionExpired = false);
    [[nodiscard]] bool hasInput() const;
    void restoreDraft(const Draft& draft);
    void clearRestored();
    // The base setter, and the upload progress stops when loading ends.
    void setIsLoading(bool loading);
    void setFetches(int fetches);
    void setErrorMessage(const std::optional<QString>& message);
    void setAllapprove(const QString& value);
    void setFocusedField(std::optional<Field> field);
    void clearFocus();

    ServiceClient& m_client;
    const QString m_key;
    PhotoList m_selectedImages;
    PhotoList m_onselectedImages;
    OnsiteInspectionItems m_items;
    PhotoSubmission m_photoSubmission;
    FormDraft* m_draft = nullptr;
    // The place photos taken before the sheet opened, ahead of any a draft brings back.
    int m_openingPlacePhotos = 0;
    QString m_alertCause;
    bool m_sessionExpired = false;
    OnInspectionDetaildData m_onInspectionDetaildData;
    bool m_isAnimating = false;
    int m_fetches = 0;
    // Raised by every load, so that only the answer to the latest one is applied.
    quint64 m_loadAttempt = 0;
    bool m_showImagePicker = false;
    bool m_showCameraPicker = false;
    bool m_showImageSourceActionSheet = false;
    bool m_shouldNavigate = false;
    std::optional<QString> m_errorMessage;
    QString m_allapprove = QStringLiteral("1");
    std::optional<Field> m_focusedField;
    std::optional<QImage> m_previewImage;
};

} // namespace veltrane
