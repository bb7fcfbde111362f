#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace testing {

// A raw HTTP server on 127.0.0.1 that answers every request the way a
// broken or hostile service would, to show that a client's calls end within
// their bounds. It reads each request's head and then behaves as told; it
// speaks plain TCP, so nothing a well-behaved server library would do gets
// in the way.
class MisbehavingHttpServer final : public QObject
{
    Q_OBJECT
public:
    enum class Behaviour {
        NeverAnswers, // takes the request and sends nothing
        Trickles,     // sends a status and headers, then one byte of body a second
        Floods,       // sends kFloodBytes of body without a length, then closes
        NestsDeeply,  // a 200 with a JSON body nested kNestingDepth levels deep
    };
    static constexpr qint64 kFloodBytes = 100LL * 1024 * 1024;
    static constexpr int kNestingDepth = 100'000;

    explicit MisbehavingHttpServer(Behaviour behaviour, QObject *parent = nullptr);
    ~MisbehavingHttpServer() override;

    QUrl baseUrl() const;
    // Request heads received so far.
    int requestCount() const { return m_requests; }
    // The most body bytes written to any one connection so far.
    qint64 largestBodySent() const { return m_largestBodySent; }

    // An object whose one record under "items" carries a value nested
    // `depth` levels: {"items":[{"id":"deep",...,"metadata":{"payload":[[[...]]]}}]}
    static QByteArray nestedJson(int depth);

private:
    void accept();
    void readHead(QTcpSocket *socket);
    void answer(QTcpSocket *socket);
    void flood(QTcpSocket *socket);
    void send(QTcpSocket *socket, const QByteArray &body);

    Behaviour m_behaviour;
    QTcpServer *m_server = nullptr;
    int m_requests = 0;
    qint64 m_largestBodySent = 0;
};

} // namespace testing
