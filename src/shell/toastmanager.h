#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTimer;

namespace veltrane {

// The state behind a short transient message. Every show() schedules its own reset two seconds
// later, so a second message within that time disappears when the first one's reset fires.
class ToastManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isShowing READ isShowing NOTIFY isShowingChanged)
    Q_PROPERTY(QString message READ message NOTIFY isShowingChanged)

public:
    static constexpr int durationMs = 2000;

    explicit ToastManager(QObject* parent = nullptr);

    [[nodiscard]] bool isShowing() const { return m_isShowing; }
    [[nodiscard]] QString message() const { return m_message; }

    Q_INVOKABLE void show(const QString& message);

    // The resets still to come, oldest first; tests fire them instead of waiting.
    [[nodiscard]] const QList<QTimer*>& pendingResets() const { return m_pendingResets; }

Q_SIGNALS:
    void isShowingChanged();

private:
    void setShowing(bool showing);

    bool m_isShowing = false;
    QString m_message;
    QList<QTimer*> m_pendingResets;
};

} // namespace veltrane
