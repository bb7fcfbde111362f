#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace testing {

// One request as the fake service received it.
struct RecordedRequest
{
    QString method;     // "GET", "POST", ...
    QString path;       // decoded path, without the query
    QString rawPath;    // the path as it was sent, percent-encoded
    QString rawQuery;   // the query as it was sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 receivedAtMs = 0; // QDeadlineTimer::current().deadline() on arrival

    // Header value by case-insensitive name (empty when absent).
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QUrlQuery query() const { return QUrlQuery(rawQuery); }
};

// What the fake service answers.
struct ScriptedReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Wait this long before answering.
    int delayMs = 0;
    // Close the connection instead of answering.
    bool drop = false;
    // A streamed body (server-sent events and the like): the head is sent at
    // once, then one chunk every `chunkIntervalMs`, then the connection closes
    // unless `keepStreamOpen` is set.
    QList<QByteArray> chunks;
    int chunkIntervalMs = 0;
    bool keepStreamOpen = false;

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, int status = 200);
    static ScriptedReply empty(int status = 204);
    static ScriptedReply dropped();
    static ScriptedReply eventStream(QList<QByteArray> chunks, int intervalMs = 10);
};

using ReplyHandler = std::function<ScriptedReply(const RecordedRequest &)>;

// A real HTTP server on 127.0.0.1 with a free port, scripted per test.
// Routes match method and decoded path exactly; a route may hold a queue of
// replies (the last one repeats). Unscripted requests get 404 "no route".
class FakeHttpService final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit FakeHttpService(QObject *parent = nullptr);
    // Speaks HTTPS with the given server certificate and key.
    explicit FakeHttpService(std::optional<QSslConfiguration> tls, QObject *parent = nullptr);
    ~FakeHttpService() override;

    QUrl baseUrl() const;
    quint16 port() const { return m_port; }

    void on(const QString &method, const QString &path, ScriptedReply reply);
    void onSequence(const QString &method, const QString &path, QList<ScriptedReply> replies);
    void onHandler(const QString &method, const QString &path, ReplyHandler handler);
    // Drops the scripted routes; unmatched requests reach `onAny` again.
    void clearRoutes() { m_routes.clear(); }
    // Answers every request that no route matches.
    void onAny(ReplyHandler handler);
    // Answers the requests that `match` picks with `reply`, before any route:
    // a service that fails for one page while the rest works.
    void failWhere(std::function<bool(const RecordedRequest &)> match,
                   ScriptedReply reply = ScriptedReply::text("failing on purpose", 500));
    void clearFailures() { m_failures.clear(); }
    // A server that stalls, as one whose process is stopped: the requests
    // that `match` picks are not read while it holds them. Once they no
    // longer match (another `holdWhere`, `release`) they are read in the
    // order they came and answered as usual, each where its client still
    // waits; one whose client has given up and closed its connection
    // meanwhile is never handled (nothing of it is recorded).
    void holdWhere(std::function<bool(const RecordedRequest &)> match);
    void release() { holdWhere({}); }
    // The requests held now whose client still waits, in order.
    QList<RecordedRequest> held() const;

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // The requests with this method and decoded path.
    QList<RecordedRequest> requestsTo(const QString &method, const QString &path) const;
    std::optional<RecordedRequest> lastRequest() const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived();
    // The whole answer to the request has been handed to the connection.
    void answered(const testing::RecordedRequest &request, int status);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route
    {
        QString method;
        QString path;
        QList<ScriptedReply> replies;
        ReplyHandler handler;
    };
    struct Held
    {
        RecordedRequest request;
        QPointer<QTcpSocket> socket;
    };
    void handle(const RecordedRequest &request, QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ScriptedReply &reply, const RecordedRequest &request);
    void writeReply(QTcpSocket *socket, const ScriptedReply &reply, const RecordedRequest &request);

    quint16 m_port = 0;
    bool m_tls = false;
    QList<Route> m_routes;
    ReplyHandler m_fallback;
    QList<QPair<std::function<bool(const RecordedRequest &)>, ScriptedReply>> m_failures;
    QList<RecordedRequest> m_requests;
    std::function<bool(const RecordedRequest &)> m_hold;
    QList<Held> m_held;
};

} // namespace testing
