#pragma once

#include "drafts/draft.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace veltrane {

class DraftWriter;

// Keeps unfinished sheets and forms across a killed process: one SQLite database with a row
// per draft (its fields as JSON, its photos in order) and the photos as JPEG files in a folder
// beside it. All disk work runs on a thread of its own, so a save never costs the screen a
// frame; saves of one draft that pile up while the thread is busy collapse into the latest.
// Each write is atomic: a photo file is complete on disk before any row names it, a row
// changes in one transaction, and files no row names are swept away when the store opens.
// Call it from the main thread.
class DraftStore : public QObject
{
    Q_OBJECT

public:
    using LoadCallback = std::function<void(std::optional<Draft>)>;
    using PhotosCallback = std::function<void(QList<DraftPhoto>)>;

    // Keeps its files in `directory`, which it creates when missing. Photos are decoded on
    // `photoDecoding` (Qt's global pool when none is given), which must outlive the store.
    explicit DraftStore(const QString& directory, QThreadPool* photoDecoding = nullptr,
                        QObject* parent = nullptr);
    // Finishes every save and removal asked for, then stops the thread.
    ~DraftStore() override;

    // The app's own data folder, away from the settings file.
    [[nodiscard]] static QString defaultDirectory();
    [[nodiscard]] QString directory() const { return m_directory; }

    // Both return at once. The later call for one key wins over any earlier one not yet done.
    void save(const Draft& draft);
    void remove(const DraftKey& key);

    // Delivers the draft on this object's thread, after every save and removal asked for
    // before; nothing when there is none. Its photos name their files but are not decoded yet.
    // Dropped when `context` is gone by then.
    void load(const DraftKey& key, QObject* context, LoadCallback callback);
    // Decodes the photos of a loaded draft on worker threads and delivers, in order, those that
    // could be read, on `context`'s thread; nothing when `context` is gone by then.
    void decodePhotos(const QList<DraftPhoto>& photos, QObject* context,
                      PhotosCallback callback) const;

    // Waits until every save and removal asked for so far is on disk.
    void flush();

private:
    void schedule();

    QString m_directory;
    QThreadPool& m_photoDecoding;
    QThread m_thread;
    DraftWriter* m_writer = nullptr;
};

} // namespace veltrane
