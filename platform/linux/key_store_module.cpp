// The entry of the key-store module (see module_loader.h): the desktop's key
// store with the library only it needs.
#include "platform/linux/keychain_key_store.h"

extern "C" {

Q_DECL_EXPORT std::shared_ptr<platform::KeyStore> halvo_keystore_make(const QString &service)
{
    return std::make_shared<platform::KeychainKeyStore>(service);
}

} // extern "C"
