/*
 * Loads one inspection by its form number and exposes its check records, photo addresses and an
 * error message. load posts the request, and its callbacks update the stored record, the photo
 * list and the CheckRecordListModel. finishLoading then clears busy and the base loading flag.
 * openPhoto and closePhoto manage one selected photo, with a fresh id each time it opens.
 */
#include "inspection/detailedinspectionlistviewmodel.h"

#include "core/assign.h"
#include "inspection/inspectionrequests.h"

namespace veltrane {

DetailedInspectionListViewModel::DetailedInspectionListViewModel(ServiceClient& client, QString key,
                                                                 QObject* parent)
    : ScreenState(parent, true)
    , m_client(client)
    , m_key(std::move(key))
{
    // The record starts as an empty reply with zero rows, so its fields read as empty before the
    // first load.
    m_onInspectionData.checkdept = QString();
    m_onInspectionData.checkitems = QList<DetailitemCheckitem>();
    m_onInspectionData.code = 0;
    m_onInspectionData.frmno = QString();
    m_onInspectionData.image = QString();
    m_onInspectionData.msg = QString();
    m_onInspectionData.rowcount = QStringLiteral("0");
}

QUrl DetailedInspectionListViewModel::selectedImageUrl() const
{
    return m_selectedImageUrl ? m_selectedImageUrl->url : QUrl();
}

QString DetailedInspectionListViewModel::selectedImageId() const
{
    return m_selectedImageUrl ? m_selectedImageUrl->id.toString(QUuid::WithoutBraces) : QString();
}

QList<QUrl> DetailedInspectionListViewModel::photoUrlsOf(const OptionalText& image)
{
    QList<QUrl> urls;
    if (!image)
        return urls;
    // Empty pieces between separators are dropped, and a piece that is not a strict, absolute URL
    // is skipped, so relative paths never reach the list.
    const QStringList pieces = image->split(photoSeparator, Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // Every address keeps its cell, also one the photo cache will not fetch (a local file,
        // say): that cell then shows the picture symbol like any photo that cannot be had.
        const QUrl url(piece, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            urls.append(url);
    }
    return urls;
}

void DetailedInspectionListViewModel::appeared()
{
    load();
}

void DetailedInspectionListViewModel::reload()
{
    load();
}

void DetailedInspectionListViewModel::load()
{
    QJsonObject parameters = notesParameters(m_client, InspectionRequests::checkNumberView);
    parameters.insert(QStringLiteral("frmno"), m_key);
    // Both appeared and reload set busy here, and finishLoading clears it on the success path and
    // the failure path alike.
    if (assign(m_busy, true))
        Q_EMIT busyChanged();
    requestRecord<DetailitemTodayData>(
        m_client, InspectionRequests::checkNumberPath, parameters, this,
        [this](const DetailitemTodayData& record) {
            m_onInspectionData = record;
            const QList<QUrl> urls = photoUrlsOf(record.image);
            if (assign(m_photoUrls, urls))
                Q_EMIT photoUrlsChanged();
            // A reply without checkitems leaves the model's previous list in place and shows
            // noItems instead.
            if (record.checkitems) {
                m_checkitems.setItems(*record.checkitems);
                // A later success wins over an earlier failure: the content is current again.
                setErrorMessage(std::nullopt);
            } else {
                setErrorMessage(RecordMessages::noItems);
            }
            finishLoading();
        },
        [this](qint64, const QString& message) {
            setErrorMessage(message);
            finishLoading();
        });
}

void DetailedInspectionListViewModel::openPhoto(int index)
{
    if (index < 0 || index >= m_photoUrls.size())
        return;
    // A new id each time, so reopening the same photo still counts as a different selection.
    m_selectedImageUrl = IdentifiableURL{QUuid::createUuid(), m_photoUrls.at(index)};
    Q_EMIT selectedImageUrlChanged();
}

void DetailedInspectionListViewModel::closePhoto()
{
    // Closing with nothing open emits nothing.
    if (!m_selectedImageUrl)
        return;
    m_selectedImageUrl.reset();
    Q_EMIT selectedImageUrlChanged();
}

void DetailedInspectionListViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (assign(m_errorMessage, message))
        Q_EMIT errorMessageChanged();
}

void DetailedInspectionListViewModel::finishLoading()
{
    if (assign(m_busy, false))
        Q_EMIT busyChanged();
    setIsLoading(false);
}

} // namespace veltrane
