#include "service/replydelivery.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace veltrane {

ReplyDelivery::ReplyDelivery(QThreadPool& pool)
    : m_pool(pool)
{
}

ReplyDelivery::~ReplyDelivery() = default;

void ReplyDelivery::Queue::runReady()
{
    // Taken off the queue before it runs: an outcome may spin an event loop that delivers more.
    while (!pending.empty() && pending.front()->ready) {
        const Outcome outcome = std::move(pending.front()->outcome);
        pending.pop_front();
        if (outcome)
            outcome();
    }
}

void ReplyDelivery::add(QByteArray body, Judge judge)
{
    auto entry = std::make_shared<Pending>();
    m_queue->pending.push_back(entry);
    if (body.size() < workerThreshold) {
        entry->outcome = judge(body);
        entry->ready = true;
        m_queue->runReady();
        return;
    }
    const std::weak_ptr<Queue> queue = m_queue;
    m_pool.start([queue, entry, body = std::move(body), judge = std::move(judge)]() mutable {
        Outcome outcome = judge(body);
        body.clear();
        // The application object outlives every client; the queue tells whether this one is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [queue, entry, outcome = std::move(outcome)]() mutable {
                const std::shared_ptr<Queue> alive = queue.lock();
                if (!alive)
                    return;
                entry->outcome = std::move(outcome);
                entry->ready = true;
                alive->runReady();
            },
            Qt::QueuedConnection);
    });
}

} // namespace veltrane
