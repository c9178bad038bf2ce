/*
 * Wires a ServiceClient to a TestResponder HTTPS peer, lets each test script a reply per request
 * path, and exposes the requests that peer received.
 */
#pragma once

#include "fakes.h"
#include "service/networkaccess.h"
#include "service/serviceclient.h"
#include "testresponder.h"
#include "testsession.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

// The inspection screens' services against an in-test HTTPS peer, with a fresh session.
struct InspectionRig
{
    TestSession session;
    TestResponder responder;
    FakeDeviceInfo device;
    // Members are built in declaration order. So responder already exists when network's
    // configuration lambda reads its port and CA file, and client is built after both network and
    // device.
    veltrane::NetworkAccess network;
    veltrane::ServiceClient client;
    // Answers by request path (under the context path); anything else gets {"code":1}.
    QHash<QString, TestResponder::Response> replies;

    InspectionRig()
        : network([this] {
            veltrane::Configuration config;
            config.servicePort = responder.port();
            config.caFile = responder.caFile();
            config.notesServer = QStringLiteral("TestNotes/Rig");
            return config;
        }())
        , client(network, device)
    {
        responder.setHandler([this](const TestResponder::Request& request) {
            // Strips the context path by its length: a request to contextPath +
            // "/notes/notestodayCheckNo" is looked up as "/notes/notestodayCheckNo".
            const QString path =
                QString::fromUtf8(request.path).mid(veltrane::Configuration::contextPath.size());
            return replies.value(path, TestResponder::Response{200, "{\"code\":1}"});
        });
    }

    void reply(const QString& path, const QByteArray& body)
    {
        replies.insert(path, TestResponder::Response{200, body});
    }
    // Later requests to this path get a dropped connection instead of a response; a later reply()
    // for the same path replaces it.
    void dropConnections(const QString& path)
    {
        TestResponder::Response dropped;
        dropped.dropConnection = true;
        replies.insert(path, dropped);
    }

    [[nodiscard]] qsizetype requestCount() const { return responder.requests().size(); }
    // Both readers need at least one recorded request, since they take the last entry.
    [[nodiscard]] QString lastPath() const
    {
        return QString::fromUtf8(responder.requests().last().path)
            .mid(veltrane::Configuration::contextPath.size());
    }
    [[nodiscard]] QJsonObject lastBody() const
    {
        return QJsonDocument::fromJson(responder.requests().last().body).object();
    }
};
