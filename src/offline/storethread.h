#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

namespace veltrane {

// A thread of its own for a store's disk work, so that no query costs the screen a frame.
// Work runs there in the order it was posted; results come back on the owner's thread.
// Create and call it on the main thread.
class StoreThread : public QObject
{
    Q_OBJECT

public:
    explicit StoreThread(const QString& name, QObject* parent = nullptr);
    // Runs everything posted so far, then stops the thread.
    ~StoreThread() override;

    void post(std::function<void()> work);

    // Runs `work` on the thread and hands its result to `done` on this object's thread; `done`
    // is dropped when `context` is gone by then.
    template <typename T>
    void call(std::function<T()> work, QObject* context, std::function<void(T)> done)
    {
        QPointer<QObject> receiver(context);
        post([this, work = std::move(work), receiver, done = std::move(done)]() mutable {
            auto result = std::make_shared<T>(work());
            // The owner outlives every call it accepted: its destructor waits for the thread.
            QMetaObject::invokeMethod(
                this,
                [receiver, done = std::move(done), result] {
                    if (receiver && done)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Blocks until everything posted so far has run.
    void wait();

private:
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
};

} // namespace veltrane
