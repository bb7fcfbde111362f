#include "platform/openssl_lifetime.h"

#include <openssl/crypto.h>

namespace platform {

void keepOpenSslUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace platform
