/*
 * Wires the client's service objects over fakes and a fresh session, and turns the callback-based
 * sign-in into one blocking call.
 */
#include "demostack.h"

#include <QTest>

// Members are built in declaration order, so session, device and bundle exist before network,
// client and account are built over them.
DemoStack::DemoStack(const veltrane::Configuration& config)
    : network(config)
    , client(network, device)
    , account(client, bundle)
{
}

bool DemoStack::signIn(const QString& name, QString* failure)
{
    bool done = false;
    bool signedIn = false;
    QString message;
    account.login(
        name, password, [&](veltrane::User&) { done = signedIn = true; },
        [&](qint64, const QString& reason) {
            message = reason;
            done = true;
        });
    // The event loop runs until either callback sets done, for at most 20 s; when time runs out
    // the message says so instead.
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        message = QStringLiteral("no answer to the sign-in");
    if (!signedIn) {
        if (failure)
            *failure = message;
        else
            qWarning("sign-in failed: %s", qPrintable(message));
    }
    return signedIn;
}
