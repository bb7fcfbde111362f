#pragma once

#include <QString>

namespace platform {

// The program keeps parts with large libraries of their own (the web engine,
// multimedia, speech) in modules beside the application library, loaded
// when first needed, so the window's start waits for none of them.
//
// The address of `symbol` in the module file `moduleFile` of the application
// library's folder, loading the module on the first call; null (with
// `error` set) when the module or the symbol is missing.
void *resolveModuleSymbol(const QString &moduleFile, const char *symbol, QString *error = nullptr);

// The module of speech, camera and microphone, and its entries.
inline constexpr char kMediaModule[] = "libhalvo_media.so";
// The module of the desktop's key store.
inline constexpr char kKeyStoreModule[] = "libhalvo_keystore.so";
// The module of the markdown renderer.
inline constexpr char kMarkdownModule[] = "libhalvo_markdown.so";

} // namespace platform
