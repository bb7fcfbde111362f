#pragma once

#include "platform/interfaces/key_store.h"

namespace platform {

// The key store over the desktop's Secret Service (QtKeychain). There is no
// file fallback: without a Secret Service every call reports Unavailable.
class KeychainKeyStore final : public KeyStore
{
public:
    explicit KeychainKeyStore(QString service);

    QCoro::Task<KeyStoreRead> read(const QString &key) override;
    QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) override;
    QCoro::Task<KeyStoreStatus> remove(const QString &key) override;

private:
    QString m_service;
};

} // namespace platform
