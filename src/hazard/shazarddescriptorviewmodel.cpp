/*
 * Backs the hazard report form: six OptionChoice rows, a description and a photo list, kept in a
 * FormDraft through callbacks that read, restore and clear the input. The constructor builds the
 * rows in Row order and links every input change to the draft's changed signal. It also links the
 * first-level row to primaryTypeChanged, so a second-level choice that no longer fits is dropped.
 * submit checks the required fields and lets PhotoSubmission store the photos; sendReport then
 * posts the report built from the rows and the joined photo addresses. isLoading is held from
 * submit until a success or a failure, and most input methods return early while it holds;
 * QPointer guards make late replies do nothing once the form is gone.
 */
#include "hazard/shazarddescriptorviewmodel.h"

#include "core/assign.h"
#include "drafts/formdraft.h"
#include "hazard/hazardoptions.h"
#include "hazard/standardplaces.h"
#include "photos/photodrafts.h"
#include "photos/photoupload.h"
#include "records/decoderecord.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"

#include <QJsonObject>
#include <QPointer>

namespace veltrane {

namespace {

// The service's answer to a token it no longer accepts.
constexpr qint64 sessionExpiredCode = 9;

// The form's one photo list, as its draft names it.
const QString photosName = QStringLiteral("photos");

// An empty string counts as no choice. The source row starts at an empty QString, so only a
// non-empty value passes a required-field check.
[[nodiscard]] bool isChosen(const std::optional<QString>& choice)
{
    return choice && !choice->isEmpty();
}

// The draft's names of the six rows, in the order of Row.
const std::array<QString, SHazardDescriptorViewModel::rowCount> rowKeys{
    QStringLiteral("selectedSource"),      QStringLiteral("selectedLevel"),
    QStringLiteral("selectedPrimaryType"), QStringLiteral("selectedSecondaryType"),
    QStringLiteral("selectedPlace"),       QStringLiteral("selectedWeather"),
};

} // namespace

// The draft callbacks capture this, so the draft is created only after the rows exist and is told
// ready at the end, once every link is in place.
SHazardDescriptorViewModel::SHazardDescriptorViewModel(ServiceClient& client, QObject* parent,
                                                       DraftStore* drafts, const QString& account,
                                                       QThreadPool* photoStaging)
    : ScreenState(parent)
    , m_client(client)
    , m_photoSubmission(client.network(), photoStaging)
{
    using namespace HazardOptions;
    // The order must match Row and rowKeys, since row(Row) and the draft fields index this array
    // by position. The level row starts on LiveOptions.first() and the source row on an empty
    // string; the rest start with no value. The second-level and place rows have no options until
    // openRow and loadPlaces fill them.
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
    // Runs on every first-level change, including those made by restoreDraft and clearInput, so a
    // restored pair is checked the same way as a picked one.
    connect(m_rows[PrimaryTypeRow], &OptionChoice::valueChanged, this,
            &SHazardDescriptorViewModel::primaryTypeChanged);

    // The draft reaches the form only through these callbacks: whether there is input, the fields
    // as JSON, the photos under photosName, restoring fields and photos, and clearing.
    m_draft = new FormDraft(drafts, DraftKey{account, DraftKey::hazard, {}},
                            FormDraft::Screen{
                                [this] { return hasInput(); },
                                [this] { return draftFields(); },
                                [this] { return draftPhotos(m_selectedImages, photosName); },
                                [this](const Draft& draft) { restoreDraft(draft); },
                                [this](const QList<DraftPhoto>& photos) {
                                    restoreDraftPhotos(m_selectedImages, photosName, photos);
                                },
                                [this] { clearInput(); },
                            },
                            this);
    // Any change to a row, the description or the photo list marks the draft as changed; the draft
    // then reads the form back through the callbacks above.
    for (OptionChoice* row : m_rows)
        connect(row, &OptionChoice::valueChanged, m_draft, &FormDraft::changed);
    connect(this, &SHazardDescriptorViewModel::descriptionTextChanged, m_draft,
            &FormDraft::changed);
    connect(&m_selectedImages, &PhotoList::changed, m_draft, &FormDraft::changed);
    // Nothing to wait for: the form's choices do not depend on what loads.
    m_draft->ready();
}

SHazardDescriptorViewModel::~SHazardDescriptorViewModel()
{
    // The draft is a QObject child, deleted by the base QObject destructor only after the members
    // are gone; detaching it here happens while the members its callbacks capture still exist.
    m_draft->detach();
}

bool SHazardDescriptorViewModel::hasInput() const
{
    // Input means anything that differs from clearInput's state. The level row counts only when
    // moved off its first option, and the source row only when non-empty. For example, a form
    // whose only change is the level set back to LiveOptions.first() reports no input.
    return !m_descriptionText.isEmpty() || m_selectedImages.count() > 0
           || isChosen(selectedSource()) || selectedLevel() != HazardOptions::LiveOptions.first()
           || selectedPrimaryType() || selectedSecondaryType() || selectedPlace()
           || selectedWeather();
}

QJsonObject SHazardDescriptorViewModel::draftFields() const
{
    // Absent choices are stored as JSON null, so restoreDraft reads them back as no value; keys
    // come from rowKeys in Row order.
    QJsonObject fields{{QStringLiteral("descriptionText"), m_descriptionText}};
    for (int which = 0; which < rowCount; ++which) {
        const std::optional<QString>& chosen = row(Row(which)).value();
        fields.insert(rowKeys[which], chosen ? QJsonValue(*chosen) : QJsonValue());
    }
    return fields;
}

void SHazardDescriptorViewModel::restoreDraft(const Draft& draft)
{
    // In the order of the rows: the first-level type before the second, which depends on it.
    for (int which = 0; which < rowCount; ++which) {
        // A missing key or a null is not a string and restores to nullopt. For the source row,
        // isChosen treats that the same as its empty starting value.
        const QJsonValue chosen = draft.fields.value(rowKeys[which]);
        row(Row(which))
            .setValue(chosen.isString() ? std::optional<QString>(chosen.toString()) : std::nullopt);
    }
    // Goes through the setter, so the description is not restored while isLoading holds.
    setDescriptionText(draft.fields.value(QStringLiteral("descriptionText")).toString());
}

void SHazardDescriptorViewModel::clearInput()
{
    // Puts back the constructor's starting values and empties the description and photos, so
    // hasInput is false afterwards.
    row(SourceRow).setValue(QString());
    row(LevelRow).setValue(HazardOptions::LiveOptions.first());
    for (Row which : {PrimaryTypeRow, SecondaryTypeRow, PlaceRow, WeatherRow})
        row(which).setValue(std::nullopt);
    setDescriptionText(QString());
    m_selectedImages.clear();
}

QList<QObject*> SHazardDescriptorViewModel::rowObjects() const
{
    // The view gets the same row objects, which stay owned by this form.
    return {m_rows.begin(), m_rows.end()};
}

void SHazardDescriptorViewModel::appeared()
{
    loadPlaces();
}

void SHazardDescriptorViewModel::loadPlaces()
{
    setIsAnimating(true);
    // The guard makes a reply that arrives after the form is destroyed do nothing.
    QPointer<SHazardDescriptorViewModel> self(this);
    loadStandardPlaces(
        m_client, m_client.network().configuration().notesServer,
        [self](const QStringList& places) {
            // A successful reply replaces the place options outright, so each appearance refreshes
            // them.
            if (self)
                self->row(PlaceRow).setOptions(places);
        },
        [self](qint64 code, const QString& message) {
            // A failure with sessionExpiredCode marks the alert as an expired session.
            if (self)
                self->alert(message, {}, code == sessionExpiredCode);
        });
}

void SHazardDescriptorViewModel::openRow(int which)
{
    // No wheel opens during a submission or for an index outside 0 to rowCount - 1.
    if (isLoading() || which < 0 || which >= rowCount)
        return;
    // The second-level options are refilled from the current first-level type each time that row
    // opens. A first-level type with no list leaves the previous options in place.
    if (which == SecondaryTypeRow) {
        const std::optional<QString> primary = selectedPrimaryType();
        if (!primary) {
            alert(noPrimaryType);
            return;
        }
        if (const QStringList* types = HazardOptions::secondaryTypesOf(*primary))
            row(SecondaryTypeRow).setOptions(*types);
    }
    // Opening any wheel clears the description's focus.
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
    // Example: with second-level X chosen under type A, switching to B, whose list lacks X, clears
    // X. Clearing the first-level type also clears it, since types is then null.
    if (!types || !types->contains(*secondary))
        row(SecondaryTypeRow).setValue(std::nullopt);
}

void SHazardDescriptorViewModel::addPhotos()
{
    if (isLoading())
        return;
    setDescriptionFocused(false);
    // Only the action sheet opens here; pickFromLibrary or takePhoto closes it and opens the
    // matching picker.
    setShowImageSourceActionSheet(true);
}

void SHazardDescriptorViewModel::pickFromLibrary()
{
    setShowImageSourceActionSheet(false);
    // The sheet closes even during a submission, but no picker opens then.
    if (!isLoading())
        setShowImagePicker(true);
}

void SHazardDescriptorViewModel::takePhoto()
{
    setShowImageSourceActionSheet(false);
    if (!isLoading())
        setShowCameraPicker(true);
}

void SHazardDescriptorViewModel::removePhoto(int index)
{
    // Removal goes by the id of the photo at that index, and is refused during a submission.
    if (isLoading() || index < 0 || index >= m_selectedImages.count())
        return;
    setDescriptionFocused(false);
    m_selectedImages.remove(m_selectedImages.idAt(index));
}

void SHazardDescriptorViewModel::previewPhoto(int index)
{
    // Unlike removal, preview is not blocked by isLoading.
    if (index < 0 || index >= m_selectedImages.count())
        return;
    // QImage has value semantics, so the preview keeps its picture even if that photo is removed
    // from the list later.
    m_selectedImageForPreview = m_selectedImages.at(index);
    Q_EMIT selectedImageForPreviewChanged();
    setShowImagePreview(true);
}

void SHazardDescriptorViewModel::submit()
{
    // One report per press: a second press while the first is on its way would send another.
    if (isLoading())
        return;
    setDescriptionFocused(false);
    // Checks run in this order and stop at the first miss: photo, description, source, place,
    // weather; level and types are not required. For example, a form with photos and text but no
    // source shows only noSource.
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

    // From here until the report succeeds or fails, submit and the input methods return early.
    setIsLoading(true);
    QPointer<SHazardDescriptorViewModel> self(this);
    // Photos stored by an earlier attempt keep their addresses and are not sent again.
    m_photoSubmission.start({&m_selectedImages}, [self](bool allStored, const FailureCause& cause) {
        if (!self)
            return;
        // Any photo left unstored fails the whole submission with uploadFailed and the cause;
        // failed also clears isLoading.
        if (!allStored)
            return self->failed(uploadFailed, cause);
        // The photo text is built from the list's addresses read after storing, joined by
        // joinPhotoUrls.
        self->sendReport(joinPhotoUrls(self->m_selectedImages.urls()));
    });
}

HazardReport SHazardDescriptorViewModel::report(const QString& photoText) const
{
    // The order of the fields follows HazardReport's aggregate layout; absent choices pass through
    // as empty optionals.
    return {selectedSource(), selectedLevel(),   selectedPrimaryType(), selectedSecondaryType(),
            selectedPlace(),  selectedWeather(), m_descriptionText,     photoText};
}

void SHazardDescriptorViewModel::sendReport(const QString& photoText)
{
    // Besides the report, the body carries the client's session and the configured notes server.
    const QJsonObject body = hazardReportBody(report(photoText), m_client.session(),
                                              m_client.network().configuration().notesServer);
    QPointer<SHazardDescriptorViewModel> self(this);
    // Shared by transport failures and replies that fail to decode, so both end loading and raise
    // the alert, with sessionExpiredCode flagged.
    const FailureCallback failure = [self](qint64 code, const QString& message,
                                           const FailureCause& cause) {
        if (self)
            self->failed(message, cause, code == sessionExpiredCode);
    };
    m_client.requestJSON(
        submitPath, HttpMethod::Post, body,
        [self, failure](const AppResponse& response) {
            if (!self)
                return;
            // On a decoded reply the draft is told the input was sent and the service's message is
            // shown (empty when absent). navigateToContentView is set, so dismissing the alert
            // closes the form.
            decodeRecord<SHazardDescriptorModel>(response.json, failure,
                                                 [&self](const SHazardDescriptorModel& reply) {
                                                     self->m_draft->submitted();
                                                     self->alert(reply.msg.value_or(QString()));
                                                     self->setNavigateToContentView(true);
                                                     self->setIsLoading(false);
                                                 });
        },
        failure);
}

void SHazardDescriptorViewModel::failed(const QString& message, const FailureCause& cause,
                                        bool sessionExpired)
{
    setIsLoading(false);
    alert(message, cause, sessionExpired);
}

void SHazardDescriptorViewModel::dismissAlert()
{
    setShowAlert(false);
    // Dismissing always clears the expired-session flag; once a report has been taken, the view is
    // asked to close.
    if (assign(m_sessionExpired, false))
        Q_EMIT sessionExpiredChanged();
    if (m_navigateToContentView)
        Q_EMIT closeRequested();
}

void SHazardDescriptorViewModel::alert(const QString& message, const FailureCause& cause,
                                       bool sessionExpired)
{
    // The cause shares the message's signal: one emission when only the cause changes.
    if (assign(m_alertCause, cause.text()) && message == alertMessage())
        Q_EMIT alertMessageChanged();
    if (assign(m_sessionExpired, sessionExpired))
        Q_EMIT sessionExpiredChanged();
    // The cause and the flag are set before the base call, so both are already current when the
    // message notifies.
    ScreenState::alert(message);
}

void SHazardDescriptorViewModel::setDescriptionText(const QString& text)
{
    // This also keeps restoreDraft and clearInput from changing the text during a submission.
    if (isLoading())
        return;
    if (assign(m_descriptionText, text))
        Q_EMIT descriptionTextChanged();
}

QVariant SHazardDescriptorViewModel::selectedImageForPreview() const
{
    // A null image reads as undefined in the view, not as an empty image.
    return m_selectedImageForPreview.isNull() ? QVariant() : QVariant(m_selectedImageForPreview);
}

void SHazardDescriptorViewModel::setShowImagePreview(bool shown)
{
    // Like the setters below, this notifies only when assign reports a real change, so repeated
    // writes from the view emit nothing.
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
    // Every end of loading, success or failure, stops the upload progress before the base flag
    // changes.
    if (!loading)
        m_photoSubmission.progress()->stop();
    ScreenState::setIsLoading(loading);
}

void SHazardDescriptorViewModel::setNavigateToContentView(bool navigate)
{
    // dismissAlert reads this flag to decide whether the form asks to close.
    if (assign(m_navigateToContentView, navigate))
        Q_EMIT navigateToContentViewChanged();
}

} // namespace veltrane
