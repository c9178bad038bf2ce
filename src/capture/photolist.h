#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QStringList>

namespace veltrane {

// An ordered list of photographs owned by a screen. Each photo keeps an id for its whole life
// on the screen (its draft names it by that id) and, once uploaded, the file store's address.
// The capture adapters only append to it; the screen removes a photo by its id, clears the
// list and records addresses. Main thread only.
// It sits here, below the photo pipeline, so that the camera and the library can append to it.
class PhotoList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ImageRole = Qt::UserRole + 1, IdRole, UrlRole };

    struct Photo
    {
        QString id;
        QImage image;
        QString url; // empty until the photo is in the file store
    };

    explicit PhotoList(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_photos.size()); }
    [[nodiscard]] const QList<Photo>& photos() const { return m_photos; }
    [[nodiscard]] QList<QImage> images() const;
    [[nodiscard]] QStringList ids() const;
    // One per photo, in order: empty while the photo has not been stored.
    [[nodiscard]] QStringList urls() const;
    [[nodiscard]] Q_INVOKABLE QImage at(int index) const { return m_photos.value(index).image; }
    [[nodiscard]] Q_INVOKABLE QString idAt(int index) const { return m_photos.value(index).id; }

    // A photo that has no id yet gets a new one.
    void append(const QImage& image, QString id = {}, QString url = {});
    // False when no photo has this id.
    Q_INVOKABLE bool remove(const QString& id);
    Q_INVOKABLE void clear();
    // The photo with this id is in the file store under `url`.
    void setUrl(const QString& id, const QString& url);

    [[nodiscard]] static QString newId();

Q_SIGNALS:
    void countChanged();
    // A photo came or went, or learnt its address.
    void changed();

private:
    [[nodiscard]] qsizetype rowOf(const QString& id) const;

    QList<Photo> m_photos;
};

} // namespace veltrane
