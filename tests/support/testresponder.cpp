/*
 * An HTTPS server on a free localhost port. It parses each HTTP/1.1 request, records it, and
 * answers with whatever the current handler returns. The constructor loads the test certificate
 * and key and starts listening. serve() gives each socket its own buffer and waits for the full
 * headers and body before calling the handler. The handler is called once per request, so
 * setHandler() or respondWith() between requests changes the later answers; by default it answers
 * 200 with a small JSON body.
 */
#include "testresponder.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

TestResponder::TestResponder(QObject* parent)
    : QObject(parent)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certFile(QStringLiteral(VELTRANE_TEST_CERT));
    QFile keyFile(QStringLiteral(VELTRANE_TEST_KEY));
    // qFatal ends the whole test run, since no request could be served without the certificate.
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        qFatal("test certificate missing");
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    // Clients present no certificate, and VerifyNone lets the handshake finish without one.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    // Drains every pending connection per signal, because several may be queued by the time the
    // slot runs.
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            serve(static_cast<QSslSocket*>(m_server.nextPendingConnection()));
    });
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("test responder cannot listen");
    m_handler = [](const Request&) { return Response{200, "{\"code\":1}"}; };
}

QString TestResponder::caFile() const
{
    return QStringLiteral(VELTRANE_TEST_CERT);
}

void TestResponder::respondWith(Response response)
{
    m_handler = [response](const Request&) { return response; };
}

void TestResponder::serve(QSslSocket* socket)
{
    // The buffer is held by the readyRead lambda and collects partial reads across signals until a
    // whole request is there.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        // The headers are not complete yet; wait for more data.
        if (headerEnd < 0)
            return;
        Request request;
        // Splitting on '\n' and trimming each line also removes the '\r' of CRLF endings.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a name before the colon are skipped; a repeated header keeps its last
            // value, since QMap::insert replaces.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(),
                                       line.mid(colon + 1).trimmed());
        }
        // A missing or non-numeric content-length reads as 0, so a request with no body is
        // complete at the blank line. Example: headerEnd 100 and length 20 need 124 buffered
        // bytes.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        request.raw = buffer->left(headerEnd + 4 + length);
        // Any bytes past this request stay in the buffer for a later readyRead.
        buffer->remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        // The handler runs and the request is recorded at once, even when the answer itself is
        // delayed.
        const Response response = m_handler(request);
        auto answer = [socket, response] {
            if (response.dropConnection) {
                socket->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Reply\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            // An announced length above the body's size makes the client wait for bytes that never
            // come before the connection closes.
            const qint64 announced =
                response.announcedLength >= 0 ? response.announcedLength : response.body.size();
            if (!response.omitLength)
                out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
            if (!response.location.isEmpty())
                out += "Location: " + response.location + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += response.body;
            socket->write(out);
            // With holdOpen the socket stays connected until the peer closes it; otherwise it
            // closes once the written data has gone out.
            if (!response.holdOpen)
                socket->disconnectFromHost();
        };
        // The timer is parented to the socket, so a socket deleted during the delay never sends
        // its answer.
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    });
}
