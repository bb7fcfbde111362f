#include "halvo_ai_kavra_app/notifications/push_notification_service.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/push_channel.h"


namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::ErrorReporter;

namespace {

const QString kPushLog = QStringLiteral("kavra_app.push_notification");

Json jsonFromVariant(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return payloadFromVariant(value);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant &element : value.toList())
            list.push_back(jsonFromVariant(element));
        return list;
    }
    default:
        break;
    }
    return toStdString(value.toString());
}

QString eventOf(const Json &payload)
{
    const auto it = payload.find("event");
    if (it == payload.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return halvo_base::toQString(it->get<std::string>());
    return halvo_base::toQString(it->dump());
}

Json payloadKeys(const Json &payload)
{
    Json keys = Json::array();
    for (const auto &item : payload.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace

Json payloadFromVariant(const QVariant &argument)
{
    Json object = Json::object();
    const int type = argument.metaType().id();
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = argument.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[toStdString(it.key())] = jsonFromVariant(it.value());
    } else if (type == QMetaType::QVariantHash) {
        const QVariantHash hash = argument.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            object[toStdString(it.key())] = jsonFromVariant(it.value());
    }
    return object;
}

struct PushNotificationService::State
{
    std::shared_ptr<platform::PushChannel> channel;
    const kavra_admin::KavraApiClient *client = nullptr;
    QString machine;
    QString platform;
    QString appVersion;
    bool started = false;
    PayloadHandler onTap;
    std::optional<Json> pendingTap;
    PayloadHandler onSilent;
    QList<Json> pendingSilent;
    // Cleared when the service goes, so a registration in flight stops.
    bool alive = true;
};

namespace {

QCoro::Task<void> registerToken(std::shared_ptr<PushNotificationService::State> state, QString token);

} // namespace

PushNotificationService::PushNotificationService(std::shared_ptr<platform::PushChannel> channel)
    : m_state(std::make_shared<State>())
{
    m_state->channel = std::move(channel);
}

PushNotificationService::~PushNotificationService()
{
    m_state->alive = false;
    if (m_state->channel && m_state->started)
        m_state->channel->setMethodHandler({});
}

bool PushNotificationService::started() const
{
    return m_state->started;
}

void PushNotificationService::start(const kavra_admin::KavraApiClient *client)
{
    if (m_state->started)
        return;
    m_state->started = true;
    m_state->client = client;
    m_state->machine = QStringLiteral("talvik");
    // The platform the token's registration names: this client runs on Linux.
    m_state->platform = QStringLiteral("linux");
    m_state->appVersion = QString();
    std::weak_ptr<State> weak = m_state;
    if (m_state->channel) {
        m_state->channel->setMethodHandler([weak](const QString &method, const QVariant &argument) {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || !state->alive)
                return;
            if (method == u"onDeviceToken"_qs) {
                const QString token =
                    argument.metaType().id() == QMetaType::QString ? argument.toString() : QString();
                if (!token.isEmpty())
                    halvo_log::runDetached(registerToken(state, token));
            } else if (method == u"onRegistrationError"_qs) {
                const QString text =
                    argument.metaType().id() == QMetaType::QString ? argument.toString() : u"unknown"_qs;
                ErrorReporter::warn(kPushLog, u"registration_error"_qs,
                                    u"APNs registration failed natively: "_qs + text);
            } else if (method == u"onNotificationTap"_qs) {
                const Json payload = payloadFromVariant(argument);
                Json extra = Json::object();
                extra["payload_keys"] = payloadKeys(payload);
                ErrorReporter::info(kPushLog, u"tap"_qs, u"notification tapped: event="_qs + eventOf(payload), extra);
                if (state->onTap)
                    state->onTap(payload);
                else
                    state->pendingTap = payload;
            } else if (method == u"onSilentNotification"_qs) {
                const Json payload = payloadFromVariant(argument);
                Json extra = Json::object();
                extra["payload_keys"] = payloadKeys(payload);
                QString topic = QStringLiteral("null");
                if (const auto it = payload.find("topic"); it != payload.end() && it->is_string())
                    topic = halvo_base::toQString(it->get<std::string>());
                ErrorReporter::info(kPushLog, u"silent"_qs,
                                    u"silent push received: event="_qs + eventOf(payload) + u" topic="_qs + topic,
                                    extra);
                if (state->onSilent)
                    state->onSilent(payload);
                else
                    state->pendingSilent.append(payload);
            }
        });
    }
    Json extra = Json::object();
    extra["machine"] = toStdString(m_state->machine);
    extra["platform"] = toStdString(m_state->platform);
    extra["app_version"] = toStdString(m_state->appVersion);
    ErrorReporter::info(kPushLog, u"started"_qs, u"push channel handler installed, waiting for the device token"_qs,
                        extra);
}

void PushNotificationService::setOnTap(PayloadHandler handler)
{
    m_state->onTap = std::move(handler);
    if (m_state->pendingTap && m_state->onTap) {
        const Json payload = std::move(*m_state->pendingTap);
        m_state->pendingTap.reset();
        m_state->onTap(payload);
    }
}

void PushNotificationService::setOnSilent(PayloadHandler handler)
{
    m_state->onSilent = std::move(handler);
    if (!m_state->onSilent)
        return;
    const QList<Json> pending = std::exchange(m_state->pendingSilent, {});
    for (const Json &payload : pending)
        m_state->onSilent(payload);
}

namespace {

QCoro::Task<void> registerToken(std::shared_ptr<PushNotificationService::State> state, QString token)
{
    if (!state->client) {
        ErrorReporter::warn(kPushLog, u"no_client"_qs, u"received device token but kavra client not configured"_qs);
        co_return;
    }
    try {
        const Json result = co_await state->client->registerPushToken(token, state->machine, state->platform,
                                                                      state->appVersion);
        Json extra = Json::object();
        extra["token_prefix"] = toStdString(token.left(12));
        extra["token_len"] = token.size();
        extra["result"] = result;
        ErrorReporter::info(kPushLog, u"registered"_qs, u"device token registered with worker"_qs, extra);
    } catch (const std::exception &error) {
        Json extra = Json::object();
        extra["stack"] = toStdString(halvo_log::captureStackTrace(1).left(600));
        ErrorReporter::warn(kPushLog, u"register_failed"_qs, QString::fromStdString(error.what()), extra);
    }
}

} // namespace

} // namespace halvo_ai_kavra_app
