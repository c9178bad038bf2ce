/*
 * Runs posted work in order on one low-priority thread, through a worker object that lives there;
 * the destructor lets the posted work finish before the thread stops.
 */
#include "offline/storethread.h"

#include "session/threadpriority.h"

namespace veltrane {

StoreThread::StoreThread(const QString& name, QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(name);
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread once the thread's loop ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
    post([] { lowerThisThreadsPriority(); });
}

StoreThread::~StoreThread()
{
    // Drains the queue first, so every call's result is sent back before quit.
    wait();
    m_thread.quit();
    m_thread.wait();
}

void StoreThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

void StoreThread::wait()
{
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace veltrane
