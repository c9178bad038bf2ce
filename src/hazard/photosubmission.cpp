/*
 * Uploads the photos of several ledgers as one batch, appending their images, urls and ids in
 * ledger order so that one index names one photo in all three lists. Progress starts with the
 * photos photosToUpload() does not return counted as done. Each stored upload writes its url back
 * into its own ledger, and a failure marks every index that needed an upload as failed before the
 * caller hears of it.
 */
#include "hazard/photosubmission.h"

#include "capture/photolist.h"
#include "hazard/photoledger.h"
#include "hazard/photouploadplan.h"

namespace veltrane {

PhotoSubmission::PhotoSubmission(NetworkAccess& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
}

void PhotoSubmission::start(const QList<PhotoLedger*>& ledgers, Finished finished)
{
    struct Photo
    {
        // A QPointer, so that a ledger deleted before its upload finishes is skipped rather than
        // written to.
        QPointer<PhotoLedger> ledger;
        QString id;
    };
    QList<QImage> images;
    QStringList urls;
    QList<Photo> photos;
    // The lists stay aligned only while each ledger's images, urls and ids have the same length
    // and order.
    for (PhotoLedger* ledger : ledgers) {
        images += ledger->list().images();
        urls += ledger->urls();
        for (const QString& id : ledger->ids())
            photos.append(Photo{ledger, id});
    }
    const QList<int> missing = photosToUpload(urls);
    // For example, 5 photos with 2 missing start progress at 5 in total, 3 of them already done.
    m_progress.start(int(urls.size()), int(urls.size() - missing.size()));

    MissingPhotoUpload callbacks;
    // Each callback checks self, so a submission destroyed mid-upload ignores late results and its
    // caller's callback never runs.
    QPointer<PhotoSubmission> self(this);
    callbacks.stored = [self, photos](int index, const QString& url) {
        if (!self)
            return;
        if (PhotoLedger* ledger = photos[index].ledger)
            ledger->setUrl(photos[index].id, url);
        self->m_progress.finished(index, true);
    };
    callbacks.progress = [self](int index, qint64 sent, qint64 total) {
        if (self)
            self->m_progress.sent(index, sent, total);
    };
    callbacks.finished = [self, missing, finished = std::move(finished)](
                             bool allStored, const FailureCause& cause) {
        if (!self)
            return;
        if (!allStored) {
            for (int index : missing)
                self->m_progress.finished(index, false);
        }
        if (finished)
            finished(allStored, cause);
    };
    uploadMissingPhotos(m_network, images, urls, std::move(callbacks));
}

} // namespace veltrane
