#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"
#include "log_admin/models/log_connection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_auth {
class AuthApiClient;
}

namespace log_admin {

// The user's central log servers, kept on the authentication service as
// connections of type "log_server", and the one server that is active
// (memory only, none after a start). The screens read it and listen to
// changed(): once for a reload without a token, else at a reload's start and
// end; after an add, after an edit or remove that found the connection, and
// on every setActive.
class LogConnectionManager final : public QObject
{
    Q_OBJECT
public:
    using TokenGetter = std::function<QString()>;
    static constexpr const char *kServiceType = "log_server";

    // Starts the first reload at once.
    LogConnectionManager(std::shared_ptr<const halvo_auth::AuthApiClient> auth, TokenGetter token,
                         QObject *parent = nullptr);
    LogConnectionManager(std::shared_ptr<const halvo_auth::AuthApiClient> auth, TokenGetter token,
                         LogConnectionOptions options, QObject *parent = nullptr);
    ~LogConnectionManager() override;

    // A copy, in the service's order with new ones appended.
    QList<std::shared_ptr<const LogConnection>> connections() const;
    std::shared_ptr<const LogConnection> activeConnection() const;
    std::shared_ptr<const LogConnection> getById(const QString &id) const;
    const std::optional<QString> &activeId() const { return m_activeId; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // Stores the id as it is (nothing deactivates).
    void setActive(std::optional<QString> id);

    // Never throws: a failure becomes `error`; a failed request keeps the
    // list, an unreadable row leaves the rows read before it.
    QCoro::Task<void> reload();
    // These pass every failure on (LogStateError without a session, the
    // authentication service's own, transport and format errors); nothing
    // changes locally when the service call fails.
    QCoro::Task<std::shared_ptr<const LogConnection>> add(QString name, QString url, QString apiKey);
    // The ids of the service's servers of `name` and `url` (read without
    // changing the list; an add that may have stored one is looked for so).
    QCoro::Task<QStringList> serviceMatching(QString name, QString url) const;
    QCoro::Task<void> edit(QString id, QString name, QString url, QString apiKey);
    QCoro::Task<void> remove(QString id);
    // Whether the service holds no connection `id` (a delete whose answer
    // did not come, or answered "not there", is looked up so); one gone
    // there leaves the local list too.
    QCoro::Task<bool> removeIfGone(QString id);

    // Drops every cached client.
    void dispose();

    // "No halvo_auth session token — log in first."
    static QString missingTokenMessage();

signals:
    void changed();

private:
    // Drops the connection `id` from the local list (gone at the service).
    void dropLocal(const QString &id);
    QString requireToken() const;
    void dropClients();

    std::shared_ptr<const halvo_auth::AuthApiClient> m_auth;
    TokenGetter m_token;
    LogConnectionOptions m_options;
    QList<std::shared_ptr<LogConnection>> m_connections;
    std::optional<QString> m_activeId;
    bool m_loading = false;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;
};

} // namespace log_admin
