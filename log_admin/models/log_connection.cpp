#include "log_admin/models/log_connection.h"

#include "halvo_base/net/service_address.h"
#include "log_admin/services/log_api_client.h"
#include "log_admin/services/log_api_exception.h"

namespace log_admin {

using halvo_base::Json;

namespace {

QString connectionRowText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        throw LogFormatException(u"a log server connection has no text \"%1\""_qs.arg(QString::fromLatin1(key)));
    return halvo_base::toQString(it->get_ref<const std::string &>());
}

Json connectionConfig(const Json &row)
{
    const auto it = row.find("config");
    if (it == row.end())
        return Json::object();
    if (it->is_object())
        return *it;
    if (it->is_string() && !it->get_ref<const std::string &>().empty()) {
        std::optional<Json> decoded = halvo_base::parseJson(std::string_view(it->get_ref<const std::string &>()));
        if (!decoded || !decoded->is_object())
            throw LogFormatException(u"the \"config\" of a log server connection is no JSON object"_qs);
        return std::move(*decoded);
    }
    return Json::object();
}

} // namespace

LogConnection::LogConnection(QString id, QString name, QString url, QString apiKey, LogConnectionOptions options)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_url(std::move(url))
    , m_apiKey(std::move(apiKey))
    , m_options(options)
{
}

std::shared_ptr<LogConnection> LogConnection::fromConnectionRow(const Json &row, LogConnectionOptions options)
{
    if (!row.is_object())
        throw LogFormatException(u"a log server connection is no JSON object"_qs);
    const QString id = connectionRowText(row, "id");
    const QString name = connectionRowText(row, "name");
    const QString url = connectionRowText(row, "url");
    const Json config = connectionConfig(row);
    QString apiKey;
    const auto key = config.find("api_key");
    if (key != config.end() && !key->is_null()) {
        if (!key->is_string())
            throw LogFormatException(u"the \"api_key\" of a log server connection is no text"_qs);
        apiKey = halvo_base::toQString(key->get_ref<const std::string &>());
    }
    return std::make_shared<LogConnection>(id, name, url, apiKey, options);
}

std::shared_ptr<LogApiClient> LogConnection::apiClient() const
{
    if (!m_client) {
        m_client = std::make_shared<LogApiClient>(m_url, m_apiKey);
        if (std::optional<QString> refusal =
                halvo_base::credentialAddressRefusal(m_url, m_options.allowInsecureHttp, u"the log key"_qs))
            m_client->refuseRequests(u"Log server: "_qs + *refusal);
    }
    return m_client;
}

void LogConnection::updateCredentials(QString url, QString apiKey)
{
    m_url = std::move(url);
    m_apiKey = std::move(apiKey);
    m_client.reset();
}

} // namespace log_admin
