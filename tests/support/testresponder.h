#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslServer>

#include <functional>

// A small HTTPS peer for tests: records every raw request and answers from a script.
class TestResponder : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray raw;
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool dropConnection = false; // close without answering
        int delayMs = 0;
        // Content-Length sent when set; above the body's size, the connection closes early.
        qint64 announcedLength = -1;
        QByteArray location = {}; // a Location header, for redirects
        bool omitLength = false; // no Content-Length: the body ends when the connection does
        bool holdOpen = false; // the connection stays open after the body, as if more were coming
    };
    using Handler = std::function<Response(const Request&)>;

    explicit TestResponder(QObject* parent = nullptr);

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString caFile() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with the same reply.
    void respondWith(Response response);

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QSslSocket* socket);

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};
