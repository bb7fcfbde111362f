#pragma once

#include "halvo_auth/models/auth_user.h"
#include "halvo_auth/models/grant_info.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace halvo_auth {
class AuthApiClient;
}

namespace halvo_ai_kavra_app {

// The administration permissions the client registers after every sign-in,
// in this order.
const QStringList &clientPermissionKeys();

// Posts one registration per client permission to "<base>/permissions/register",
// all at once, and waits for none: answers are not examined and failures
// leave no trace. Nothing is sent without a base address or token.
void registerClientPermissions(const QString &authBaseUrl, const QString &token);

// The permission keys of the grants that name this user (by id or e-mail)
// and are active now.
QSet<QString> grantedPermissionKeys(const QList<halvo_auth::GrantInfo> &grants, const halvo_auth::AuthUser &user);

// Reads the user's grants from the service. Fails as the client does.
QCoro::Task<QSet<QString>> loadGrantedPermissions(const halvo_auth::AuthApiClient &client, QString token,
                                                  halvo_auth::AuthUser user);

} // namespace halvo_ai_kavra_app
