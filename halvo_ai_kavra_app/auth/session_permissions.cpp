/*
 * Registers the client's permission keys with the authentication service and works out which
 * permissions a user holds. Registration sends one POST per key through a shared network manager
 * that is deleted after the last answer. Loading awaits the user's grants and then filters them
 * down to active ones that name the user.
 */
#include "halvo_ai_kavra_app/auth/session_permissions.h"

#include "halvo_auth/services/auth_api_client.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace halvo_ai_kavra_app {

const QStringList &clientPermissionKeys()
{
    static const QStringList keys{u"admin.logs"_qs,    u"admin.feedback"_qs, u"admin.kavra"_qs,
                                  u"admin.gateway"_qs, u"admin.vault"_qs,    u"admin.chat_test"_qs,
                                  u"admin.attention"_qs};
    return keys;
}

void registerClientPermissions(const QString &authBaseUrl, const QString &token)
{
    const QUrl url = halvo_base::buildUrl(authBaseUrl, u"/permissions/register"_qs);
    // QUrl also calls a relative address such as a bare path valid, hence the separate check for a
    // host.
    if (authBaseUrl.trimmed().isEmpty() || token.isEmpty() || !url.isValid() || url.host().isEmpty())
        return;
    // The manager lives until the last answer is in, or the application ends.
    auto *nam = platform::newNetworkAccess();
    // Shared by the reply handlers: it falls from 7 to 0, and the handler that reaches 0 schedules
    // the manager's deletion. `finished` is emitted for failed requests too, so they count as
    // well.
    auto pending = std::make_shared<int>(int(clientPermissionKeys().size()));
    for (const QString &key : clientPermissionKeys()) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        halvo_base::Json body = halvo_base::Json::object();
        body["key"] = halvo_base::toStdString(key);
        body["tier"] = "confidential";
        body["description"] = halvo_base::toStdString(u"Halvo AI Kavra App: "_qs + key);
        body["service"] = "halvo_ai_kavra_app";
        QNetworkReply *reply = platform::startHttpReply(*nam, request, "POST", halvo_base::dumpJson(body));
        QObject::connect(reply, &QNetworkReply::finished, nam, [reply, nam, pending] {
            reply->deleteLater();
            if (--*pending == 0)
                nam->deleteLater();
        });
    }
}

QSet<QString> grantedPermissionKeys(const QList<halvo_auth::GrantInfo> &grants, const halvo_auth::AuthUser &user)
{
    QSet<QString> keys;
    for (const auto &grant : grants) {
        // Ids must match exactly, e-mails in any letter case. Without the emptiness check, a user
        // without an e-mail would match a grant with an empty value.
        const bool namesUser = grant.grantValue == user.id
            || (!user.email.isEmpty() && grant.grantValue.compare(user.email, Qt::CaseInsensitive) == 0);
        if (namesUser && grant.isActive())
            keys.insert(grant.permissionKey);
    }
    return keys;
}

QCoro::Task<QSet<QString>> loadGrantedPermissions(const halvo_auth::AuthApiClient &client, QString token,
                                                  halvo_auth::AuthUser user)
{
    // `user` is a by-value parameter, so the coroutine frame still holds it after the await.
    const auto grants = co_await client.listGrants(token, {}, user.id);
    co_return grantedPermissionKeys(grants, user);
}

} // namespace halvo_ai_kavra_app
