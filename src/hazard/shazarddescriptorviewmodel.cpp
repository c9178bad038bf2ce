#include "hazard/shazarddescriptorviewmodel.h"

#include "hazard/hazardoptions.h"
#include "hazard/photoupload.h"
#include "hazard/standardplaces.h"
#include "inspection/decoderecord.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "shell/assign.h"

#include <QPointer>

namespace veltrane {

namespace {

[[nodiscard]] bool isChosen(const std::optional<QString>& choice)
{
    return choice && !choice->isEmpty();
}

} // namespace

SHazardDescriptorViewModel::SHazardDescriptorViewModel(ServiceClient& client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
    using namespace HazardOptions;
    m_rows = {
        new OptionChoice(QStringLiteral("隐患来源"), QStringLiteral("选择隐患来源"), SourceOptions,
                         QString(), this),
        new OptionChoice(QStringLiteral("隐患等级"), QString(), LiveOptions, LiveOptions.first(),
                         this),
        new OptionChoice(QStringLiteral("一级隐患类型"), QStringLiteral("选择隐患类型"),
                         OneTypeOptions, std::nullopt, this),
        new OptionChoice(QStringLiteral("二级隐患类型"), QStringLiteral("选择二级隐患类型"), {},
                         std::nullopt, this),
        new OptionChoice(QStringLiteral("隐患地点"), QStringLiteral("选择隐患地点"), {},
                         std::nullopt, this),
        new OptionChoice(QStringLiteral("天气"), QStringLiteral("挑选目前天气"), WeatherOptions,
                         std::nullopt, this),
    };
    connect(m_rows[PrimaryTypeRow], &OptionChoice::valueChanged, this,
            &SHazardDescriptorViewModel::primaryTypeChanged);
}

QList<QObject*> SHazardDescriptorViewModel::rowObjects() const
{
    return {m_rows.begin(), m_rows.end()};
}

void SHazardDescriptorViewModel::appeared()
{
    loadPlaces();
}

void SHazardDescriptorViewModel::loadPlaces()
{
    setIsAnimating(true);
    QPointer<SHazardDescriptorViewModel> self(this);
    loadStandardPlaces(
        m_client, m_client.network().configuration().notesServer,
        [self](const QStringList& places) {
            if (self)
                self->row(PlaceRow).setOptions(places);
        },
        [self](qint64, const QString& message) {
            if (self)
                self->alert(message);
        });
}

void SHazardDescriptorViewModel::openRow(int which)
{
    if (m_isLoading || which < 0 || which >= rowCount)
        return;
    if (which == SecondaryTypeRow) {
        const std::optional<QString> primary = selectedPrimaryType();
        if (!primary) {
            alert(noPrimaryType);
            return;
        }
        if (const QStringList* types = HazardOptions::secondaryTypesOf(*primary))
            row(SecondaryTypeRow).setOptions(*types);
    }
    row(Row(which)).setPickerShown(true);
    setDescriptionFocused(false);
}

void SHazardDescriptorViewModel::primaryTypeChanged()
{
    // A second-level type belongs to one first-level type; a pair that does not exist must not
    // reach a report, so a type the new first-level type does not offer is dropped.
    const std::optional<QString> secondary = selectedSecondaryType();
    if (!secondary)
        return;
    const std::optional<QString> primary = selectedPrimaryType();
    const QStringList* types = primary ? HazardOptions::secondaryTypesOf(*primary) : nullptr;
    if (!types || !types->contains(*secondary))
        row(SecondaryTypeRow).setValue(std::nullopt);
}

void SHazardDescriptorViewModel::addPhotos()
{
    if (m_isLoading)
        return;
    setDescriptionFocused(false);
    setShowImageSourceActionSheet(true);
}

void SHazardDescriptorViewModel::pickFromLibrary()
{
    setShowImageSourceActionSheet(false);
    if (!m_isLoading)
        setShowImagePicker(true);
}

void SHazardDescriptorViewModel::takePhoto()
{
    setShowImageSourceActionSheet(false);
    if (!m_isLoading)
        setShowCameraPicker(true);
}

void SHazardDescriptorViewModel::removePhoto(int index)
{
    if (m_isLoading || index < 0 || index >= m_selectedImages.count())
        return;
    setDescriptionFocused(false);
    m_selectedImages.removeFirst(m_selectedImages.at(index));
}

void SHazardDescriptorViewModel::previewPhoto(int index)
{
    if (index < 0 || index >= m_selectedImages.count())
        return;
    m_selectedImageForPreview = m_selectedImages.at(index);
    Q_EMIT selectedImageForPreviewChanged();
    setShowImagePreview(true);
}

void SHazardDescriptorViewModel::submit()
{
    // One report per press: a second press while the first is on its way would send another.
    if (m_isLoading)
        return;
    setDescriptionFocused(false);
    if (m_selectedImages.count() == 0)
        return alert(noPhoto);
    if (m_descriptionText.isEmpty())
        return alert(noDescription);
    if (!isChosen(selectedSource()))
        return alert(noSource);
    if (!isChosen(selectedPlace()))
        return alert(noPlace);
    if (!isChosen(selectedWeather()))
        return alert(noWeather);

    setIsLoading(true);
    QPointer<SHazardDescriptorViewModel> self(this);
    uploadPhotos(m_client.network(), m_selectedImages.images(),
                 [self](bool allSucceeded, const QStringList& urls) {
                     if (!self)
                         return;
                     if (!allSucceeded)
                         return self->failed(uploadFailed);
                     self->sendReport(joinPhotoUrls(urls));
                 });
}

HazardReport SHazardDescriptorViewModel::report(const QString& photoText) const
{
    return {selectedSource(), selectedLevel(),  selectedPrimaryType(), selectedSecondaryType(),
            selectedPlace(),  selectedWeather(), m_descriptionText,     photoText};
}

void SHazardDescriptorViewModel::sendReport(const QString& photoText)
{
    const QJsonObject body = hazardReportBody(report(photoText), m_client.session(),
                                              m_client.network().configuration().notesServer);
    QPointer<SHazardDescriptorViewModel> self(this);
    const FailureCallback failure = [self](qint64, const QString& message) {
        if (self)
            self->failed(message);
    };
    m_client.requestJSON(
        submitPath, HttpMethod::Post, body,
        [self, failure](const AppResponse& response) {
            if (!self)
                return;
            decodeRecord<SHazardDescriptorModel>(
                response.json, failure, [&self](const SHazardDescriptorModel& reply) {
                    self->setAlertMessage(reply.msg.value_or(QString()));
                    self->setShowAlert(true);
                    self->setNavigateToContentView(true);
                    self->setIsLoading(false);
                });
        },
        failure);
}

void SHazardDescriptorViewModel::failed(const QString& message)
{
    setIsLoading(false);
    alert(message);
}

void SHazardDescriptorViewModel::dismissAlert()
{
    setShowAlert(false);
    if (m_navigateToContentView)
        Q_EMIT closeRequested();
}

void SHazardDescriptorViewModel::alert(const QString& message)
{
    setAlertMessage(message);
    setShowAlert(true);
}

void SHazardDescriptorViewModel::setDescriptionText(const QString& text)
{
    if (m_isLoading)
        return;
    if (assign(m_descriptionText, text))
        Q_EMIT descriptionTextChanged();
}

QVariant SHazardDescriptorViewModel::selectedImageForPreview() const
{
    return m_selectedImageForPreview.isNull() ? QVariant() : QVariant(m_selectedImageForPreview);
}

void SHazardDescriptorViewModel::setShowImagePreview(bool shown)
{
    if (assign(m_showImagePreview, shown))
        Q_EMIT showImagePreviewChanged();
}

void SHazardDescriptorViewModel::setDescriptionFocused(bool focused)
{
    if (assign(m_descriptionFocused, focused))
        Q_EMIT descriptionFocusedChanged();
}

void SHazardDescriptorViewModel::setShowImagePicker(bool shown)
{
    if (assign(m_showImagePicker, shown))
        Q_EMIT showImagePickerChanged();
}

void SHazardDescriptorViewModel::setShowCameraPicker(bool shown)
{
    if (assign(m_showCameraPicker, shown))
        Q_EMIT showCameraPickerChanged();
}

void SHazardDescriptorViewModel::setShowImageSourceActionSheet(bool shown)
{
    if (assign(m_showImageSourceActionSheet, shown))
        Q_EMIT showImageSourceActionSheetChanged();
}

void SHazardDescriptorViewModel::setIsAnimating(bool animating)
{
    if (assign(m_isAnimating, animating))
        Q_EMIT isAnimatingChanged();
}

void SHazardDescriptorViewModel::setIsLoading(bool loading)
{
    if (assign(m_isLoading, loading))
        Q_EMIT isLoadingChanged();
}

void SHazardDescriptorViewModel::setShowAlert(bool show)
{
    if (assign(m_showAlert, show))
        Q_EMIT showAlertChanged();
}

void SHazardDescriptorViewModel::setNavigateToContentView(bool navigate)
{
    if (assign(m_navigateToContentView, navigate))
        Q_EMIT navigateToContentViewChanged();
}

void SHazardDescriptorViewModel::setAlertMessage(const QString& message)
{
    if (assign(m_alertMessage, message))
        Q_EMIT alertMessageChanged();
}

} // namespace veltrane
