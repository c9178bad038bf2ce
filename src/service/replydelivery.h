#pragma once

#include <QByteArray>

#include <deque>
#include <functional>
#include <memory>

class QThreadPool;

namespace veltrane {

// Works out what each reply body means, on a worker thread when the body is long, and runs the
// outcome on the main thread in the order the replies completed: a short reply that completes
// while a long one is still being parsed waits for it.
class ReplyDelivery
{
public:
    // Bodies from this size on are parsed off the main thread; shorter ones cost less to parse
    // than the trip to a worker and back.
    static constexpr qsizetype workerThreshold = 64 * 1024;

    using Outcome = std::function<void()>;
    // Runs where the body is judged: it may touch only its argument and what it holds by value.
    using Judge = std::function<Outcome(const QByteArray& body)>;

    // Long bodies are parsed on `pool`, which must outlive the work queued on it. Outcomes
    // still pending when this object goes are dropped.
    explicit ReplyDelivery(QThreadPool& pool);
    ~ReplyDelivery();
    ReplyDelivery(const ReplyDelivery&) = delete;
    ReplyDelivery& operator=(const ReplyDelivery&) = delete;

    // Call on the main thread, when the reply has completed.
    void add(QByteArray body, Judge judge);

private:
    struct Pending
    {
        Outcome outcome;
        bool ready = false;
    };
    struct Queue
    {
        std::deque<std::shared_ptr<Pending>> pending;
        void runReady();
    };

    QThreadPool& m_pool;
    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

} // namespace veltrane
