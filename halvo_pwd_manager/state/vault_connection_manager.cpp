/*
 * Keeps the local list of vault connections in step with the records of the authentication
 * service. A connection joins one API client with the sign-in and vault controllers that share it.
 * Adding, editing and removing go to the service first and touch the list after it has agreed,
 * while a saved e-mail is set locally first. The active connection is remembered by id, so it
 * survives the replacement of the object behind it. Connections are disposed before they leave the
 * list, because others may still hold their shared pointers.
 */
#include "halvo_pwd_manager/state/vault_connection_manager.h"

#include "halvo_auth/services/auth_api_client.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/service_address.h"
#include "halvo_log/services/detached_task.h"

#include <QPointer>

namespace halvo_pwd_manager {

using halvo_base::Json;

namespace {

struct ConnectionRecord
{
    QString id;
    QString name;
    QString url;
    std::optional<QString> savedEmail;
};

// A key that is absent or holds something other than text throws; an empty text passes.
QString requiredText(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        throw std::runtime_error(std::string("connection record without a text \"") + key + "\"");
    return QString::fromStdString(it->get<std::string>());
}

// "config" as an object, or as the text of one; anything else is empty.
Json connectionConfig(const Json &record)
{
    const auto it = record.find("config");
    if (it == record.end())
        return Json::object();
    if (it->is_object())
        return *it;
    // The text "{}" and an object {} give the same result. Text that does not parse, or parses to
    // a list or a number, falls through to the empty object, so a bad config costs the saved
    // e-mail but not the connection.
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (!text.empty()) {
            std::optional<Json> parsed = halvo_base::parseJson(text);
            if (parsed && parsed->is_object())
                return std::move(*parsed);
        }
    }
    return Json::object();
}

ConnectionRecord readConnectionRecord(const Json &record)
{
    if (!record.is_object())
        throw std::runtime_error("connection record is not an object");
    ConnectionRecord read{requiredText(record, "id"), requiredText(record, "name"), requiredText(record, "url"), {}};
    const Json config = connectionConfig(record);
    if (const auto email = config.find("savedEmail"); email != config.end() && email->is_string())
        read.savedEmail = QString::fromStdString(email->get<std::string>());
    return read;
}

VaultConnectionPtr makeConnection(ConnectionRecord record, const VaultConnectionOptions &options)
{
    return std::make_shared<VaultConnection>(std::move(record.id), std::move(record.name), std::move(record.url),
                                             std::move(record.savedEmail), options);
}

// Passes on the floor alone; clock, tick and crypto service keep the defaults of the controller.
PwdAuthController::Options authOptions(const VaultConnectionOptions &options)
{
    PwdAuthController::Options out;
    out.floor = options.floor;
    return out;
}

} // namespace

// The client is built from m_url because the parameter has been moved from. Members are
// initialised in the order of their declaration, so m_url has to be declared before m_apiClient,
// and that before both controllers.
VaultConnection::VaultConnection(QString id, QString name, QString url, std::optional<QString> savedEmail,
                                 const VaultConnectionOptions &options)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_url(std::move(url))
    , m_savedEmail(std::move(savedEmail))
    , m_apiClient(std::make_shared<PwdApiClient>(m_url))
    , m_authController(std::make_unique<PwdAuthController>(m_apiClient, authOptions(options)))
    , m_vaultController(std::make_unique<VaultController>(m_apiClient))
{
    // The address comes from the authentication service, not from the
    // installation: the installation's rule for plain http holds for it all
    // the same.
    if (std::optional<QString> refusal = halvo_base::credentialAddressRefusal(
            m_url, options.allowInsecureHttp, u"the master password's hash and the vault"_qs))
        m_apiClient->refuseRequests(u"Vault: "_qs + *refusal);
    m_vaultController->followSignIn(*m_authController);
}

VaultConnection::~VaultConnection() = default;

// The saved e-mail stands at the top level here, not inside "config" as in the records read above,
// and its key is left out when there is none.
Json VaultConnection::toJson() const
{
    Json json{{"id", m_id.toStdString()}, {"name", m_name.toStdString()}, {"url", m_url.toStdString()}};
    if (m_savedEmail)
        json["savedEmail"] = m_savedEmail->toStdString();
    return json;
}

void VaultConnection::dispose()
{
    m_authController->lock();
    m_authController->dispose();
}

VaultConnectionManager::VaultConnectionManager(std::shared_ptr<halvo_auth::AuthApiClient> authClient,
                                               TokenGetter tokenGetter, QObject *parent)
    : VaultConnectionManager(std::move(authClient), std::move(tokenGetter), VaultConnectionOptions{}, parent)
{
}

VaultConnectionManager::VaultConnectionManager(std::shared_ptr<halvo_auth::AuthApiClient> authClient,
                                               TokenGetter tokenGetter, VaultConnectionOptions options,
                                               QObject *parent)
    : QObject(parent)
    , m_authClient(std::move(authClient))
    , m_tokenGetter(std::move(tokenGetter))
    , m_options(options)
{
    // A QCoro task starts running at once, so the token getter is called during construction. The
    // members it needs are set by then.
    halvo_log::runDetached(reload());
}

VaultConnectionManager::~VaultConnectionManager()
{
    m_disposed = true;
    for (const VaultConnectionPtr &connection : std::as_const(m_connections))
        connection->dispose();
}

// Null also when the active id names no connection in the list, for instance before the first
// reload has answered.
VaultConnectionPtr VaultConnectionManager::activeConnection() const
{
    return m_activeId ? getById(*m_activeId) : nullptr;
}

VaultConnectionPtr VaultConnectionManager::getById(const QString &id) const
{
    for (const VaultConnectionPtr &connection : m_connections) {
        if (connection->id() == id)
            return connection;
    }
    return nullptr;
}

void VaultConnectionManager::notify()
{
    if (!m_disposed)
        emit changed();
}

// An empty token counts as none. Called inside the coroutines below, the exception reaches the
// caller when the task is awaited.
QString VaultConnectionManager::requireToken() const
{
    const std::optional<QString> token = m_tokenGetter ? m_tokenGetter() : std::nullopt;
    if (!token || token->isEmpty())
        throw VaultConnectionStateError(kNoTokenMessage);
    return *token;
}

QCoro::Task<void> VaultConnectionManager::reload()
{
    const std::optional<QString> token = m_tokenGetter ? m_tokenGetter() : std::nullopt;
    notify();
    if (!token || token->isEmpty())
        co_return;
    const halvo_pluggable_ui::LoadTicket load = m_reloads.start(this);
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    QList<ConnectionRecord> records;
    bool ok = true;
    try {
        const QList<Json> answer = co_await client->getConnections(*token, QString::fromLatin1(kServiceType));
        // The whole answer is read before the list is touched. If the third of five records is
        // malformed, the exception discards all five and the present connections stay.
        for (const Json &record : answer)
            records.append(readConnectionRecord(record));
    } catch (const std::exception &) {
        ok = false;
    }
    // A later reload, or the manager's end, supersedes this answer.
    if (!load || m_disposed)
        co_return;
    if (ok) {
        // A successful reload locks the open vaults, even those whose records come back unchanged,
        // since new objects replace them. m_activeId is kept and finds the new object with the
        // same id.
        for (const VaultConnectionPtr &connection : std::as_const(m_connections))
            connection->dispose();
        m_connections.clear();
        for (ConnectionRecord &record : records)
            m_connections.append(makeConnection(std::move(record), m_options));
    }
    notify();
}

// Asks the service, not the local list, and returns several ids when records share name and
// address.
QCoro::Task<QStringList> VaultConnectionManager::serviceMatching(QString name, QString url) const
{
    const QString token = requireToken();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    QStringList ids;
    for (const Json &record : co_await client->getConnections(token, QString::fromLatin1(kServiceType))) {
        if (halvo_base::readString(record, "name") == name && halvo_base::readString(record, "url") == url)
            ids.append(halvo_base::readString(record, "id"));
    }
    co_return ids;
}

QCoro::Task<VaultConnectionPtr> VaultConnectionManager::add(QString name, QString url)
{
    QPointer<VaultConnectionManager> self(this);
    const QString token = requireToken();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    const VaultConnectionOptions options = m_options;
    const Json record = co_await client->createConnection(token, name, QString::fromLatin1(kServiceType), url);
    VaultConnectionPtr connection = makeConnection(readConnectionRecord(record), options);
    // The service has created the record by now, so the caller gets the connection even if the
    // manager is gone or disposed; it is then in no list.
    if (self && !m_disposed) {
        m_connections.append(connection);
        notify();
    }
    co_return connection;
}

QCoro::Task<void> VaultConnectionManager::edit(QString id, QString name, QString url)
{
    QPointer<VaultConnectionManager> self(this);
    const QString token = requireToken();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    Json changes = Json::object();
    changes["name"] = name.toStdString();
    changes["url"] = url.toStdString();
    co_await client->updateConnection(token, id, changes);
    if (!self || m_disposed)
        co_return;
    // The connection is rebuilt, not altered, because its client was made for the old address. A
    // change of name alone therefore locks the vault too. Place and id stay the same, so the
    // active id still fits.
    for (VaultConnectionPtr &connection : m_connections) {
        if (connection->id() != id)
            continue;
        const std::optional<QString> savedEmail = connection->savedEmail();
        connection->dispose();
        connection = std::make_shared<VaultConnection>(id, name, url, savedEmail, m_options);
        notify();
        break;
    }
}

QCoro::Task<void> VaultConnectionManager::remove(QString id)
{
    QPointer<VaultConnectionManager> self(this);
    const QString token = requireToken();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    co_await client->deleteConnection(token, id);
    if (self)
        self->dropLocal(id);
}

// A failed request throws and is not taken for a record that is gone. False means the service
// still lists the id, and nothing changes locally.
QCoro::Task<bool> VaultConnectionManager::removeIfGone(QString id)
{
    QPointer<VaultConnectionManager> self(this);
    const QString token = requireToken();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    for (const Json &record : co_await client->getConnections(token, QString::fromLatin1(kServiceType))) {
        if (halvo_base::readString(record, "id") == id)
            co_return false;
    }
    if (self)
        self->dropLocal(id);
    co_return true;
}

void VaultConnectionManager::dropLocal(const QString &id)
{
    if (m_disposed)
        return;
    // A copy of the pointer, not a reference into the list, so the connection outlives its removal
    // below. An unknown id ends here without a notification.
    const VaultConnectionPtr connection = getById(id);
    if (!connection)
        return;
    connection->dispose();
    m_connections.removeIf([&](const VaultConnectionPtr &each) { return each->id() == id; });
    if (m_activeId == id)
        m_activeId.reset();
    notify();
}

QCoro::Task<void> VaultConnectionManager::updateSavedEmail(QString id, std::optional<QString> email)
{
    const VaultConnectionPtr connection = getById(id);
    if (!connection)
        co_return;
    connection->setSavedEmail(email);
    notify();
    const std::optional<QString> token = m_tokenGetter ? m_tokenGetter() : std::nullopt;
    if (!token || token->isEmpty())
        co_return;
    // Without an e-mail an empty object is sent as "config". After the wait no member is used, so
    // the manager may be gone by then.
    Json config = Json::object();
    if (email)
        config["savedEmail"] = email->toStdString();
    std::shared_ptr<halvo_auth::AuthApiClient> client = m_authClient;
    try {
        Json changes = Json::object();
        changes["config"] = config;
        co_await client->updateConnection(*token, id, changes);
    } catch (const std::exception &) {
        // The local value stands; the service keeps its old one.
    }
}

// The id is not checked against the list, so it can be set before the reload that brings its
// connection.
void VaultConnectionManager::setActive(std::optional<QString> id)
{
    m_activeId = std::move(id);
    notify();
}

// Cancelling first keeps a late answer from filling the list again. The disposed connections stay
// in the list, and getById() still finds them, locked.
void VaultConnectionManager::dispose()
{
    m_reloads.cancel();
    for (const VaultConnectionPtr &connection : std::as_const(m_connections))
        connection->dispose();
    m_disposed = true;
}

} // namespace halvo_pwd_manager
