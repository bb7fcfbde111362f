#pragma once

#include "kavra_admin/views/preview_services.h"

#include <functional>

namespace kavra_admin {

// The web views of HTML previews come from a module of their own that is
// loaded when the first one is needed: the web engine is a large library
// that the window's start does not wait for. The module lies beside the
// application library; `moduleName` is its file name there. Where the module
// cannot be loaded, or web views cannot start in this process (as root with
// the engine's sandbox on), the factory makes none and the preview names its
// address instead.
PreviewWebViewFactory loadablePreviewWebViewFactory(const QString &moduleName);

// Whether web views can start in this process: not as root unless the
// sandbox was switched off from outside.
bool previewWebViewsAvailable();

// The entry point `symbol` of the web view module `moduleName`, looked up on
// the first call and kept; null where web views cannot start or the module
// does not load (said once in the log, naming `feature`).
std::function<void *()> lazyWebViewEntry(QString moduleName, const char *symbol, QString feature);

} // namespace kavra_admin
