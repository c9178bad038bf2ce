/*
 * Checks ReplyDelivery, which takes reply bodies each paired with a judging function. It runs the
 * judge on a pool thread for long bodies, then runs the returned outcomes on the main thread in
 * the order the bodies were added. The tests hold a long judge on a semaphore. This shows that
 * later outcomes wait for it, and that destroying the delivery discards outcomes still pending.
 */
#include "service/replydelivery.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

using namespace veltrane;

namespace {

// The body is exactly workerThreshold bytes. The first test's judge records "long" only when it
// runs off the main thread, so a body of this size must be judged on a worker.
const QByteArray longBody(ReplyDelivery::workerThreshold, 'x');

} // namespace

class TestReplyDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A short reply that completes while a long one is still being judged waits for it.
    void outcomesKeepTheOrderOfCompletion()
    {
        ReplyDelivery delivery(*QThreadPool::globalInstance());
        QStringList order;
        QList<bool> onMainThread;
        auto held = std::make_shared<QSemaphore>();
        const auto outcome = [&](const QString& name) {
            return [&order, &onMainThread, name] {
                order << name;
                onMainThread << (QThread::currentThread() == qApp->thread());
            };
        };

        delivery.add(longBody, [held, outcome,
                                judgedOnMainThread = qApp->thread()](const QByteArray&) {
            held->acquire();
            return QThread::currentThread() != judgedOnMainThread ? outcome(QStringLiteral("long"))
                                                                  : outcome(QStringLiteral("?"));
        });
        delivery.add("{}",
                     [outcome](const QByteArray&) { return outcome(QStringLiteral("short")); });
        QTest::qWait(50);
        QCOMPARE(order, QStringList());

        held->release();
        QTRY_COMPARE(order, (QStringList{QStringLiteral("long"), QStringLiteral("short")}));
        QCOMPARE(onMainThread, (QList<bool>{true, true}));
    }

    // Nothing arrives for a client that is gone.
    void outcomesOfAGoneDeliveryAreDropped()
    {
        // These are shared pointers because the judge can still run on the pool after the delivery
        // and this scope are gone.
        auto held = std::make_shared<QSemaphore>();
        auto ran = std::make_shared<bool>(false);
        {
            ReplyDelivery delivery(*QThreadPool::globalInstance());
            delivery.add(longBody, [held, ran](const QByteArray&) {
                held->acquire();
                return ReplyDelivery::Outcome([ran] { *ran = true; });
            });
        }
        held->release();
        QTest::qWait(100);
        QVERIFY(!*ran);
    }
};

QTEST_GUILESS_MAIN(TestReplyDelivery)
#include "tst_replydelivery.moc"
