#pragma once

#include "fakes.h"
#include "service/accountoperations.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "session/user.h"
#include "shell/urlopener.h"
#include "shell/versionchecker.h"
#include "testresponder.h"
#include "testsession.h"

#include <QHash>
#include <QList>
#include <QUrlQuery>

#include <memory>

// Remembers the addresses it was asked to open instead of opening them.
class RecordingUrlOpener final : public veltrane::UrlOpener
{
public:
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened.append(url); }
};

// What a screen needs behind it: fresh sessions (the shared one and an interface session over
// the same store), a client talking to an in-test HTTPS peer, and the version checker.
struct ScreenRig
{
    TestSession session;
    TestResponder responder;
    FakeDeviceInfo device;
    FakeBundleInfo bundle;
    veltrane::NetworkAccess network;
    veltrane::ServiceClient client;
    veltrane::AccountOperations account;
    RecordingUrlOpener opener;
    veltrane::VersionChecker versionChecker;
    std::unique_ptr<veltrane::User> appState;
    // Reply bodies by request path (under the context path); anything else gets {"code":1}.
    QHash<QString, QByteArray> replies;

    ScreenRig()
        : network([this] {
            veltrane::Configuration config;
            config.servicePort = responder.port();
            config.caFile = responder.caFile();
            return config;
        }())
        , client(network, device)
        , account(client, bundle)
        , versionChecker(client, bundle, opener)
        , appState(session.reload())
    {
        responder.setHandler([this](const TestResponder::Request& request) {
            const QString path =
                QString::fromUtf8(request.path).mid(veltrane::Configuration::contextPath.size());
            return TestResponder::Response{200,
                                           replies.value(path, QByteArrayLiteral("{\"code\":1}"))};
        });
    }

    [[nodiscard]] qsizetype requestCount() const { return responder.requests().size(); }
    [[nodiscard]] QString lastPath() const
    {
        return QString::fromUtf8(responder.requests().last().path)
            .mid(veltrane::Configuration::contextPath.size());
    }
    // The last request's form parameters, decoded.
    [[nodiscard]] QHash<QString, QString> lastForm() const
    {
        QHash<QString, QString> form;
        const QUrlQuery query(QString::fromUtf8(responder.requests().last().body));
        const auto items = query.queryItems(QUrl::FullyDecoded);
        for (const auto& [key, value] : items)
            form.insert(key, value);
        return form;
    }
};
