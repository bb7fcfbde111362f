#pragma once

#include "platform/interfaces/key_store.h"

#include <memory>

namespace platform {

// The key store of the key-store module, loaded when first used: the
// desktop's key store library and what it brings along stay out of the
// window's start. Without the module every call reports Unavailable.
std::shared_ptr<KeyStore> lazyKeyStore(const QString &moduleFile, const QString &service);

} // namespace platform
