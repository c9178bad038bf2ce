#pragma once

#include "photos/uploadprogress.h"
#include "service/failurecause.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace veltrane {

class NetworkAccess;
class PhotoLedger;

// The photo step of a screen's submission: sends the photos of its lists that have no address
// yet, list after list (the photos of one list all at once), records each address in its
// ledger as it comes, and drives the progress the busy overlay shows over all the lists. A
// photo stored once is never sent again by this screen.
class PhotoSubmission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::UploadProgress* progress READ progress CONSTANT)

public:
    using Finished = std::function<void(bool allStored, const FailureCause& cause)>;

    explicit PhotoSubmission(NetworkAccess& network, QObject* parent = nullptr);

    [[nodiscard]] UploadProgress* progress() { return &m_progress; }
    // `finished` runs once, on the main thread; the ledgers then hold every address learnt.
    void start(const QList<PhotoLedger*>& ledgers, Finished finished);

private:
    void sendList(qsizetype which, int offset);
    void finish(bool allStored, const FailureCause& cause);

    NetworkAccess& m_network;
    UploadProgress m_progress;
    QList<QPointer<PhotoLedger>> m_ledgers;
    Finished m_finished;
    // Raised by every start, so that news of an earlier attempt is ignored.
    quint64 m_attempt = 0;
};

} // namespace veltrane
