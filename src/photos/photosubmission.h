#pragma once

#include "photos/uploadprogress.h"
#include "service/failurecause.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

namespace veltrane {

class NetworkAccess;
class PhotoList;

// The photos of a submission that still need sending: those without an address, in order.
[[nodiscard]] QList<int> photosToUpload(const QStringList& urls);
// The record's text for the photos, joined in the photos' own order; nothing while any photo
// has no address yet.
[[nodiscard]] std::optional<QString> photoTextInOrder(const QStringList& urls);

// The photo step of a screen's submission: sends the photos of its lists that have no address
// yet, list after list (the photos of one list all at once, each in an upload of its own so
// that every address is known to belong to its photo), records each address in its list as it
// comes, and drives the progress the busy overlay shows over all the lists. A photo stored
// once is never sent again by this screen.
class PhotoSubmission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::UploadProgress* progress READ progress CONSTANT)

public:
    using Finished = std::function<void(bool allStored, const FailureCause& cause)>;

    // `staging` encodes the upload bodies; Qt's global pool when none is given.
    explicit PhotoSubmission(NetworkAccess& network, QThreadPool* staging = nullptr,
                             QObject* parent = nullptr);

    [[nodiscard]] UploadProgress* progress() { return &m_progress; }
    // `finished` runs once, on the main thread; the lists then hold every address learnt.
    void start(const QList<PhotoList*>& lists, Finished finished);

private:
    void sendList(qsizetype which, int offset);
    void finish(bool allStored, const FailureCause& cause);

    NetworkAccess& m_network;
    QThreadPool* m_staging = nullptr;
    UploadProgress m_progress;
    QList<QPointer<PhotoList>> m_lists;
    Finished m_finished;
    // Raised by every start, so that news of an earlier attempt is ignored.
    quint64 m_attempt = 0;
};

} // namespace veltrane
