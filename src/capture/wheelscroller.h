#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace veltrane {

// Scrolls a Flickable (a list, a grid) with the mouse wheel while it sits in a popup opened
// over another modal popup: Qt 6.4's overlay hands such wheel events to the modal popup
// underneath, which swallows them. While active, this takes the wheel events over the
// Flickable from its window first.
class WheelScroller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // Pixels for one notch of an ordinary wheel.
    static constexpr qreal notchPixels = 72;

    using QObject::QObject;

    [[nodiscard]] QQuickItem* flickable() const { return m_flickable; }
    void setFlickable(QQuickItem* flickable);
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void flickableChanged();
    void activeChanged();

private:
    void watchWindow();

    QPointer<QQuickItem> m_flickable;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    bool m_active = false;
};

} // namespace veltrane
