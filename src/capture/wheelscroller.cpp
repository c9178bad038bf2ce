/*
 * Steers mouse wheel and touchpad events aimed at a Flickable into its contentY by filtering them
 * at the window. The filter sits on the Flickable's window only while the scroller is active and a
 * Flickable is set, and it follows the Flickable when that moves to another window. Events it
 * consumes reach no other handler.
 */
#include "capture/wheelscroller.h"

#include <QWheelEvent>

namespace veltrane {

void WheelScroller::setFlickable(QQuickItem* flickable)
{
    if (m_flickable == flickable)
        return;
    QObject::disconnect(m_windowConnection);
    m_flickable = flickable;
    if (m_flickable)
        m_windowConnection =
            connect(m_flickable, &QQuickItem::windowChanged, this, &WheelScroller::watchWindow);
    watchWindow();
    Q_EMIT flickableChanged();
}

void WheelScroller::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    watchWindow();
    Q_EMIT activeChanged();
}

void WheelScroller::watchWindow()
{
    if (m_window)
        m_window->removeEventFilter(this);
    // Whichever of flickable, active or window changed, the filter comes off the old window and
    // goes on the current one.
    m_window = m_active && m_flickable ? m_flickable->window() : nullptr;
    // Installed last, the filter sees the window's events before the overlay's filter does.
    if (m_window)
        m_window->installEventFilter(this);
}

bool WheelScroller::eventFilter(QObject* watched, QEvent* event)
{
    // Only wheel events over the visible Flickable are taken; returning false lets every other
    // event through unchanged.
    if (event->type() != QEvent::Wheel || watched != m_window || !m_flickable
        || !m_flickable->isVisible())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!m_flickable->contains(m_flickable->mapFromScene(wheel->position())))
        return false;

    // A touchpad reports pixels; a wheel reports notches of 120.
    const qreal delta = !wheel->pixelDelta().isNull()
                            ? wheel->pixelDelta().y()
                            : wheel->angleDelta().y() / 120.0 * notchPixels;
    // The geometry is read through properties, so a property the item lacks reads as 0.
    const auto number = [this](const char* name) { return m_flickable->property(name).toReal(); };
    const qreal top = number("originY") - number("topMargin");
    const qreal bottom = number("originY") + number("contentHeight") + number("bottomMargin")
                         - m_flickable->height();
    // Clamped to the scroll range; when the content is shorter than the view, bottom lies above
    // top and qMax pins the range at top. Example: one notch gives delta 72, so contentY 300
    // becomes 228.
    const qreal target = qBound(top, number("contentY") - delta, qMax(top, bottom));
    m_flickable->setProperty("contentY", target);
    return true;
}

} // namespace veltrane
