// SPDX-FileCopyrightText: 2026 QuiverBolt developers
// SPDX-License-Identifier: MIT
#include "support/ratingserver.h"

#include "constants.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <utility>

// State of one client connection, held in the server's connections list and freed by drop().
struct RatingServer::Connection
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;         // bytes of the request not yet taken apart
    QTimer *trickle = nullptr; // paces a trickled answer
    QByteArray unsent;         // rest of a trickled answer
};

// Names match case-insensitively and the first matching field wins; a missing header gives an
// empty value.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

ScriptedReply ScriptedReply::answer(const QByteArray &body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// A redirect is an answer with a Location header added.
ScriptedReply ScriptedReply::redirect(int status, const QByteArray &location,
                                      const QByteArray &body)
{
    ScriptedReply reply = answer(body, status);
    reply.location = location;
    return reply;
}

// Sends the same bytes as answer() would, chunk_size bytes every chunk_interval_ms.
ScriptedReply ScriptedReply::trickle(const QByteArray &body, int chunk_size, int chunk_interval_ms)
{
    ScriptedReply reply = answer(body);
    reply.kind = Kind::Trickle;
    reply.chunk_size = chunk_size;
    reply.chunk_interval_ms = chunk_interval_ms;
    return reply;
}

// A stall never answers and leaves the connection open.
ScriptedReply ScriptedReply::stall()
{
    ScriptedReply reply;
    reply.kind = Kind::Stall;
    return reply;
}

ScriptedReply ScriptedReply::reset()
{
    ScriptedReply reply;
    reply.kind = Kind::Reset;
    return reply;
}

RatingServer::RatingServer(QObject *parent) : QObject(parent)
{
    // Qt takes proxies from the environment; a proxy would never reach us.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

RatingServer::~RatingServer()
{
    close();
}

bool RatingServer::listen()
{
    // Listens wherever the rating URL points, on its port, or on 80 when the URL names none.
    const QUrl endpoint(QString::fromLatin1(quiverbolt::rating_url));
    const quint16 port = static_cast<quint16>(endpoint.port(80));
    QList<QHostAddress> addresses;
    // localhost is served on both loopback addresses, since a client may try either.
    if (endpoint.host() == QLatin1String("localhost")) {
        addresses = {QHostAddress(QHostAddress::LocalHost),
                     QHostAddress(QHostAddress::LocalHostIPv6)};
    } else {
        const QHostAddress literal(endpoint.host());
        // A literal address is used as it is; any other host name is looked up, and each address
        // found gets its own server.
        addresses = literal.isNull() ? QHostInfo::fromName(endpoint.host()).addresses()
                                     : QList<QHostAddress>{literal};
    }

    QStringList failures;
    for (const QHostAddress &address : std::as_const(addresses)) {
        auto *server = new QTcpServer(this);
        if (!server->listen(address, port)) {
            failures << address.toString() + QStringLiteral(": ") + server->errorString();
            delete server;
            continue;
        }
        connect(server, &QTcpServer::newConnection, this,
                [this, server] { accept_connections(server); });
        servers << server;
    }
    // error lists every address that failed, even when another one listened; listen() succeeds if
    // at least one did.
    error = failures.join(QStringLiteral("; "));
    // When there is no address at all, this single reason replaces the list.
    if (addresses.isEmpty())
        error = QStringLiteral("no address for ") + endpoint.host();
    return !servers.isEmpty();
}

void RatingServer::close()
{
    while (!connections.isEmpty()) {
        Connection *connection = connections.first();
        // Signals are cut first, because abort() can emit disconnected, whose handler would drop
        // the same connection a second time.
        connection->socket->disconnect(this);
        connection->socket->abort();
        drop(connection);
    }
    qDeleteAll(servers);
    servers.clear();
}

void RatingServer::queue_reply(const ScriptedReply &reply, int times)
{
    // Adds times copies in order; zero or less adds none.
    for (int i = 0; i < times; ++i)
        script << reply;
}

void RatingServer::clear()
{
    script.clear();
    received.clear();
}

void RatingServer::accept_connections(QTcpServer *server)
{
    // Takes every pending socket, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        connections << connection;
        connect(socket, &QTcpSocket::readyRead, this,
                [this, connection] { read_request(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] { drop(connection); });
    }
}

void RatingServer::read_request(Connection *connection)
{
    // Bytes pile up until the whole head, up to the blank line, has arrived.
    connection->buffer += connection->socket->readAll();
    const int head_end = connection->buffer.indexOf("\r\n\r\n");
    if (head_end < 0)
        return;

    const QList<QByteArray> lines = connection->buffer.left(head_end).split('\n');
    RecordedRequest request;
    // "POST /rate HTTP/1.1" gives method POST and path /rate; trimming drops the \r left over from
    // splitting on \n.
    const QList<QByteArray> request_line = lines.first().trimmed().split(' ');
    request.method = request_line.value(0);
    request.path = request_line.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Lines with no colon, or starting with one, are skipped.
        if (colon > 0)
            request.headers << qMakePair(lines[i].left(colon).trimmed(),
                                         lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, an empty body. With the blank line at offset 120 the
    // body starts at 124, and a length of 30 waits until 154 bytes are buffered.
    const int length = request.header("Content-Length").toInt();
    const int body_start = head_end + 4;
    if (connection->buffer.size() < body_start + length)
        return;
    request.body = connection->buffer.mid(body_start, length);
    // Only the bytes of this request leave the buffer.
    connection->buffer.remove(0, body_start + length);

    received << request;
    // With an empty script, every request gets an empty-bodied answer.
    const ScriptedReply reply = script.isEmpty() ? ScriptedReply::answer({}) : script.takeFirst();
    // Emitted before answering, so a test sees the request recorded before any reply bytes go out.
    emit request_received(received.size() - 1);
    answer(connection, reply);
}

void RatingServer::answer(Connection *connection, const ScriptedReply &reply)
{
    QTcpSocket *socket = connection->socket;
    switch (reply.kind) {
    case ScriptedReply::Kind::Stall:
        return;
    case ScriptedReply::Kind::Reset: {
        // A zero linger time makes the close send a reset instead of a
        // clean end of stream.
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        // abort() closes at once, so the zero linger takes effect.
        socket->abort();
        return;
    }
    case ScriptedReply::Kind::Answer:
    case ScriptedReply::Kind::Trickle:
        break;
    }

    // The exact Content-Length and Connection: close tell the client that the reply ends with the
    // body.
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n" +
        "Content-Type: text/xml; charset=utf-8\r\n" +
        (reply.location.isEmpty() ? QByteArray() : "Location: " + reply.location + "\r\n") +
        "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n" +
        "Connection: close\r\n\r\n" + reply.body;
    if (reply.kind == ScriptedReply::Kind::Answer) {
        socket->write(bytes);
        // disconnectFromHost() lets the written bytes go out before closing.
        socket->disconnectFromHost();
        return;
    }

    connection->unsent = bytes;
    // The timer is a child of the socket, so it is deleted along with it.
    connection->trickle = new QTimer(socket);
    // Each tick sends the next chunk: a 250-byte reply in 100-byte chunks goes out as 100, 100 and
    // 50, then the timer stops and the socket closes.
    connect(connection->trickle, &QTimer::timeout, socket, [connection, reply] {
        connection->socket->write(connection->unsent.left(reply.chunk_size));
        connection->unsent.remove(0, reply.chunk_size);
        if (connection->unsent.isEmpty()) {
            connection->trickle->stop();
            connection->socket->disconnectFromHost();
        }
    });
    connection->trickle->start(reply.chunk_interval_ms);
}

// Runs when a socket disconnects, and from close(). The socket is deleted later because this can
// run inside that socket's own signal.
void RatingServer::drop(Connection *connection)
{
    connections.removeOne(connection);
    if (connection->trickle)
        connection->trickle->stop();
    connection->socket->deleteLater();
    delete connection;
}
