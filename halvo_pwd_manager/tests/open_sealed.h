#pragma once

#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/crypto/session_key_box.h"

#include <QString>

#include <stdexcept>

namespace halvo_pwd_manager {

// Opens a sealed value as the grantee does, from the layout alone.
inline QString openSealed(const QString &sealed, const SecureBytes &granteeScalar)
{
    const QByteArray bytes = fromBase64UrlPadded(sealed);
    if (bytes.size() < 62 || bytes.at(0) != 0x01)
        throw std::runtime_error("not a sealed value");
    const SecureBytes secret = SessionKeyBox::sharedSecret(granteeScalar, bytes.mid(1, 33));
    const SecureBytes key = SessionKeyBox::contentKey(secret);
    return QString::fromUtf8(CryptoService::gcmOpen(key, bytes.mid(34, 12), bytes.mid(46)));
}

} // namespace halvo_pwd_manager
