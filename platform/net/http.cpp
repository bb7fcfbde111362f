#include "platform/net/http.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace platform {
namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Waits for the end of a reply: its finished signal, or its destruction,
// which comes without one when its network access manager goes first (the
// manager deletes its replies). Either way the waiting call goes on, so its
// coroutine and what its callers' frames hold are not kept for ever.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Resumed once: the reply is deleted after it finished, too.
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [waiting, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiting.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume);
        QObject::connect(m_reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
};

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

HttpResponse refusal(QByteArray header)
{
    header.truncate(64);
    header.removeIf(isControl);
    HttpResponse response;
    response.networkError = QNetworkReply::ProtocolInvalidOperationError;
    response.errorString = QStringLiteral("Request not sent: the header \"%1\" holds a line break or another control "
                                          "character")
                               .arg(QString::fromLatin1(header));
    return response;
}

using namespace std::chrono_literals;

constexpr qint64 kBoundMiB = 1024 * 1024;

// Ordinary calls: a JSON answer is small and comes within a minute.
// Uploads: the body may take minutes to go out, and the server may take a
// while over it (a transcription, say). Downloads: documents and files,
// larger and slower; a call that knows its files are larger names its cap.
std::array<HttpBounds, 3> &defaultBoundsTable()
{
    static std::array<HttpBounds, 3> table{{
        {10s, 30s, 60s, 16 * kBoundMiB},
        {10s, 60s, 10min, 16 * kBoundMiB},
        {10s, 30s, 10min, 100 * kBoundMiB},
    }};
    return table;
}

QString limitText(HttpLimit limit, const HttpBounds &bounds)
{
    switch (limit) {
    case HttpLimit::Connect:
        return QStringLiteral("no connection within %1 ms").arg(bounds.connect.count());
    case HttpLimit::Idle:
        return QStringLiteral("no data for %1 ms").arg(bounds.idle.count());
    case HttpLimit::Overall:
        return QStringLiteral("no complete answer within %1 ms").arg(bounds.overall.count());
    case HttpLimit::Size:
        return QStringLiteral("The answer is larger than %1 bytes; its download was stopped").arg(bounds.maxBodyBytes);
    case HttpLimit::None:
        break;
    }
    return {};
}

QTimer *boundTimer(QNetworkReply *reply, std::chrono::milliseconds interval)
{
    if (interval.count() <= 0)
        return nullptr;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

// Set on a reply whose request tells nothing of its going out.
constexpr char kSilentWhileSending[] = "halvoSilentWhileSending";

// What Qt's network thread holds of an answer before this thread has taken
// it: once it is full, that thread stops reading and the server is held back
// by the connection's window.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Aborts the reply at the first bound it passes; returns where that bound
// is noted. The body is taken into `body` as it arrives, so that one past its
// cap is stopped within a buffer of it, not wherever the network thread had
// got to by the time this thread heard of it.
std::shared_ptr<HttpLimit> armBounds(QNetworkReply *reply, const HttpBounds &bounds,
                                     const std::shared_ptr<QByteArray> &body)
{
    auto hit = std::make_shared<HttpLimit>(HttpLimit::None);
    const auto stop = [reply, hit](HttpLimit limit) {
        if (*hit != HttpLimit::None || reply->isFinished())
            return;
        *hit = limit;
        reply->abort();
    };
    QTimer *overall = boundTimer(reply, bounds.overall);
    // An empty body that goes out once tells nothing of its going out (no
    // progress, no "sent"): a standing connection could not be told from
    // none, and the idle bound stands for the connect bound.
    QTimer *connect = reply->property(kSilentWhileSending).toBool() ? nullptr : boundTimer(reply, bounds.connect);
    QTimer *idle = boundTimer(reply, bounds.idle);
    for (const auto &[timer, limit] : {std::pair{overall, HttpLimit::Overall}, std::pair{connect, HttpLimit::Connect},
                                       std::pair{idle, HttpLimit::Idle}}) {
        if (timer)
            QObject::connect(timer, &QTimer::timeout, reply, [stop, limit = limit] { stop(limit); });
    }
    // Any byte going out or coming in: the connection stands and the call is
    // not idle.
    const auto activity = [connect, idle] {
        if (connect)
            connect->stop();
        if (idle)
            idle->start();
    };
    // A request without a body reports its progress once, as none of none.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, activity);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, activity);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, activity);
    const qint64 maxBodyBytes = bounds.maxBodyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [activity, stop, maxBodyBytes](qint64 received, qint64 total) {
                         if (maxBodyBytes >= 0 && (received > maxBodyBytes || total > maxBodyBytes)) {
                             stop(HttpLimit::Size);
                             return;
                         }
                         activity();
                     });
    reply->setReadBufferSize(kReadBufferBytes);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, body, stop, maxBodyBytes] {
        body->append(reply->readAll());
        if (maxBodyBytes >= 0 && body->size() > maxBodyBytes)
            stop(HttpLimit::Size);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [overall, connect, idle] {
        for (QTimer *timer : {overall, connect, idle}) {
            if (timer)
                timer->stop();
        }
    });
    if (overall)
        overall->start();
    if (connect)
        connect->start();
    else if (idle)
        idle->start();
    return hit;
}

QCoro::Task<HttpResponse> collect(QNetworkReply *raw, HttpBounds bounds)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    const auto body = std::make_shared<QByteArray>();
    const std::shared_ptr<HttpLimit> hit =
        raw->isFinished() ? std::make_shared<HttpLimit>(HttpLimit::None) : armBounds(raw, bounds, body);
    const QPointer<QNetworkReply> alive(raw);
    co_await ReplyEnd(raw);
    if (!alive) {
        // Gone with its network access manager.
        (void)reply.release();
        HttpResponse gone;
        gone.networkError = QNetworkReply::OperationCanceledError;
        gone.errorString = QStringLiteral("The call was dropped: its network access went before the answer came");
        co_return gone;
    }
    if (*hit == HttpLimit::None && bounds.maxBodyBytes >= 0
        && body->size() + reply->bytesAvailable() > bounds.maxBodyBytes)
        *hit = HttpLimit::Size;
    HttpResponse response;
    if (*hit != HttpLimit::None) {
        response.networkError = *hit == HttpLimit::Size ? QNetworkReply::OperationCanceledError
                                                        : QNetworkReply::TimeoutError;
        response.limit = *hit;
        response.tooLarge = *hit == HttpLimit::Size;
        response.errorString = limitText(*hit, bounds);
        co_return response;
    }
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    body->append(reply->readAll());
    response.body = std::move(*body);
    response.headers = reply->rawHeaderPairs();
    response.networkError = reply->error();
    // A request that goes out once, whose connection closed before any
    // answer: Qt would have sent it again. It is what it was, a connection
    // the server closed, whose request may have been taken.
    if (response.networkError == QNetworkReply::ContentReSendError)
        response.networkError = QNetworkReply::RemoteHostClosedError;
    if (response.networkError != QNetworkReply::NoError)
        response.errorString = reply->errorString();
    co_return response;
}

// A body Qt's network layer can read only once. Qt sends a request again by
// itself when its connection closes before any byte of an answer came (a
// kept-alive connection the server closed meanwhile, or a server that read
// the request and went); it reads the body again from the start for that,
// and a body that cannot start again ends the call instead
// (ContentReSendError), whose outcome is unknown.
class OnceBody final : public QIODevice
{
public:
    OnceBody(QByteArray bytes, QObject *parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        std::copy_n(m_bytes.constData() + m_read, count, data);
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

QNetworkReply *sendOnce(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &verb,
                        const QByteArray &body)
{
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    if (!request.hasRawHeader("Content-Length"))
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *device = new OnceBody(body, nullptr);
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    if (body.isEmpty())
        reply->setProperty(kSilentWhileSending, true);
    return reply;
}

} // namespace

bool goesOutOnce(const QByteArray &verb)
{
    // PUT and DELETE too: a second arrival of one is no harmless repeat to
    // the caller, who reads its answer (a DELETE's 404, a versioned save's
    // conflict) as the answer to the first.
    return verb != "GET" && verb != "HEAD" && verb != "OPTIONS";
}

HttpBounds HttpBounds::withMaxBody(qint64 bytes) const
{
    HttpBounds bounds = *this;
    bounds.maxBodyBytes = bytes;
    return bounds;
}

HttpBounds HttpBounds::withOverall(std::chrono::milliseconds limit) const
{
    HttpBounds bounds = *this;
    bounds.overall = limit;
    return bounds;
}

HttpBounds defaultBounds(CallKind kind)
{
    return defaultBoundsTable().at(size_t(kind));
}

struct ScopedDefaultBounds::Saved
{
    std::array<HttpBounds, 3> table;
};

ScopedDefaultBounds::ScopedDefaultBounds(HttpBounds everyKind)
    : m_saved(std::make_unique<Saved>(Saved{defaultBoundsTable()}))
{
    defaultBoundsTable().fill(everyKind);
}

ScopedDefaultBounds::~ScopedDefaultBounds()
{
    defaultBoundsTable() = m_saved->table;
}

std::optional<QByteArray> findHttpHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool HttpResponse::transportFailed() const
{
    // Below 200 Qt reports connection, TLS, redirect and proxy failures.
    return !answered() || (networkError != QNetworkReply::NoError && int(networkError) < 200);
}

namespace {

// The program's managers, each made on the application's thread while there
// is an application. Those still there are deleted as the application ends,
// before it stops being the application: a manager's network thread (kept
// by an open connection's idle timer) that takes an event in the moment the
// application's own destructor unsets it reads an application that is gone.
// So no manager may wait for its owner to go: an owner can outlive the
// application (a window whose later deletion the event loop never carried
// out, a static).
struct ManagersOfTheApplication
{
    QList<QPointer<QNetworkAccessManager>> live;
    // Those deleted at the end, which an owner still holds: its deleter
    // must not touch them.
    QSet<const QNetworkAccessManager *> ended;
    bool endRoutineAdded = false;
};

ManagersOfTheApplication &managersOfTheApplication()
{
    // Never destroyed: an owner that is a static may go after it.
    static auto *managers = new ManagersOfTheApplication;
    return *managers;
}

void deleteManagersLeftAtTheEnd()
{
    auto &managers = managersOfTheApplication();
    managers.endRoutineAdded = false;
    const auto live = std::exchange(managers.live, {});
    for (const QPointer<QNetworkAccessManager> &nam : live) {
        if (nam) {
            managers.ended.insert(nam.data());
            delete nam.data();
        }
    }
}

void endWithTheApplication(QNetworkAccessManager *nam)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || nam->thread() != app->thread())
        return;
    auto &managers = managersOfTheApplication();
    managers.live.removeIf([](const QPointer<QNetworkAccessManager> &m) { return m.isNull(); });
    managers.live.append(nam);
    if (!managers.endRoutineAdded) {
        managers.endRoutineAdded = true;
        qAddPostRoutine(deleteManagersLeftAtTheEnd);
    }
}

} // namespace

QNetworkAccessManager *newNetworkAccess(QObject *parent)
{
    auto *nam = new QNetworkAccessManager(parent);
    endWithTheApplication(nam);
    return nam;
}

OwnedNetworkAccess newOwnedNetworkAccess()
{
    return OwnedNetworkAccess(newNetworkAccess());
}

void NetworkAccessDeleter::operator()(QNetworkAccessManager *nam) const
{
    if (managersOfTheApplication().ended.remove(nam))
        return;
    nam->deleteLater();
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return findHttpHeader(headers, name).value_or(QByteArray());
}

std::optional<QByteArray> refusedHeader(const QNetworkRequest &request)
{
    for (const QByteArray &name : request.rawHeaderList()) {
        if (name.isEmpty() || name.contains(':') || std::any_of(name.begin(), name.end(), isControl))
            return name;
        const QByteArray value = request.rawHeader(name);
        if (std::any_of(value.begin(), value.end(), isControl))
            return name;
    }
    return std::nullopt;
}

QNetworkReply *startHttpReply(QNetworkAccessManager &nam, const QNetworkRequest &request, const QByteArray &verb,
                              const QByteArray &body)
{
    if (verb == "GET" && body.isEmpty())
        return nam.get(request);
    if (goesOutOnce(verb))
        return sendOnce(nam, request, verb, body);
    if (body.isEmpty()) {
        // Sent without a body device: with an empty one Qt reports neither
        // progress nor the request going out, and the connect bound could
        // not tell a standing connection from none. The length goes out
        // all the same.
        QNetworkRequest bodiless = request;
        if (!bodiless.hasRawHeader("Content-Length"))
            bodiless.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        return nam.sendCustomRequest(bodiless, verb);
    }
    return nam.sendCustomRequest(request, verb, body);
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                   const QByteArray &verb, const QByteArray &body, std::optional<HttpBounds> bounds)
{
    if (const auto header = refusedHeader(request))
        co_return refusal(*header);
    const HttpBounds limits = bounds.value_or(defaultBounds(CallKind::Api));
    co_return co_await collect(startHttpReply(nam, request, verb, body), limits);
}

QCoro::Task<HttpResponse> sendHttpMultipart(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                            const QByteArray &verb, QHttpMultiPart *multipart,
                                            std::optional<HttpBounds> bounds)
{
    if (const auto header = refusedHeader(request)) {
        delete multipart;
        co_return refusal(*header);
    }
    const HttpBounds limits = bounds.value_or(defaultBounds(CallKind::Upload));
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    co_return co_await collect(reply, limits);
}

QCoro::Task<HttpResponse> sendHttpDevice(QNetworkAccessManager &nam, const QNetworkRequest &request,
                                         const QByteArray &verb, QIODevice *body, std::optional<HttpBounds> bounds)
{
    if (const auto header = refusedHeader(request))
        co_return refusal(*header);
    const HttpBounds limits = bounds.value_or(defaultBounds(CallKind::Upload));
    co_return co_await collect(nam.sendCustomRequest(request, verb, body), limits);
}

QCoro::Task<HttpResponse> awaitHttpReply(QNetworkReply *reply, std::optional<HttpBounds> bounds)
{
    return collect(reply, bounds.value_or(defaultBounds(CallKind::Api)));
}

} // namespace platform
