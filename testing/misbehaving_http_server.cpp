#include "testing/misbehaving_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testing {
namespace {

constexpr qint64 kFloodChunk = 256 * 1024;
constexpr int kTrickleIntervalMs = 1000;
const char *const kHeadProperty = "misbehavingHead";
const char *const kSentProperty = "misbehavingSent";

} // namespace

MisbehavingHttpServer::MisbehavingHttpServer(Behaviour behaviour, QObject *parent)
    : QObject(parent)
    , m_behaviour(behaviour)
    , m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &MisbehavingHttpServer::accept);
}

MisbehavingHttpServer::~MisbehavingHttpServer() = default;

QUrl MisbehavingHttpServer::baseUrl() const
{
    return QUrl(u"http://127.0.0.1:%1"_qs.arg(m_server->serverPort()));
}

QByteArray MisbehavingHttpServer::nestedJson(int depth)
{
    // The record is complete enough that a client reading it gets as far as
    // copying the nested value.
    return R"({"items":[{"id":"deep","tenant_id":"t","sender_type":"agent","subject":"s","summary":"s",)"
           R"("urgency":"urgent","importance":"high","status":"open","created_at":"2026-03-01T10:00:00Z",)"
           R"("updated_at":"2026-03-01T10:00:00Z","metadata":{"payload":)"
        + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}]}";
}

void MisbehavingHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
    }
}

void MisbehavingHttpServer::readHead(QTcpSocket *socket)
{
    // Request bodies are read and dropped; one answer per connection.
    QByteArray head = socket->property(kHeadProperty).toByteArray();
    const bool answered = head.endsWith("\r\n\r\n");
    const QByteArray arrived = socket->readAll();
    if (answered)
        return;
    head += arrived;
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty(kHeadProperty, head);
        return;
    }
    socket->setProperty(kHeadProperty, head.left(end + 4));
    ++m_requests;
    answer(socket);
}

void MisbehavingHttpServer::answer(QTcpSocket *socket)
{
    switch (m_behaviour) {
    case Behaviour::NeverAnswers:
        return;
    case Behaviour::Trickles: {
        // White space is valid JSON before a value: a client that waited it
        // out would have an answer to read.
        // No length: a declared one over a client's cap would end the call
        // before the trickle is what holds it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] { send(socket, " "); });
        timer->start(kTrickleIntervalMs);
        return;
    }
    case Behaviour::Floods:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { flood(socket); });
        flood(socket);
        return;
    case Behaviour::NestsDeeply: {
        const QByteArray body = nestedJson(kNestingDepth);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n");
        send(socket, body);
        return;
    }
    }
}

void MisbehavingHttpServer::send(QTcpSocket *socket, const QByteArray &body)
{
    socket->write(body);
    const qint64 sent = socket->property(kSentProperty).toLongLong() + body.size();
    socket->setProperty(kSentProperty, sent);
    m_largestBodySent = qMax(m_largestBodySent, sent);
}

void MisbehavingHttpServer::flood(QTcpSocket *socket)
{
    // Keeps a little in the socket's buffer: what the client stops reading
    // is never made.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray chunk(kFloodChunk, ' ');
    while (socket->bytesToWrite() < kFloodChunk && socket->property(kSentProperty).toLongLong() < kFloodBytes)
        send(socket, chunk.left(qMin(kFloodChunk, kFloodBytes - socket->property(kSentProperty).toLongLong())));
    if (socket->property(kSentProperty).toLongLong() >= kFloodBytes && socket->bytesToWrite() == 0) {
        socket->write("{}");
        socket->disconnectFromHost();
    }
}

} // namespace testing
