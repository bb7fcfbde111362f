#include "log_admin/state/log_connection_manager.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_auth/services/auth_api_client.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/services/detached_task.h"
#include "log_admin/services/log_api_exception.h"

#include <QPointer>

namespace log_admin {

using halvo_base::Json;

namespace {

Json logServerConfig(const QString &apiKey)
{
    Json config = Json::object();
    config["api_key"] = halvo_base::toStdString(apiKey);
    return config;
}

} // namespace

LogConnectionManager::LogConnectionManager(std::shared_ptr<const halvo_auth::AuthApiClient> auth, TokenGetter token,
                                           QObject *parent)
    : LogConnectionManager(std::move(auth), std::move(token), LogConnectionOptions{}, parent)
{
}

LogConnectionManager::LogConnectionManager(std::shared_ptr<const halvo_auth::AuthApiClient> auth, TokenGetter token,
                                           LogConnectionOptions options, QObject *parent)
    : QObject(parent)
    , m_auth(std::move(auth))
    , m_token(std::move(token))
    , m_options(options)
{
    halvo_log::runDetached(reload());
}

LogConnectionManager::~LogConnectionManager()
{
    dropClients();
}

QString LogConnectionManager::missingTokenMessage()
{
    return u"No halvo_auth session token \u2014 log in first."_qs;
}

QList<std::shared_ptr<const LogConnection>> LogConnectionManager::connections() const
{
    QList<std::shared_ptr<const LogConnection>> out;
    out.reserve(m_connections.size());
    for (const auto &connection : m_connections)
        out.append(connection);
    return out;
}

std::shared_ptr<const LogConnection> LogConnectionManager::activeConnection() const
{
    return m_activeId ? getById(*m_activeId) : nullptr;
}

std::shared_ptr<const LogConnection> LogConnectionManager::getById(const QString &id) const
{
    for (const auto &connection : m_connections) {
        if (connection->id() == id)
            return connection;
    }
    return nullptr;
}

void LogConnectionManager::setActive(std::optional<QString> id)
{
    m_activeId = std::move(id);
    emit changed();
}

QString LogConnectionManager::requireToken() const
{
    const QString token = m_token ? m_token() : QString();
    if (token.isEmpty())
        throw LogStateError(missingTokenMessage());
    return token;
}

void LogConnectionManager::dropClients()
{
    for (const auto &connection : m_connections)
        connection->dropClient();
}

QCoro::Task<void> LogConnectionManager::reload()
{
    // A reload started later (after a sign-in, say) wins over one still on
    // its way, whichever answers first.
    const halvo_pluggable_ui::LoadTicket load = m_loads.start(this);
    const QString token = m_token ? m_token() : QString();
    if (token.isEmpty()) {
        m_loading = false;
        emit changed();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    emit changed();

    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    QList<Json> rows;
    std::optional<QString> failure;
    try {
        rows = co_await auth->getConnections(token, QString::fromLatin1(kServiceType));
    } catch (...) {
        failure = halvo_log::reportedFailure(u"log_admin.connections"_qs, {}, platform::Language::english);
    }
    if (!load)
        co_return;
    if (!failure) {
        dropClients();
        m_connections.clear();
        try {
            for (const Json &row : rows)
                m_connections.append(LogConnection::fromConnectionRow(row, m_options));
        } catch (...) {
            failure = halvo_log::reportedFailure(u"log_admin.connections"_qs, {}, platform::Language::english);
        }
    }
    m_error = failure;
    m_loading = false;
    emit changed();
}

QCoro::Task<QStringList> LogConnectionManager::serviceMatching(QString name, QString url) const
{
    const QString token = requireToken();
    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    QStringList ids;
    for (const Json &row : co_await auth->getConnections(token, QString::fromLatin1(kServiceType))) {
        if (halvo_base::readString(row, "name") == name && halvo_base::readString(row, "url") == url)
            ids.append(halvo_base::readString(row, "id"));
    }
    co_return ids;
}

QCoro::Task<std::shared_ptr<const LogConnection>> LogConnectionManager::add(QString name, QString url, QString apiKey)
{
    const QString token = requireToken();
    QPointer self(this);
    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    // Copied: the manager may go while the service answers.
    const LogConnectionOptions options = m_options;
    const Json row = co_await auth->createConnection(token, name, QString::fromLatin1(kServiceType), url,
                                                     logServerConfig(apiKey));
    std::shared_ptr<LogConnection> connection = LogConnection::fromConnectionRow(row, options);
    if (self) {
        m_connections.append(connection);
        emit changed();
    }
    co_return connection;
}

QCoro::Task<void> LogConnectionManager::edit(QString id, QString name, QString url, QString apiKey)
{
    const QString token = requireToken();
    QPointer self(this);
    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    Json fields = Json::object();
    fields["name"] = halvo_base::toStdString(name);
    fields["url"] = halvo_base::toStdString(url);
    fields["config"] = logServerConfig(apiKey);
    co_await auth->updateConnection(token, id, fields);
    if (!self)
        co_return;
    for (const auto &connection : m_connections) {
        if (connection->id() == id) {
            connection->setName(name);
            connection->updateCredentials(url, apiKey);
            emit changed();
            co_return;
        }
    }
}

QCoro::Task<void> LogConnectionManager::remove(QString id)
{
    const QString token = requireToken();
    QPointer self(this);
    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    co_await auth->deleteConnection(token, id);
    if (self)
        self->dropLocal(id);
}

QCoro::Task<bool> LogConnectionManager::removeIfGone(QString id)
{
    const QString token = requireToken();
    QPointer self(this);
    const std::shared_ptr<const halvo_auth::AuthApiClient> auth = m_auth;
    for (const Json &row : co_await auth->getConnections(token, QString::fromLatin1(kServiceType))) {
        if (halvo_base::readString(row, "id") == id)
            co_return false;
    }
    if (self)
        self->dropLocal(id);
    co_return true;
}

void LogConnectionManager::dropLocal(const QString &id)
{
    bool found = false;
    for (const auto &connection : m_connections) {
        if (connection->id() == id) {
            connection->dropClient();
            found = true;
        }
    }
    if (!found)
        return;
    m_connections.removeIf([&](const std::shared_ptr<LogConnection> &connection) { return connection->id() == id; });
    if (m_activeId == id)
        m_activeId.reset();
    emit changed();
}

void LogConnectionManager::dispose()
{
    dropClients();
}

} // namespace log_admin
