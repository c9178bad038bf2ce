/*
 * Displays a QImage scaled to the item's device-pixel size, with the scaling done on a worker
 * thread. Changes of image, fill mode, size, pixel ratio or scene all call rescale, which runs one
 * job at a time and restarts when the job returns if anything moved meanwhile. The accepted copy
 * goes to m_scaled and is flagged so updatePaintNode builds a fresh texture node.
 */
#include "capture/photoview.h"

#include "capture/whenfinished.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

namespace veltrane {

namespace {

// What a worker job returns, with the inputs it used so the callback can tell whether the result
// is still current.
struct ScaledPhoto
{
    QImage image;
    QSize target;
    quint64 source = 0;
    int mode = 0;
};

} // namespace

PhotoView::PhotoView(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

PhotoView::~PhotoView() = default;

void PhotoView::setImage(const QImage& image)
{
    if (m_image.cacheKey() == image.cacheKey() && m_image.isNull() == image.isNull())
        return;
    m_image = image;
    Q_EMIT imageChanged();
    rescale();
}

QVariant PhotoView::imageValue() const
{
    return m_image.isNull() ? QVariant() : QVariant(m_image);
}

void PhotoView::setImageValue(const QVariant& image)
{
    setImage(image.value<QImage>());
}

void PhotoView::setFillMode(FillMode mode)
{
    if (m_fillMode == mode)
        return;
    m_fillMode = mode;
    Q_EMIT fillModeChanged();
    rescale();
}

QImage PhotoView::scaledForDisplay(const QImage& image, QSize target, FillMode mode)
{
    if (image.isNull() || target.isEmpty())
        return {};
    switch (mode) {
    case Stretch:
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case PreserveAspectFit:
        return image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case PreserveAspectCrop: {
        // Crop the source first: scaling only what stays visible is cheaper.
        const QSize visible = target.scaled(image.size(), Qt::KeepAspectRatio);
        const QRect crop(
            QPoint((image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2),
            visible);
        return image.copy(crop).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    }
    return {};
}

void PhotoView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        rescale();
}

void PhotoView::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        rescale();
}

QSize PhotoView::targetPixelSize() const
{
    // e.g. a 200x100 item in a window with ratio 2 needs 400x200 pixels; before the item has a
    // window a ratio of 1 is used.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return (size() * ratio).toSize();
}

void PhotoView::rescale()
{
    if (m_scaling) {
        // One scaling at a time; the latest image and size win once it ends.
        m_rescaleAgain = true;
        return;
    }
    // ready drops at once, since what is drawn no longer matches the new inputs.
    setReady(false);
    const QSize target = targetPixelSize();
    // An empty m_scaled makes updatePaintNode return no node, so the item draws nothing.
    if (m_image.isNull() || target.isEmpty()) {
        m_scaled = QImage();
        m_scaledChanged = true;
        update();
        return;
    }
    m_scaling = true;
    // Values are captured by copy so the worker never reads members the main thread may change.
    const QImage source = m_image;
    const FillMode mode = m_fillMode;
    auto job = [source, target, mode] {
        return ScaledPhoto{scaledForDisplay(source, target, mode), target,
                           quint64(source.cacheKey()), int(mode)};
    };
    whenFinished(this, QtConcurrent::run(job), [this](const ScaledPhoto& result) {
        m_scaling = false;
        // A stale result is thrown away and a new job starts from the current state instead.
        if (m_rescaleAgain || result.source != quint64(m_image.cacheKey())
            || result.target != targetPixelSize() || result.mode != int(m_fillMode)) {
            m_rescaleAgain = false;
            rescale();
            return;
        }
        m_scaled = result.image;
        m_scaledChanged = true;
        update();
        // ready turns true only once a non-null copy matching the current inputs is queued for
        // drawing.
        setReady(!m_scaled.isNull());
    });
}

void PhotoView::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

QSGNode* PhotoView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (m_scaledChanged || m_scaled.isNull()) {
        // A new picture gets a new node; the old node takes its texture along.
        delete node;
        node = nullptr;
        m_scaledChanged = false;
    }
    if (m_scaled.isNull())
        return nullptr;
    if (!node) {
        // The node owns the texture, so deleting the node frees the uploaded copy too.
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(m_scaled));
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    QRectF rect = boundingRect();
    // Fit keeps the copy's aspect ratio inside a centred rect; stretch and crop fill the whole
    // item because their copy already has its shape.
    if (m_fillMode == PreserveAspectFit) {
        const QSizeF shown = QSizeF(m_scaled.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        rect = QRectF(rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    }
    node->setRect(rect);
    return node;
}

} // namespace veltrane
