#pragma once

#include "demoserver.h"
#include "fakes.h"
#include "service/accountoperations.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testsession.h"

#include <QString>

// The client's service stack against a running demo server, as an end-to-end test drives it:
// a fresh session, fixed device answers, network access that trusts the server's CA, and the
// client and account operations over them.
struct DemoStack
{
    // The password of every seeded account.
    static inline const QString password = QStringLiteral("demo1234");

    TestSession session;
    FakeDeviceInfo device;
    FakeBundleInfo bundle;
    veltrane::NetworkAccess network;
    veltrane::ServiceClient client;
    veltrane::AccountOperations account;

    explicit DemoStack(const veltrane::Configuration& config);
    explicit DemoStack(const DemoServer& server)
        : DemoStack(server.configuration())
    {
    }

    // Signs in with the seeded password. False when the server refuses or does not answer;
    // the reason goes to *failure when given, to the log otherwise.
    [[nodiscard]] bool signIn(const QString& name, QString* failure = nullptr);
};
