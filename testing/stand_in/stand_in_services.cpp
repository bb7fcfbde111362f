#include "testing/stand_in/stand_in_services.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_base/time/timestamps.h"

#include <QDateTime>

#include <QRandomGenerator>
#include <QSaveFile>

namespace testing {

namespace {

using Json = FakeCoordinatorService::Json;

QString randomText(const QString &alphabet, int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return out;
}

QString randomHex(int length)
{
    return randomText(u"0123456789abcdef"_qs, length);
}

} // namespace

StandInServices::StandInServices(int jobDelayMs, QObject *parent)
    : QObject(parent)
    , m_password(randomText(u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_qs, 16))
    , m_operatorKey(u"halvokavra_"_qs + randomHex(32))
    , m_logKey(u"halvolog_"_qs + randomHex(32))
    , m_ttsKey(u"halvotts_"_qs + randomHex(32))
    , m_ttsCache(m_ttsKey)
{
    m_userId = m_auth.addUser(demoEmail(), m_password, u"Demo Operator"_qs);

    m_vaultPassword = randomText(u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_qs, 20);
    m_vault.addAccount(demoEmail(), m_vaultPassword, 500000);
    m_auth.addConnection(m_userId, u"vault_server"_qs, u"Demo vault"_qs,
                         m_vault.baseUrl().toString(QUrl::StripTrailingSlash));
    // A second vault connection whose settings are stored as JSON text,
    // remembering the demo e-mail.
    m_auth.addConnection(m_userId, u"vault_server"_qs, u"Team vault"_qs,
                         m_vault.baseUrl().toString(QUrl::StripTrailingSlash),
                         Json(Json{{"savedEmail", demoEmail().toStdString()}}.dump()));

    m_coordinator.addMachine(u"talvik"_qs, u"Coordinator"_qs);
    m_coordinator.addSession(u"talvik"_qs, u"coordination"_qs,
                             {Json{{"name", "main"}, {"pane_id", "%1"}, {"current_command", "claude"}}});
    m_coordinator.addMachine(u"parvel"_qs, u"Scheduler"_qs);
    m_coordinator.addMachine(u"orlek"_qs, u"Build machine"_qs);
    m_coordinator.addSession(u"orlek"_qs, u"build"_qs, {Json{{"name", "agent"}, {"pane_id", "%2"}}});
    m_coordinator.content().requireApiKey(m_operatorKey);
    m_coordinator.setJobScript({Json{{"status", "completed"}, {"result", Json{{"summary", "answered in the chat"}}}}});
    m_coordinator.setJobDelayMs(jobDelayMs);
    m_coordinator.answerInChat(replyText(), &halvo_ai_kavra_app::ChatHistoryService::topicFor);

    m_logSink.onHandler(u"POST"_qs, u"/api/log/bulk"_qs, [this](const RecordedRequest &request) {
        if (request.header("Authorization") != "Bearer " + m_logKey.toUtf8())
            return ScriptedReply::json(R"({"detail":"unauthorized"})", 401);
        return ScriptedReply::empty(204);
    });

    m_chatTest.addSampleData();
    m_ttsCache.addSampleData();

    m_publishedCommit = halvo_ai_kavra_app::AppInfo::sourceCommit();
    m_builtAt = halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc());
    m_installSite.onHandler(u"GET"_qs, u"/version.json"_qs, [this](const RecordedRequest &) {
        Json record = Json::object();
        if (m_publishedCommit)
            record["commit"] = m_publishedCommit->toStdString();
        record["built_at"] = m_builtAt.toStdString();
        return ScriptedReply::json(QByteArray::fromStdString(record.dump()));
    });
}

QString StandInServices::addAttentionPing(const QString &title, const QString &body)
{
    const QString id = u"stand-in-ping-"_qs + QString::number(m_nextPing++);
    m_coordinator.addAttention(Json{{"id", id.toStdString()},
                                    {"created_at", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                                    {"title", title.toStdString()},
                                    {"body", body.toStdString()}});
    return id;
}

StandInServices::~StandInServices() = default;

QString StandInServices::replyText()
{
    return u"Stand-in-Coordinator: Nachricht erhalten. Hier antworten sonst die Agenten der Flotte."_qs;
}

QString StandInServices::installationText() const
{
    QStringList lines;
    lines << u"; Written by the stand-in of the organisation's services."_qs
          << u"[services]"_qs
          << u"fleet_api = "_qs + m_coordinator.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"auth = "_qs + m_auth.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"log = "_qs + m_logSink.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"install_site = "_qs + m_installSite.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"chat_test = "_qs + m_chatTest.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"tts = "_qs + m_ttsCache.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"[upload]"_qs
          << u"account_id = 00000000-0000-4000-8000-000000000001"_qs
          << u"[keys]"_qs
          << u"default_operator_key = "_qs + m_operatorKey
          << u"log_service_key = "_qs + m_logKey
          << u"tts_key = "_qs + m_ttsKey;
    return lines.join(u'\n') + u'\n';
}

bool StandInServices::writeInstallation(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(installationText().toUtf8());
    return file.commit();
}

} // namespace testing
