#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace veltrane {

// Hands the future's result to `done` on the receiver's thread. The watcher is the receiver's
// child, so a result that arrives after the receiver is gone goes nowhere.
template <typename T, typename Done>
void whenFinished(QObject* receiver, QFuture<T> future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done] {
        // A cancelled or failed future has no result to hand on.
        if (watcher->future().resultCount() > 0)
            done(watcher->result());
        else
            done(T());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

} // namespace veltrane
