#pragma once

#include "halvo_pwd_manager/crypto/crypto_service.h"

#include <QString>

#include <variant>

namespace halvo_pwd_manager {

// No keys in memory; the vault is closed.
struct PwdAuthLocked
{
};

// An operation is under way; the message is shown as progress.
struct PwdAuthLoading
{
    QString message;
};

// The password was accepted; the second factor is still required.
struct PwdAuthMfaPending
{
    DerivedKeysPtr keys;
    QString email;
};

// The vault is open; `keys->encryptionKey()` reads and writes it. Other code
// may read the keys while this state lasts but never keeps them.
struct PwdAuthUnlocked
{
    DerivedKeysPtr keys;
    QString email;
};

// The last sign-in or registration failed.
struct PwdAuthError
{
    QString message;
};

using PwdAuthState = std::variant<PwdAuthLocked, PwdAuthLoading, PwdAuthMfaPending, PwdAuthUnlocked, PwdAuthError>;

} // namespace halvo_pwd_manager
