#pragma once

#include "testing/fake_attention_service.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_chat_test_service.h"
#include "testing/fake_coordinator_service.h"
#include "testing/fake_gateway_service.h"
#include "testing/fake_feedback_service.h"
#include "testing/fake_http_service.h"
#include "testing/fake_tts_cache_service.h"
#include "testing/fake_vault_service.h"
#include "testing/fake_log_query_server.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace testing {

class StandInPreviews;

// The organisation's services as the client uses them so far, on loopback,
// built from the fakes the tests use: the authentication service with one
// demo account, the fleet API with the coordinator's routes (the attention
// inbox among them), the machines and the per-user content store
// (preferences, chat histories), the attention service with a small data set
// for the demo account, a sink for the central log, and an install
// (preferences, chat histories), a sink for the central log, the access
// gateway's administration API with sample data, and an install
// site whose version record names the revision this build was made from (so
// the client sees no update unless another revision is published). Every chat message submitted to the coordinator is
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

    // The demo vault's key-derivation cost, as a real vault server would
    // choose it; tests that host the services may ask for less (at least the
    // client's floor), since each start derives the demo keys twice.
    static constexpr int kVaultIterations = 500000;

    explicit StandInServices(int jobDelayMs = 500, QObject *parent = nullptr,
                             int vaultIterations = kVaultIterations);
    ~StandInServices() override;

    static QString demoEmail() { return QStringLiteral("demo@halvo.example"); }
    const QString &demoPassword() const { return m_password; }
    const QString &demoUserId() const { return m_userId; }
    const QString &operatorKey() const { return m_operatorKey; }
    const QString &logKey() const { return m_logKey; }
    const QString &ttsKey() const { return m_ttsKey; }
    const QString &gatewayAdminKey() const { return m_gatewayAdminKey; }

    FakeAuthService &auth() { return m_auth; }
    // A vault server with the demo account (the demo e-mail and its own
    // master password), listed among the demo user's connections.
    FakeVaultService &vault() { return m_vault; }
    const QString &demoVaultPassword() const { return m_vaultPassword; }
    FakeCoordinatorService &coordinator() { return m_coordinator; }
    FakeHttpService &logSink() { return m_logSink; }
    // The query side of the central log, on the sink's address: it answers
    // from what the sink received (the demo user's "log_server" connection).
    FakeLogQueryServer &logQuery() { return m_logQuery; }
    FakeHttpService &installSite() { return m_installSite; }
    // The chat-test worker and the text-to-speech cache, with sample data.
    FakeChatTestService &chatTest() { return m_chatTest; }
    FakeTtsCacheService &ttsCache() { return m_ttsCache; }
    // The attention service, with a small data set for the demo account.
    FakeAttentionService &attention() { return m_attention; }
    FakeGatewayService &gateway() { return m_gateway; }
    // The feedback service: capture sign-in (application token or a one-time
    // code, see its mailer) and the management routes, seeded with reports.
    FakeFeedbackService &feedback() { return m_feedback; }
    // A QR-bill decoder that answers every code with one sample bill (with
    // its key), and a diagram renderer that answers every diagram with one
    // small PNG.
    FakeHttpService &swissQrDecoder() { return m_swissQrDecoder; }
    FakeHttpService &diagramRenderer() { return m_diagramRenderer; }
    const QString &swissQrDecoderKey() const { return m_swissQrKey; }

    // Puts a ping into the coordinator's attention inbox, made now; answers its id.
    QString addAttentionPing(const QString &title, const QString &body);
    // The revision the install site's version record publishes; none leaves
    // "commit" out of the record.
    void setPublishedCommit(std::optional<QString> commit) { m_publishedCommit = std::move(commit); }

    // Two preview listeners of "talvik", HTTPS hosts on loopback.
    StandInPreviews &previews() { return *m_previews; }

    // The installation settings file for the client, with the keys, private
    // to the owner, and beside it the authority the preview hosts' certificate
    // comes from. Answers false when either cannot be written.
    bool writeInstallation(const QString &path) const;
    // The file's text, naming the authority file given.
    QString installationText(const QString &previewAuthorityPath) const;

private:
    FakeAuthService m_auth;
    FakeCoordinatorService m_coordinator;
    FakeHttpService m_logSink;
    FakeLogQueryServer m_logQuery{m_logSink};
    FakeHttpService m_installSite;
    FakeVaultService m_vault;
    QString m_vaultPassword;
    FakeAttentionService m_attention;
    QString m_gatewayAdminKey;
    FakeGatewayService m_gateway;
    FakeFeedbackService m_feedback;
    FakeHttpService m_swissQrDecoder;
    FakeHttpService m_diagramRenderer;
    std::optional<QString> m_publishedCommit;
    QString m_builtAt;
    int m_nextPing = 1;
    QString m_password;
    QString m_userId;
    QString m_operatorKey;
    QString m_logKey;
    QString m_ttsKey;
    FakeChatTestService m_chatTest;
    FakeTtsCacheService m_ttsCache;
    QString m_swissQrKey;
    std::unique_ptr<StandInPreviews> m_previews;
    QString m_captureStartUrl;
};

} // namespace testing
