#pragma once

#include <memory>

namespace halvo_base {
class Clock;
}

namespace platform {
class Biometrics;
class Clipboard;
class ClipboardClearService;
class KeyStore;
} // namespace platform

namespace halvo_pwd_manager {

// What the vault screens use of the desktop: the clipboard (plain copies),
// the clearing service for copied passwords, the biometric check and key
// store behind the biometric unlock, and the clock of the entries' age
// marks (the system clock when none).
struct VaultScreenServices
{
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::ClipboardClearService> secretClipboard;
    std::shared_ptr<platform::Biometrics> biometrics;
    std::shared_ptr<platform::KeyStore> keyStore;
    const halvo_base::Clock *clock = nullptr;
};

} // namespace halvo_pwd_manager
