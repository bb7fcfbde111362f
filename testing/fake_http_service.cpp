/*
 * Turns requests arriving on a loopback socket into scripted answers and keeps a record of them
 * for a test to inspect. A request is copied into a RecordedRequest, then either parked while the
 * hold predicate matches it or passed to handle(), which records it and picks the answer: failure
 * rules first, then routes, then the fallback, then a 404. answer() applies the delay and
 * writeReply() puts the bytes on the socket. Delays and streams run on timers of the event loop,
 * so that loop must keep running for them to be sent.
 */
#include "testing/fake_http_service.h"

#include "platform/net/http.h"

#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace testing {
namespace {

// Routes compare this text exactly, so scripts must use the upper-case name: a route for "get"
// would not match a GET request.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// A status missing from this table still gets a valid status line, such as "HTTP/1.1 418 Status";
// clients decide by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // An absent header and one sent with an empty value look the same here; hasHeader() tells them
    // apart.
    return platform::findHttpHeader(headers, name).value_or(QByteArray());
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    return platform::findHttpHeader(headers, name).has_value();
}

ScriptedReply ScriptedReply::json(const QByteArray &body, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

ScriptedReply ScriptedReply::text(const QByteArray &body, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

ScriptedReply ScriptedReply::empty(int status)
{
    ScriptedReply r;
    r.status = status;
    return r;
}

ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply r;
    r.drop = true;
    return r;
}

ScriptedReply ScriptedReply::eventStream(QList<QByteArray> chunks, int intervalMs)
{
    ScriptedReply r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    r.chunks = std::move(chunks);
    r.chunkIntervalMs = intervalMs;
    return r;
}

FakeHttpService::FakeHttpService(QObject *parent)
    : FakeHttpService(std::nullopt, parent)
{
}

FakeHttpService::FakeHttpService(std::optional<QSslConfiguration> tls, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_tls(tls.has_value())
{
    // TLS has to be set up before listen(), so that no connection is accepted in plain HTTP while
    // baseUrl() says https.
    if (tls)
        sslSetup(*tls);
    // Port 0 lets the system choose a free port, so several services can run side by side.
    // listen() returns the chosen port, or 0 when it failed.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("fake service could not listen on 127.0.0.1");
}

FakeHttpService::~FakeHttpService() = default;

QUrl FakeHttpService::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? u"https"_qs : u"http"_qs).arg(m_port));
}

void FakeHttpService::on(const QString &method, const QString &path, ScriptedReply reply)
{
    onSequence(method, path, {std::move(reply)});
}

void FakeHttpService::onSequence(const QString &method, const QString &path, QList<ScriptedReply> replies)
{
    // Keeps at most one route for a method and path: scripting a pair again replaces its earlier
    // queue or handler, including replies not yet used. onHandler() does the same, so the latest
    // call wins whichever kind it is.
    m_routes.removeIf([&](const Route &r) { return r.method == method && r.path == path; });
    m_routes.append(Route{method, path, std::move(replies), {}});
}

void FakeHttpService::onHandler(const QString &method, const QString &path, ReplyHandler handler)
{
    m_routes.removeIf([&](const Route &r) { return r.method == method && r.path == path; });
    m_routes.append(Route{method, path, {}, std::move(handler)});
}

void FakeHttpService::onAny(ReplyHandler handler)
{
    m_fallback = std::move(handler);
}

void FakeHttpService::failWhere(std::function<bool(const RecordedRequest &)> match, ScriptedReply reply)
{
    m_failures.append({std::move(match), std::move(reply)});
}

QList<RecordedRequest> FakeHttpService::requestsTo(const QString &method, const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

std::optional<RecordedRequest> FakeHttpService::lastRequest() const
{
    if (m_requests.isEmpty())
        return std::nullopt;
    return m_requests.last();
}

bool FakeHttpService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest rec;
    rec.method = methodName(request.method());
    const QUrl url = request.url();
    // Routes match the decoded form: a request for "/a%2Fb" has path "/a/b" and reaches a route
    // for "/a/b", while rawPath still tells the two apart.
    rec.path = url.path(QUrl::FullyDecoded);
    rec.rawPath = url.path(QUrl::FullyEncoded);
    rec.rawQuery = url.query(QUrl::FullyEncoded);
    rec.headers = request.headers();
    rec.body = request.body();
    rec.receivedAtMs = QDeadlineTimer::current().deadline();
    // A held request is parked before handle(), so it is not in requests(), emits no signal and
    // uses up no scripted reply. Returning true tells the base class that the request is taken and
    // will be answered later.
    if (m_hold && m_hold(rec)) {
        m_held.append(Held{std::move(rec), socket});
        return true;
    }
    handle(rec, socket);
    return true;
}

void FakeHttpService::holdWhere(std::function<bool(const RecordedRequest &)> match)
{
    m_hold = std::move(match);
    QList<Held> waiting;
    // The list is emptied before the loop because handle() emits a signal and runs handlers, and
    // these may call holdWhere() again. Requests that still match are put back in their order of
    // arrival.
    std::swap(waiting, m_held);
    for (Held &held : waiting) {
        if (m_hold && m_hold(held.request)) {
            m_held.append(std::move(held));
            continue;
        }
        // The guarded pointer turns null when the socket is deleted, but a closed socket can exist
        // for a while longer, so its state is checked too.
        if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState)
            handle(held.request, held.socket);
    }
}

QList<RecordedRequest> FakeHttpService::held() const
{
    QList<RecordedRequest> out;
    for (const Held &held : m_held) {
        if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState)
            out.append(held.request);
    }
    return out;
}

void FakeHttpService::handle(const RecordedRequest &arrived, QTcpSocket *socket)
{
    RecordedRequest rec = arrived;
    // Stamped again because a held request may have waited: the hold predicate saw the arrival
    // time, the record gets the time it was read.
    rec.receivedAtMs = QDeadlineTimer::current().deadline();
    m_requests.append(rec);
    // Emitted after recording and before an answer is chosen, so a directly connected slot finds
    // the request in requests() and can still script its route.
    emit requestReceived();

    // The first matching rule wins, in the order the rules were added. The request is already
    // recorded, and a route's queue does not advance for it.
    for (const auto &[match, failure] : m_failures) {
        if (match(rec)) {
            answer(socket, failure, rec);
            return;
        }
    }
    ScriptedReply reply;
    bool found = false;
    for (auto &route : m_routes) {
        if (route.method != rec.method || route.path != rec.path)
            continue;
        found = true;
        if (route.handler) {
            reply = route.handler(rec);
        } else if (!route.replies.isEmpty()) {
            // The last reply stays in the queue and repeats: with replies A and B, three requests
            // get A, B, B. A route scripted with an empty list still counts as found and gives the
            // default reply, status 200 with no body.
            reply = route.replies.size() > 1 ? route.replies.takeFirst() : route.replies.first();
        }
        break;
    }
    if (!found) {
        if (m_fallback)
            reply = m_fallback(rec);
        else
            reply = ScriptedReply::text("no route", 404);
    }
    answer(socket, reply, rec);
}

void FakeHttpService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Nothing is recorded on this path, and answered() carries an empty request.
    writeReply(socket, ScriptedReply::text("no route", 404), {});
}

void FakeHttpService::answer(QTcpSocket *socket, const ScriptedReply &reply, const RecordedRequest &request)
{
    if (reply.delayMs <= 0) {
        writeReply(socket, reply, request);
        return;
    }
    // The client may disconnect during the delay and the socket be deleted, hence the guard. Reply
    // and request are captured by copy because the caller's objects are gone when the timer fires.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply, request] {
        if (guard)
            writeReply(guard, reply, request);
    });
}

void FakeHttpService::writeReply(QTcpSocket *socket, const ScriptedReply &reply, const RecordedRequest &request)
{
    if (reply.drop) {
        // Closes at once and discards unsent data, so the client gets no status line. answered()
        // is not emitted for a dropped reply.
        socket->abort();
        return;
    }
    // An open stream may have no chunks at all; then just the head goes out. For a streamed reply,
    // `body` is ignored and answered() is not emitted.
    const bool streamed = !reply.chunks.isEmpty() || reply.keepStreamOpen;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    if (streamed) {
        // No Content-Length is sent, since the end of the body is marked by closing the
        // connection.
        head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
        socket->write(head);
        QPointer<QTcpSocket> guard(socket);
        for (int i = 0; i < reply.chunks.size(); ++i) {
            const QByteArray chunk = reply.chunks.at(i);
            // Three chunks at an interval of 10 ms are written after 10, 20 and 30 ms, and the
            // connection closes after 40 ms, one interval behind the last chunk.
            QTimer::singleShot(reply.chunkIntervalMs * (i + 1), this, [guard, chunk] {
                if (guard)
                    guard->write(chunk);
            });
        }
        if (!reply.keepStreamOpen) {
            QTimer::singleShot(reply.chunkIntervalMs * (int(reply.chunks.size()) + 1), this, [guard] {
                if (guard)
                    guard->disconnectFromHost();
            });
        }
        return;
    }
    // The length lets the client find the end of the body while the connection stays open for
    // further requests.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    // Apart, so that a large body goes into the socket's buffer uncopied.
    socket->write(head);
    socket->write(reply.body);
    // Told once the connection has taken the whole answer.
    const int status = reply.status;
    // If nothing is left in the buffer, there may be no further bytesWritten to wait for, so the
    // signal is emitted here.
    if (socket->bytesToWrite() == 0) {
        emit answered(request, status);
        return;
    }
    // The connection outlives this answer, and bytesWritten fires again for later answers on the
    // same socket. The shared flag limits this answer to one signal; it is set before emitting so
    // that a nested bytesWritten cannot repeat it.
    auto told = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, request, status, told] {
        if (!*told && socket->bytesToWrite() == 0) {
            *told = true;
            emit answered(request, status);
        }
    });
}

} // namespace testing
