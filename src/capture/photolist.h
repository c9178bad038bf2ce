#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QList>

namespace veltrane {

// An ordered list of photographs owned by a screen. The capture adapters only append to it;
// the screen may remove a photo or clear the list. Main thread only.
class PhotoList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ImageRole = Qt::UserRole + 1 };

    explicit PhotoList(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_images.size()); }
    [[nodiscard]] const QList<QImage>& images() const { return m_images; }
    [[nodiscard]] Q_INVOKABLE QImage at(int index) const { return m_images.value(index); }

    void append(const QImage& image);
    // Removes the first entry that is this very image (shares its data, as a copy taken from
    // the list does), not merely one with equal pixels. False when none is.
    Q_INVOKABLE bool removeFirst(const QImage& image);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();

private:
    QList<QImage> m_images;
};

} // namespace veltrane
