#pragma once

#include "drafts/draft.h"

#include <QObject>
#include <QStringList>

namespace veltrane {

class PhotoList;

// Follows one of a screen's photo lists and keeps, for each photo, the id it has in the
// screen's draft and the file store's address once it is uploaded. Adding or removing a photo
// touches only that photo's entry. Main thread only.
class PhotoLedger : public QObject
{
    Q_OBJECT

public:
    // `name` tells the lists of one screen apart in its draft.
    PhotoLedger(PhotoList& list, QString name, QObject* parent = nullptr);

    [[nodiscard]] PhotoList& list() const { return m_list; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QStringList ids() const;
    // One per photo, in order: empty while the photo has not been stored.
    [[nodiscard]] QStringList urls() const;
    void setUrl(const QString& id, const QString& url);

    // The photos as the draft keeps them.
    [[nodiscard]] QList<DraftPhoto> draftPhotos() const;
    // Appends the photos of a restored draft that belong to this list, with their ids and
    // addresses.
    void restore(const QList<DraftPhoto>& photos);

Q_SIGNALS:
    // A photo came or went, or learnt its address.
    void changed();

private:
    struct Entry
    {
        QString id;
        QString url;
        qint64 imageKey = 0;
    };
    void inserted(int first, int last);
    void removed(int first, int last);
    void reset();

    PhotoList& m_list;
    const QString m_name;
    QList<Entry> m_entries;
    // Ids and addresses for the photos that restore() is about to append.
    QList<Entry> m_incoming;
};

} // namespace veltrane
