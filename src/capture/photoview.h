#pragma once

#include <QImage>
#include <QQuickItem>

namespace veltrane {

// Shows one photo of a PhotoList (or any QImage). Scaling a 12-megapixel photo down to the
// item takes tens of milliseconds, so it happens on a worker thread; the item shows nothing
// until the scaled copy is ready.
class PhotoView : public QQuickItem
{
    Q_OBJECT
    // A QImage; from QML also undefined or null for no photo.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    enum FillMode { Stretch, PreserveAspectFit, PreserveAspectCrop };
    Q_ENUM(FillMode)

    explicit PhotoView(QQuickItem* parent = nullptr);
    ~PhotoView() override;

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image);
    [[nodiscard]] QVariant imageValue() const;
    void setImageValue(const QVariant& image);
    [[nodiscard]] FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    // The scaled copy of the current image at the current size is on screen.
    [[nodiscard]] bool ready() const { return m_ready; }

    // The pixels drawn for an item of `target` size: the whole image stretched, fitted, or
    // cropped around its centre.
    [[nodiscard]] static QImage scaledForDisplay(const QImage& image, QSize target, FillMode mode);

Q_SIGNALS:
    void imageChanged();
    void fillModeChanged();
    void readyChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    [[nodiscard]] QSize targetPixelSize() const;
    void rescale();
    void setReady(bool ready);

    QImage m_image;
    FillMode m_fillMode = PreserveAspectCrop;
    QImage m_scaled;
    bool m_scaledChanged = false;
    bool m_scaling = false;
    bool m_rescaleAgain = false;
    bool m_ready = false;
};

} // namespace veltrane
