#pragma once

#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace halvo_auth {
class AuthApiClient;
}

namespace halvo_pwd_manager {

// What the installation allows of the vault servers the user's connections
// name (the authentication service supplies their addresses).
struct VaultConnectionOptions
{
    // Plain http to another computer than this one (the installation's
    // allow_insecure_http); else such a vault refuses every request.
    bool allowInsecureHttp = false;
    // What the server's salt and iteration count must meet.
    KeyDerivationFloor floor;
};

// One vault server of the user: its record on the authentication service
// and the three objects that serve it, made once, in this order, when the
// connection is made.
class VaultConnection
{
public:
    VaultConnection(QString id, QString name, QString url, std::optional<QString> savedEmail,
                    const VaultConnectionOptions &options = {});
    ~VaultConnection();
    VaultConnection(const VaultConnection &) = delete;
    VaultConnection &operator=(const VaultConnection &) = delete;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }
    const std::optional<QString> &savedEmail() const { return m_savedEmail; }
    void setSavedEmail(std::optional<QString> email) { m_savedEmail = std::move(email); }

    const std::shared_ptr<PwdApiClient> &apiClient() const { return m_apiClient; }
    PwdAuthController &authController() const { return *m_authController; }
    VaultController &vaultController() const { return *m_vaultController; }

    // {"id", "name", "url"} and "savedEmail" when set.
    halvo_base::Json toJson() const;

    // Locks and disposes the sign-in controller (its keys are zeroed, its
    // token forgotten).
    void dispose();

private:
    QString m_id;
    QString m_name;
    QString m_url;
    std::optional<QString> m_savedEmail;
    std::shared_ptr<PwdApiClient> m_apiClient;
    std::unique_ptr<PwdAuthController> m_authController;
    std::unique_ptr<VaultController> m_vaultController;
};

using VaultConnectionPtr = std::shared_ptr<VaultConnection>;

// `add`, `edit` or `remove` without a sign-in token.
class VaultConnectionStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The user's vault servers, kept as service connections of the type
// "vault_server" on the authentication service: loads, adds, edits and
// removes them there and keeps the local list in step. Every change of the
// list, of the active id or of a remembered e-mail emits `changed`.
class VaultConnectionManager : public QObject
{
    Q_OBJECT
public:
    static constexpr char kServiceType[] = "vault_server";
    static constexpr char kNoTokenMessage[] = "No halvo_auth session token — log in first.";

    using TokenGetter = std::function<std::optional<QString>()>;

    // Starts a reload at once, without waiting for it.
    VaultConnectionManager(std::shared_ptr<halvo_auth::AuthApiClient> authClient, TokenGetter tokenGetter,
                           QObject *parent = nullptr);
    VaultConnectionManager(std::shared_ptr<halvo_auth::AuthApiClient> authClient, TokenGetter tokenGetter,
                           VaultConnectionOptions options, QObject *parent = nullptr);
    ~VaultConnectionManager() override;

    const QList<VaultConnectionPtr> &connections() const { return m_connections; }
    const std::optional<QString> &activeId() const { return m_activeId; }
    VaultConnectionPtr activeConnection() const;
    VaultConnectionPtr getById(const QString &id) const;

    // Replaces the list with the service's; every vault ends locked. Without
    // a token, or when the service fails or answers a malformed record, the
    // list stays as it is. Never throws.
    QCoro::Task<void> reload();
    // These fail (VaultConnectionStateError without a token, the
    // authentication client's errors otherwise) before the list changes.
    QCoro::Task<VaultConnectionPtr> add(QString name, QString url);
    // The ids of the service's connections of `name` and `url` (read
    // without changing the list; an add that may have stored one is looked
    // for so). Fails as `add` does.
    QCoro::Task<QStringList> serviceMatching(QString name, QString url) const;
    QCoro::Task<void> edit(QString id, QString name, QString url);
    QCoro::Task<void> remove(QString id);
    // Whether the service holds no connection `id` (a delete whose answer
    // did not come, or answered "not there", is looked up so); one gone
    // there leaves the local list too.
    QCoro::Task<bool> removeIfGone(QString id);
    // Changes the local value at once and then, signed in, the service's;
    // a service failure is ignored. Never throws.
    QCoro::Task<void> updateSavedEmail(QString id, std::optional<QString> email);
    void setActive(std::optional<QString> id);

    // Locks and disposes every connection; nothing is announced afterwards.
    void dispose();

signals:
    void changed();

private:
    // Drops the connection `id` from the local list (gone at the service).
    void dropLocal(const QString &id);
    QString requireToken() const;
    void notify();

    std::shared_ptr<halvo_auth::AuthApiClient> m_authClient;
    TokenGetter m_tokenGetter;
    VaultConnectionOptions m_options;
    QList<VaultConnectionPtr> m_connections;
    std::optional<QString> m_activeId;
    // The reload started last wins; the manager's end drops every answer.
    halvo_pluggable_ui::LatestLoad m_reloads;
    bool m_disposed = false;
};

} // namespace halvo_pwd_manager
