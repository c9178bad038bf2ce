#include "photos/photosubmission.h"

#include "capture/photolist.h"
#include "photos/photoledger.h"
#include "photos/photouploadplan.h"

namespace veltrane {

PhotoSubmission::PhotoSubmission(NetworkAccess& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
}

void PhotoSubmission::start(const QList<PhotoLedger*>& ledgers, Finished finished)
{
    m_ledgers.clear();
    int total = 0;
    int stored = 0;
    for (PhotoLedger* ledger : ledgers) {
        m_ledgers.append(ledger);
        const QStringList urls = ledger->urls();
        total += int(urls.size());
        stored += int(urls.size() - photosToUpload(urls).size());
    }
    m_finished = std::move(finished);
    m_progress.start(total, stored);
    ++m_attempt;
    sendList(0, 0);
}

// One list after the other, as the record names them; a list that fails stops the attempt.
void PhotoSubmission::sendList(qsizetype which, int offset)
{
    if (which >= m_ledgers.size()) {
        finish(true, {});
        return;
    }
    PhotoLedger* ledger = m_ledgers[which];
    if (!ledger) {
        finish(false, {});
        return;
    }
    const QStringList ids = ledger->ids();
    const QStringList urls = ledger->urls();
    const QList<int> missing = photosToUpload(urls);
    const quint64 attempt = m_attempt;
    QPointer<PhotoSubmission> self(this);
    QPointer<PhotoLedger> target(ledger);

    MissingPhotoUpload callbacks;
    callbacks.stored = [self, target, ids, offset, attempt](int index, const QString& url) {
        if (!self || self->m_attempt != attempt)
            return;
        if (target)
            target->setUrl(ids[index], url);
        self->m_progress.finished(offset + index, true);
    };
    callbacks.progress = [self, offset, attempt](int index, qint64 sent, qint64 total) {
        if (self && self->m_attempt == attempt)
            self->m_progress.sent(offset + index, sent, total);
    };
    callbacks.finished = [self, which, offset, missing, attempt,
                          count = int(urls.size())](bool allStored, const FailureCause& cause) {
        if (!self || self->m_attempt != attempt)
            return;
        if (!allStored) {
            for (int index : missing)
                self->m_progress.finished(offset + index, false);
            self->finish(false, cause);
            return;
        }
        self->sendList(which + 1, offset + count);
    };
    uploadMissingPhotos(m_network, ledger->list().images(), urls, std::move(callbacks));
}

void PhotoSubmission::finish(bool allStored, const FailureCause& cause)
{
    Finished finished = std::exchange(m_finished, {});
    if (finished)
        finished(allStored, cause);
}

} // namespace veltrane
