#pragma once

#include "testing/fake_auth_service.h"
#include "testing/fake_coordinator_service.h"
#include "testing/fake_http_service.h"

#include <QObject>
#include <QString>

namespace testing {

// The organisation's services as the client uses them so far, on loopback,
// built from the fakes the tests use: the authentication service with one
// demo account, the fleet API with the coordinator's routes, the machines and
// the per-user content store (preferences, chat histories), and a sink for
// the central log. Every chat message submitted to the coordinator is
// answered by a reply line in the chat session it came from, once its job
// has completed (at its first poll, after `jobDelayMs`).
//
// The demo password and the keys are made anew for each instance; they are
// never part of the client.
class StandInServices final : public QObject
{
    Q_OBJECT
public:
    static QString replyText();

    explicit StandInServices(int jobDelayMs = 500, QObject *parent = nullptr);
    ~StandInServices() override;

    static QString demoEmail() { return QStringLiteral("demo@halvo.example"); }
    const QString &demoPassword() const { return m_password; }
    const QString &demoUserId() const { return m_userId; }
    const QString &operatorKey() const { return m_operatorKey; }
    const QString &logKey() const { return m_logKey; }

    FakeAuthService &auth() { return m_auth; }
    FakeCoordinatorService &coordinator() { return m_coordinator; }
    FakeHttpService &logSink() { return m_logSink; }

    // The installation settings file for the client, with the keys, private
    // to the owner. Answers false when it cannot be written.
    bool writeInstallation(const QString &path) const;
    // The same text.
    QString installationText() const;

private:
    FakeAuthService m_auth;
    FakeCoordinatorService m_coordinator;
    FakeHttpService m_logSink;
    QString m_password;
    QString m_userId;
    QString m_operatorKey;
    QString m_logKey;
};

} // namespace testing
