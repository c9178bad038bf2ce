/*
 * Drives one on-site inspection sheet. load fetches the items for m_key into m_items. The
 * inspector's judgements and photos change m_items and the two photo lists. submit checks them and
 * has m_photoSubmission store the place photos, then the item photos. sendRecord then posts a
 * record built from the loaded inspection, the judgements and the joined photo addresses. A
 * FormDraft watches the same items and lists, keeps the input until it is submitted, and restores
 * it once the items have loaded. isLoading blocks input during a submission, while m_fetches and
 * m_loadAttempt track loads on their own.
 */
#include "onsite/detailedonspectionlistviewmodel.h"

#include "core/assign.h"
#include "photos/photodrafts.h"
#include "photos/photoupload.h"
#include "records/decoderecord.h"
#include "service/configuration.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "session/user.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace veltrane {

namespace {

// The service's answer to a token it no longer accepts.
constexpr qint64 sessionExpiredCode = 9;

// The sheet's photo lists, as its draft names them.
const QString itemPhotosName = QStringLiteral("items");
const QString placePhotosName = QStringLiteral("location");

// An absent text becomes JSON null, not an empty string, unlike the record's own fields, which use
// value_or.
QJsonValue textOrNull(const OptionalText& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The keys are spelled as the service reads them, "distription" included.
QJsonObject itemBody(const OnXCheckitem& item)
{
    return {{QStringLiteral("id"), textOrNull(item.id)},
            {QStringLiteral("projectitem"), textOrNull(item.projectitem)},
            {QStringLiteral("yhlevel"), textOrNull(item.yhlevel)},
            {QStringLiteral("yhtype"), textOrNull(item.yhtype)},
            {QStringLiteral("yhtypes"), textOrNull(item.yhtypes)},
            {QStringLiteral("isapprove"), textOrNull(item.isapprove)},
            {QStringLiteral("distription"), textOrNull(item.distription)}};
}

// The check record: every member text but "rowcount"; the inspection's own fields come from
// the loaded record, not from the key the sheet was opened with.
QJsonObject recordBody(const OnInspectionDetaildData& inspection, const QList<OnXCheckitem>& items,
                       const QString& allapprove, const QString& openimageurl, const QString& image,
                       const User& session, const QString& notesServer)
{
    QJsonArray checkitems;
    for (const OnXCheckitem& item : items)
        checkitems.append(itemBody(item));
    // Every key is sent even when the loaded record lacks it: texts become empty, rowcount becomes
    // 0, and "place" is always empty.
    return {{QStringLiteral("allapprove"), allapprove},
            {QStringLiteral("checkdept"), inspection.checkdept.value_or(QString())},
            {QStringLiteral("checkname"), inspection.checkname.value_or(QString())},
            {QStringLiteral("checkpl"), inspection.checkpl.value_or(QString())},
            {QStringLiteral("db"), Configuration::database},
            {QStringLiteral("key"), inspection.key.value_or(QString())},
            {QStringLiteral("openimageurl"), openimageurl},
            {QStringLiteral("image"), image},
            {QStringLiteral("ou1"), session.ou1().value_or(QString())},
            {QStringLiteral("ou2"), session.ou2().value_or(QString())},
            {QStringLiteral("place"), QString()},
            {QStringLiteral("username"), session.username().value_or(QString())},
            {QStringLiteral("rowcount"), inspection.rowcount.value_or(0)},
            {QStringLiteral("server"), notesServer},
            {QStringLiteral("weather"), QStringLiteral("晴")},
            {QStringLiteral("yhfrom"), inspection.yhfrom.value_or(QString())},
            {QStringLiteral("checkitems"), checkitems}};
}

} // namespace

DetailedOnspectionListViewModel::DetailedOnspectionListViewModel(
    ServiceClient& client, QString key, const QList<QImage>& onselectedImages, bool isAnimating,
    DraftStore* drafts, const QString& account, QObject* parent, QThreadPool* photoStaging)
    : ScreenState(parent)
    , m_client(client)
    , m_key(std::move(key))
    , m_photoSubmission(client.network(), photoStaging)
    , m_isAnimating(isAnimating)
{
    // A copy: the list that opened the sheet forgets its photos when it shows again.
    for (const QImage& image : onselectedImages)
        m_onselectedImages.append(image);
    // hasInput and clearRestored compare the place list against this count. Photos a draft brings
    // back come after these.
    m_openingPlacePhotos = m_onselectedImages.count();

    // The draft is given callbacks: whether there is input, the fields to keep, the photos to
    // keep, how to restore fields, how to restore photos, and how to clear them.
    m_draft = new FormDraft(
        drafts, DraftKey{account, DraftKey::onsite, m_key},
        FormDraft::Screen{
            [this] { return hasInput(); },
            [this] {
                // Only the item rows are kept as fields; photos go through the next callback.
                return QJsonObject{{QStringLiteral("checkitems"), m_items.draftRows()}};
            },
            [this] {
                // Each photo is tagged with its list's name, so that a restore puts it back into
                // the same list.
                return draftPhotos(m_onselectedImages, placePhotosName)
                       + draftPhotos(m_selectedImages, itemPhotosName);
            },
            [this](const Draft& draft) { restoreDraft(draft); },
            [this](const QList<DraftPhoto>& photos) {
                // The place photos of the draft join the one just taken: nothing the inspector
                // took is dropped, and those already stored are not sent again.
                restoreDraftPhotos(m_onselectedImages, placePhotosName, photos);
                restoreDraftPhotos(m_selectedImages, itemPhotosName, photos);
            },
            [this] { clearRestored(); },
        },
        this);
    // Any change to the judgements or to either photo list tells the draft to save again.
    connect(&m_items, &QAbstractItemModel::dataChanged, m_draft, &FormDraft::changed);
    connect(&m_selectedImages, &PhotoList::changed, m_draft, &FormDraft::changed);
    connect(&m_onselectedImages, &PhotoList::changed, m_draft, &FormDraft::changed);
}

DetailedOnspectionListViewModel::~DetailedOnspectionListViewModel()
{
    // Detached first, while m_items and the photo lists still exist for the draft to read.
    m_draft->detach();
}

// The place photos alone came with the opening: judgements, descriptions and item photos are
// what the inspector would lose.
bool DetailedOnspectionListViewModel::hasInput() const
{
    // Opened with 2 place photos, a count of 2 is no input; a third photo taken on the sheet is.
    return m_items.hasInput() || m_selectedImages.count() > 0
           || m_onselectedImages.count() > m_openingPlacePhotos;
}

void DetailedOnspectionListViewModel::restoreDraft(const Draft& draft)
{
    m_items.restoreRows(draft.fields.value(QStringLiteral("checkitems")).toArray());
}

// The restored input goes: the sheet is as it was opened.
void DetailedOnspectionListViewModel::clearRestored()
{
    // Back to the loaded items without judgements. Place photos are removed from the end: with 4
    // and 2 at opening, index 3 goes, then index 2.
    m_items.reset(m_items.checkitems());
    m_selectedImages.clear();
    while (m_onselectedImages.count() > m_openingPlacePhotos)
        m_onselectedImages.remove(m_onselectedImages.idAt(m_onselectedImages.count() - 1));
}

void DetailedOnspectionListViewModel::appeared()
{
    // isAnimatingChanged fires only on the first change to true.
    if (assign(m_isAnimating, true))
        Q_EMIT isAnimatingChanged();
    load();
}

void DetailedOnspectionListViewModel::reload()
{
    load();
}

void DetailedOnspectionListViewModel::load()
{
    // The attempt number is captured, and the fetch count rises for every load.
    const quint64 attempt = ++m_loadAttempt;
    setFetches(m_fetches + 1);
    const QJsonObject parameters{
        {QStringLiteral("db"), Configuration::database},
        {QStringLiteral("db_vw"), itemsView},
        {QStringLiteral("server"), m_client.network().configuration().notesServer},
        {QStringLiteral("key"), m_key}};
    QPointer<DetailedOnspectionListViewModel> self(this);
    const auto failed = [self, attempt](qint64, const QString& message) {
        if (!self)
            return;
        // Lowered for every answer, stale ones included, so isFetching stays true while any load
        // is still out.
        self->setFetches(self->m_fetches - 1);
        // After appeared and then reload (attempts 1 and 2), a late answer to 1 only lowers the
        // count.
        if (attempt == self->m_loadAttempt)
            self->loadFailed(message);
    };
    m_client.requestJSON(
        itemsPath, HttpMethod::Post, parameters,
        [self, attempt, failed](const AppResponse& response) {
            // A reply that does not decode into the record takes the same failed path.
            decodeRecord<OnInspectionDetaildData>(
                response.json, failed, [self, attempt](const OnInspectionDetaildData& record) {
                    if (!self)
                        return;
                    self->setFetches(self->m_fetches - 1);
                    if (attempt == self->m_loadAttempt)
                        self->loaded(record);
                });
        },
        failed);
}

void DetailedOnspectionListViewModel::loaded(const OnInspectionDetaildData& record)
{
    // Without items, the earlier record and rows stay, and the draft is not made ready.
    if (!record.checkitems) {
        setErrorMessage(RecordMessages::noItems);
        return;
    }
    m_onInspectionDetaildData = record;
    m_items.reset(*record.checkitems);
    // The items are there: a draft left by a closed app goes back on them (once).
    m_draft->ready();
    // A load that worked shows the sheet again, whatever an earlier one reported.
    setErrorMessage(std::nullopt);
}

void DetailedOnspectionListViewModel::loadFailed(const QString& message)
{
    setErrorMessage(message);
}

void DetailedOnspectionListViewModel::judge(int row, bool qualified)
{
    // During a submission, judgements and texts are ignored, so the record sent matches what was
    // checked.
    if (isLoading())
        return;
    m_items.judge(row, qualified);
}

void DetailedOnspectionListViewModel::setInputText(int row, const QString& text)
{
    if (isLoading())
        return;
    m_items.setInputText(row, text);
}

void DetailedOnspectionListViewModel::addPhotos()
{
    if (isLoading())
        return;
    clearFocus();
    setShowImageSourceActionSheet(true);
}

void DetailedOnspectionListViewModel::chooseSource(int source)
{
    // The sheet is hidden even when the choice is refused. A source other than Library or Camera
    // does nothing.
    setShowImageSourceActionSheet(false);
    if (isLoading())
        return;
    if (source == Library)
        setShowImagePicker(true);
    else if (source == Camera)
        setShowCameraPicker(true);
}

void DetailedOnspectionListViewModel::removePhoto(int index)
{
    // Only item photos can be removed here; the index is checked against the list.
    if (isLoading() || index < 0 || index >= m_selectedImages.count())
        return;
    m_selectedImages.remove(m_selectedImages.idAt(index));
}

void DetailedOnspectionListViewModel::preview(bool locationPhoto, int index)
{
    // Preview works during a submission too; an index out of range shows nothing.
    const PhotoList& list = locationPhoto ? m_onselectedImages : m_selectedImages;
    if (index < 0 || index >= list.count())
        return;
    m_previewImage = list.at(index);
    Q_EMIT previewImageChanged();
}

void DetailedOnspectionListViewModel::closePreview()
{
    // Nothing is emitted when no photo is shown.
    if (!m_previewImage)
        return;
    m_previewImage.reset();
    Q_EMIT previewImageChanged();
}

void DetailedOnspectionListViewModel::submit()
{
    // One submission at a time: a second press would send a second record.
    if (isLoading())
        return;
    // At least one place photo is needed before anything else is checked.
    if (m_onselectedImages.count() == 0) {
        alert(noLocationPhoto);
        return;
    }
    clearFocus();

    const QList<OnXCheckitem> judged = m_items.checkitemOnXs();
    // From the judgements as they stand now: an item corrected to "合格" since an earlier
    // attempt no longer marks the sheet as unqualified.
    const bool anyUnqualified = std::any_of(judged.cbegin(), judged.cend(), [](const auto& item) {
        return item.isapprove == Judgement::unqualified;
    });
    // Set before the other checks, so allapprove shows "0" even when an alert stops the
    // submission.
    setAllapprove(anyUnqualified ? QStringLiteral("0") : QStringLiteral("1"));
    for (const OnXCheckitem& item : judged) {
        // An item whose judgement is present but empty stops the submission.
        if (item.isapprove && item.isapprove->isEmpty()) {
            alert(itemNotJudged);
            return;
        }
    }
    // An unqualified item needs at least one item photo.
    if (anyUnqualified && m_selectedImages.count() == 0) {
        alert(unqualifiedWithoutPhoto);
        return;
    }

    // Set before the upload starts, so every input method refuses until setIsLoading(false).
    setIsLoading(true);
    QPointer<DetailedOnspectionListViewModel> self(this);
    // The place photos, then the item photos; a photo stored by an earlier attempt keeps its
    // address and is not sent again.
    m_photoSubmission.start({&m_onselectedImages, &m_selectedImages},
                            [self](bool allStored, const FailureCause& cause) {
                                if (!self)
                                    return;
                                // If any photo is not stored, the record is not sent. Otherwise
                                // each list's addresses are joined in list order.
                                if (!allStored)
                                    self->submissionFailed(uploadFailed, cause);
                                else
                                    self->sendRecord(joinPhotoUrls(self->m_onselectedImages.urls()),
                                                     joinPhotoUrls(self->m_selectedImages.urls()));
                            });
}

void DetailedOnspectionListViewModel::sendRecord(const QString& openimageurl, const QString& image)
{
    // The body is built now, from the judgements as they stand at the end of the upload.
    const QJsonObject body =
        recordBody(m_onInspectionDetaildData, m_items.checkitemOnXs(), m_allapprove, openimageurl,
                   image, m_client.session(), m_client.network().configuration().notesServer);
    QPointer<DetailedOnspectionListViewModel> self(this);
    const FailureCallback failed = [self](qint64 code, const QString& message,
                                          const FailureCause& cause) {
        // The expired-session code turns the alert into an offer to sign in again.
        if (self)
            self->submissionFailed(message, cause, code == sessionExpiredCode);
    };
    m_client.requestJSON(
        createPath, HttpMethod::Post, body,
        [self, failed](const AppResponse& response) {
            decodeRecord<OnInspectionModel>(response.json, failed,
                                            [self](const OnInspectionModel& reply) {
                                                if (!self)
                                                    return;
                                                // The draft is marked sent first, and shouldNavigate
                                                // makes dismissing the alert close the sheet.
                                                self->m_draft->submitted();
                                                self->alert(reply.msg.value_or(QString()));
                                                if (assign(self->m_shouldNavigate, true))
                                                    Q_EMIT self->shouldNavigateChanged();
                                                // Loading ends last, which also stops the upload
                                                // progress.
                                                self->setIsLoading(false);
                                            });
        },
        failed);
}

void DetailedOnspectionListViewModel::submissionFailed(const QString& message,
                                                       const FailureCause& cause,
                                                       bool sessionExpired)
{
    // Input returns, so a new press can retry; photos already stored keep their addresses.
    setIsLoading(false);
    alert(message, cause, sessionExpired);
}

void DetailedOnspectionListViewModel::alert(const QString& message, const FailureCause& cause,
                                            bool sessionExpired)
{
    // The cause shares the message's signal: one emission when only the cause changes.
    if (assign(m_alertCause, cause.text()) && message == alertMessage())
        Q_EMIT alertMessageChanged();
    if (assign(m_sessionExpired, sessionExpired))
        Q_EMIT sessionExpiredChanged();
    ScreenState::alert(message);
}

void DetailedOnspectionListViewModel::dismissAlert()
{
    ScreenState::dismissAlert();
    // Dismissing clears the session-expired offer. After a successful record, it also asks to
    // close.
    if (assign(m_sessionExpired, false))
        Q_EMIT sessionExpiredChanged();
    clearFocus();
    if (m_shouldNavigate)
        Q_EMIT closeRequested();
}

void DetailedOnspectionListViewModel::fieldFocusChanged(bool hasFocus)
{
    // There is one editable field kind, so focus is either InputText or none.
    setFocusedField(hasFocus ? std::optional<Field>(InputText) : std::nullopt);
}

QVariant DetailedOnspectionListViewModel::focusedField() const
{
    // Passed as an int so the view gets a number, or undefined when nothing has focus.
    return m_focusedField ? QVariant::fromValue(static_cast<int>(*m_focusedField)) : QVariant();
}

QVariant DetailedOnspectionListViewModel::previewImage() const
{
    return m_previewImage ? QVariant::fromValue(*m_previewImage) : QVariant();
}

void DetailedOnspectionListViewModel::setShowImagePicker(bool show)
{
    if (assign(m_showImagePicker, show))
        Q_EMIT showImagePickerChanged();
}

void DetailedOnspectionListViewModel::setShowCameraPicker(bool show)
{
    if (assign(m_showCameraPicker, show))
        Q_EMIT showCameraPickerChanged();
}

void DetailedOnspectionListViewModel::setShowImageSourceActionSheet(bool show)
{
    if (assign(m_showImageSourceActionSheet, show))
        Q_EMIT showImageSourceActionSheetChanged();
}

void DetailedOnspectionListViewModel::setIsLoading(bool loading)
{
    // Only the end of loading stops the progress; its start is left to the submission.
    if (!loading)
        m_photoSubmission.progress()->stop();
    ScreenState::setIsLoading(loading);
}

void DetailedOnspectionListViewModel::setFetches(int fetches)
{
    // Emits only when the count crosses between zero and above: 0 to 1 emits, 1 to 2 does not.
    const bool before = isFetching();
    m_fetches = fetches;
    if (isFetching() != before)
        Q_EMIT isFetchingChanged();
}

void DetailedOnspectionListViewModel::setErrorMessage(const std::optional<QString>& message)
{
    // nullopt and an empty message differ, so clearing an error shown as "" still emits.
    if (assign(m_errorMessage, message))
        Q_EMIT errorMessageChanged();
}

void DetailedOnspectionListViewModel::setAllapprove(const QString& value)
{
    if (assign(m_allapprove, value))
        Q_EMIT allapproveChanged();
}

void DetailedOnspectionListViewModel::setFocusedField(std::optional<Field> field)
{
    if (assign(m_focusedField, field))
        Q_EMIT focusedFieldChanged();
}

void DetailedOnspectionListViewModel::clearFocus()
{
    setFocusedField(std::nullopt);
    // focusCleared is emitted even when m_focusedField was already empty, so the view drops any
    // editor's focus.
    Q_EMIT focusCleared();
}

} // namespace veltrane
