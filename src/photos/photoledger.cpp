/*
 * Mirrors a PhotoList row for row with entries that hold each photo's draft id, upload address and
 * image cache key, updated from the list's insert, remove and reset signals. restore() queues ids
 * and addresses in m_incoming before appending each image, so the insert handler picks them up
 * instead of making new ids. ids(), urls() and draftPhotos() read the entries in list order.
 */
#include "photos/photoledger.h"

#include "capture/photolist.h"
#include "drafts/draftstore.h"

namespace veltrane {

PhotoLedger::PhotoLedger(PhotoList& list, QString name, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_name(std::move(name))
{
    connect(&m_list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { inserted(first, last); });
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { removed(first, last); });
    connect(&m_list, &QAbstractItemModel::modelReset, this, &PhotoLedger::reset);
    // Takes in photos already in the list; on an empty list last is -1, the loop does not run and
    // changed is not emitted.
    inserted(0, m_list.count() - 1);
}

QStringList PhotoLedger::ids() const
{
    QStringList ids;
    for (const Entry& entry : m_entries)
        ids.append(entry.id);
    return ids;
}

QStringList PhotoLedger::urls() const
{
    QStringList urls;
    for (const Entry& entry : m_entries)
        urls.append(entry.url);
    return urls;
}

void PhotoLedger::setUrl(const QString& id, const QString& url)
{
    for (Entry& entry : m_entries) {
        // Setting the same address again emits nothing.
        if (entry.id == id && entry.url != url) {
            entry.url = url;
            Q_EMIT changed();
            return;
        }
    }
}

QList<DraftPhoto> PhotoLedger::draftPhotos() const
{
    QList<DraftPhoto> photos;
    const QList<QImage>& images = m_list.images();
    // Entries and images are paired by position, up to the shorter of the two.
    for (qsizetype i = 0; i < m_entries.size() && i < images.size(); ++i)
        photos.append(DraftPhoto{m_entries[i].id, m_name, m_entries[i].url, images[i]});
    return photos;
}

void PhotoLedger::restore(const QList<DraftPhoto>& photos)
{
    for (const DraftPhoto& photo : photos) {
        if (photo.list != m_name || photo.image.isNull())
            continue;
        // The entry is queued before the append so that inserted(), run on the list's
        // rowsInserted, takes this id and address instead of a new one.
        m_incoming.append(Entry{photo.id, photo.url, 0});
        m_list.append(photo.image);
    }
    // Drops any queued entry that no insertion used.
    m_incoming.clear();
}

void PhotoLedger::inserted(int first, int last)
{
    const QList<QImage>& images = m_list.images();
    for (int row = first; row <= last; ++row) {
        Entry entry = m_incoming.isEmpty() ? Entry{DraftStore::newPhotoId(), {}, 0}
                                           : m_incoming.takeFirst();
        // The cache key lets reset() find this entry again.
        entry.imageKey = images.value(row).cacheKey();
        m_entries.insert(row, entry);
    }
    if (last >= first)
        Q_EMIT changed();
}

void PhotoLedger::removed(int first, int last)
{
    m_entries.remove(first, last - first + 1);
    Q_EMIT changed();
}

// The list was cleared or replaced: photos still there keep their entries.
void PhotoLedger::reset()
{
    QList<Entry> entries;
    for (const QImage& image : m_list.images()) {
        // Entries are matched by cache key, and each match is erased, so two identical images take
        // two entries rather than the same one twice.
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.imageKey == image.cacheKey(); });
        if (it != m_entries.end()) {
            entries.append(*it);
            m_entries.erase(it);
        } else {
            entries.append(Entry{DraftStore::newPhotoId(), {}, image.cacheKey()});
        }
    }
    m_entries = entries;
    Q_EMIT changed();
}

} // namespace veltrane
