#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <memory>

namespace log_admin {

class LogApiClient;

// How the user's log servers treat their addresses.
struct LogConnectionOptions
{
    // The installation's rule (allow_insecure_http): the key goes to plain
    // http beyond this computer only when it allows it.
    bool allowInsecureHttp = false;
};

// One central log server of the user: a connection of type "log_server" on
// the authentication service. Its query client is made at first use and
// kept until the URL or key changes. The address comes from the
// authentication service, not from the installation: the installation's
// rule for plain http holds for it all the same, and a client for an address
// the key may not go to refuses every query with the reason.
class LogConnection
{
public:
    LogConnection(QString id, QString name, QString url, QString apiKey, LogConnectionOptions options = {});

    // From a connection row: "id", "name", "url" texts (else
    // LogFormatException), "config" an object, a text holding one, or
    // anything else for none; the key under "config"."api_key".
    static std::shared_ptr<LogConnection> fromConnectionRow(const halvo_base::Json &row,
                                                            LogConnectionOptions options = {});

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }
    const QString &apiKey() const { return m_apiKey; }

    // The same client until the cache is dropped.
    std::shared_ptr<LogApiClient> apiClient() const;

    void setName(QString name) { m_name = std::move(name); }
    // Sets both and drops the cached client.
    void updateCredentials(QString url, QString apiKey);
    void dropClient() const { m_client.reset(); }

private:
    QString m_id;
    QString m_name;
    QString m_url;
    QString m_apiKey;
    LogConnectionOptions m_options;
    mutable std::shared_ptr<LogApiClient> m_client;
};

} // namespace log_admin
