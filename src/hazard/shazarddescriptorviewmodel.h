#pragma once

#include "capture/photolist.h"
#include "core/screenstate.h"
#include "drafts/draft.h"
#include "drafts/formdraft.h"
#include "hazard/hazardreport.h"
#include "hazard/optionchoice.h"
#include "photos/photosubmission.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

class QThreadPool;

namespace veltrane {

class DraftStore;
class ServiceClient;

// The hazard report form "隐患登记": six rows chosen from wheels (source, level, first- and
// second-level type, place, weather), a description and photos; "新增" checks them, uploads
// the photos and sends the report. The standard places are loaded each time the form is shown.
class SHazardDescriptorViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY isAnimatingChanged)
    // While isLoading (a report is on its way) the form takes no input.
    Q_PROPERTY(veltrane::PhotoList* selectedImages READ selectedImages CONSTANT)
    Q_PROPERTY(bool showImagePicker READ showImagePicker WRITE setShowImagePicker NOTIFY
                   showImagePickerChanged)
    Q_PROPERTY(bool showCameraPicker READ showCameraPicker WRITE setShowCameraPicker NOTIFY
                   showCameraPickerChanged)
    Q_PROPERTY(bool showImageSourceActionSheet READ showImageSourceActionSheet WRITE
                   setShowImageSourceActionSheet NOTIFY showImageSourceActionSheetChanged)
    // The six OptionChoice rows, in the order of Row.
    Q_PROPERTY(QList<QObject*> rows READ rowObjects CONSTANT)
    Q_PROPERTY(
        bool navigateToContentView READ navigateToContentView NOTIFY navigateToContentViewChanged)
    // Why a submission failed, when known: a smaller line under the alert's message.
    Q_PROPERTY(QString alertCause READ alertCause NOTIFY alertMessageChanged)
    // The alert is the service refusing an expired session: it offers signing in again.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    // The form's input kept across a closed app, and the question before it is given up.
    Q_PROPERTY(veltrane::FormDraft* formDraft READ formDraft CONSTANT)
    Q_PROPERTY(veltrane::UploadProgress* uploadProgress READ uploadProgress CONSTANT)
    Q_PROPERTY(QString descriptionText READ descriptionText WRITE setDescriptionText NOTIFY
                   descriptionTextChanged)
    // A photo of selectedImages, or undefined.
    Q_PROPERTY(QVariant selectedImageForPreview READ selectedImageForPreview NOTIFY
                   selectedImageForPreviewChanged)
    Q_PROPERTY(bool showImagePreview READ showImagePreview WRITE setShowImagePreview NOTIFY
                   showImagePreviewChanged)
    // The keyboard focus, which can only be on the description.
    Q_PROPERTY(bool descriptionFocused READ descriptionFocused WRITE setDescriptionFocused NOTIFY
                   descriptionFocusedChanged)

public:
    enum Row { SourceRow, LevelRow, PrimaryTypeRow, SecondaryTypeRow, PlaceRow, WeatherRow };
    Q_ENUM(Row)
    static constexpr int rowCount = 6;

    static inline const QString title = QStringLiteral("隐患登记");
    static inline const QString noPrimaryType =
        QStringLiteral("请选择一级隐患类型后再选择二级隐患类型");
    static inline const QString noPhoto = QStringLiteral("请拍照上传隐患位置照片");
    static inline const QString noDescription = QStringLiteral("请填写隐患描述信息");
    static inline const QString noSource = QStringLiteral("请选择隐患来源");
    static inline const QString noPlace = QStringLiteral("请选择地点");
    static inline const QString noWeather = QStringLiteral("请选择天气");
    static inline const QString uploadFailed = QStringLiteral("上传失败，请重试。");
    static inline const QString submitPath = QStringLiteral("/notes/notescreateDanger");

    // With a draft store, the input is kept for `account` until it is sent or given up.
    // `photoStaging` encodes the photos for upload (Qt's global pool when none is given).
    explicit SHazardDescriptorViewModel(ServiceClient& client, QObject* parent = nullptr,
                                        DraftStore* drafts = nullptr, const QString& account = {},
                                        QThreadPool* photoStaging = nullptr);
    // Keeps the input while the form is still whole: its draft outlives its members.
    ~SHazardDescriptorViewModel() override;

    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    [[nodiscard]] PhotoList* selectedImages() { return &m_selectedImages; }
    [[nodiscard]] bool showImagePicker() const { return m_showImagePicker; }
    void setShowImagePicker(bool shown);
    [[nodiscard]] bool showCameraPicker() const { return m_showCameraPicker; }
    void setShowCameraPicker(bool shown);
    [[nodiscard]] bool showImageSourceActionSheet() const { return m_showImageSourceActionSheet; }
    void setShowImageSourceActionSheet(bool shown);
    [[nodiscard]] QList<QObject*> rowObjects() const;
    [[nodiscard]] OptionChoice& row(Row which) { return *m_rows.at(which); }
    [[nodiscard]] const OptionChoice& row(Row which) const { return *m_rows.at(which); }
    [[nodiscard]] bool navigateToContentView() const { return m_navigateToContentView; }
    [[nodiscard]] QString alertCause() const { return m_alertCause; }
    [[nodiscard]] bool sessionExpired() const { return m_sessionExpired; }
    [[nodiscard]] FormDraft* formDraft() const { return m_draft; }
    [[nodiscard]] UploadProgress* uploadProgress() { return m_photoSubmission.progress(); }
    [[nodiscard]] QString descriptionText() const { return m_descriptionText; }
    void setDescriptionText(const QString& text);
    [[nodiscard]] QVariant selectedImageForPreview() const;
    [[nodiscard]] bool showImagePreview() const { return m_showImagePreview; }
    void setShowImagePreview(bool shown);
    [[nodiscard]] bool descriptionFocused() const { return m_descriptionFocused; }
    void setDescriptionFocused(bool focused);

    // The choices, absent when nothing is chosen.
    [[nodiscard]] std::optional<QString> selectedSource() const { return value(SourceRow); }
    [[nodiscard]] std::optional<QString> selectedLevel() const { return value(LevelRow); }
    [[nodiscard]] std::optional<QString> selectedPrimaryType() const
    {
        return value(PrimaryTypeRow);
    }
    [[nodiscard]] std::optional<QString> selectedSecondaryType() const
    {
        return value(SecondaryTypeRow);
    }
    [[nodiscard]] std::optional<QString> selectedPlace() const { return value(PlaceRow); }
    [[nodiscard]] std::optional<QString> selectedWeather() const { return value(WeatherRow); }
    // The options of the second-level wheel and the standard places.
    [[nodiscard]] QStringList secondaryTypes() const { return row(SecondaryTypeRow).options(); }
    [[nodiscard]] QStringList place() const { return row(PlaceRow).options(); }

    // The form came into view: the standard places are asked for again.
    Q_INVOKABLE void appeared();
    // A tap on a row: its wheel comes up, unless the second-level row has no first-level type.
    Q_INVOKABLE void openRow(int which);
    // "添加图片": the choice between the library and the camera.
    Q_INVOKABLE void addPhotos();
    Q_INVOKABLE void pickFromLibrary();
    Q_INVOKABLE void takePhoto();
    Q_INVOKABLE void removePhoto(int index);
    Q_INVOKABLE void previewPhoto(int index);
    // "新增".
    Q_INVOKABLE void submit();
    // "确定" on the alert; after a report was taken, the form closes.
    void dismissAlert() override;

Q_SIGNALS:
    void isAnimatingChanged();
    void showImagePickerChanged();
    void showCameraPickerChanged();
    void showImageSourceActionSheetChanged();
    void navigateToContentViewChanged();
    void descriptionTextChanged();
    void selectedImageForPreviewChanged();
    void showImagePreviewChanged();
    void descriptionFocusedChanged();
    void closeRequested();
    void sessionExpiredChanged();

private:
    [[nodiscard]] std::optional<QString> value(Row which) const { return row(which).value(); }
    [[nodiscard]] HazardReport report(const QString& photoText) const;
    void loadPlaces();
    void sendReport(const QString& photoText);
    void primaryTypeChanged();
    void failed(const QString& message, const FailureCause& cause = {},
                bool sessionExpired = false);
    void alert(const QString& message, const FailureCause& cause = {}, bool sessionExpired = false);
    [[nodiscard]] bool hasInput() const;
    [[nodiscard]] QJsonObject draftFields() const;
    void restoreDraft(const Draft& draft);
    void clearInput();
    void setIsAnimating(bool animating);
    // The base setter, and the upload progress stops when loading ends.
    void setIsLoading(bool loading);
    void setNavigateToContentView(bool navigate);

    ServiceClient& m_client;
    PhotoList m_selectedImages;
    PhotoSubmission m_photoSubmission;
    FormDraft* m_draft = nullptr;
    std::array<OptionChoice*, rowCount> m_rows{};
    bool m_isAnimating = false;
    bool m_showImagePicker = false;
    bool m_showCameraPicker = false;
    bool m_showImageSourceActionSheet = false;
    bool m_navigateToContentView = false;
    QString m_alertCause;
    bool m_sessionExpired = false;
    QString m_descriptionText;
    QImage m_selectedImageForPreview;
    bool m_showImagePreview = false;
    bool m_descriptionFocused = false;
};

} // namespace veltrane
