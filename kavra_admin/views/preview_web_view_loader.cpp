#include "kavra_admin/views/preview_web_view_loader.h"

#include "platform/linux/module_loader.h"

#include <QLoggingCategory>

#include <unistd.h>

namespace kavra_admin {
namespace {

Q_LOGGING_CATEGORY(lcWebView, "halvo.preview.webview")

using CreateFunction = QWidget *(*)(const QString &hostname, QWidget *parent);

} // namespace

bool previewWebViewsAvailable()
{
    // Chromium ends the process when its sandbox would run as root; the
    // sandbox is only ever switched off by whoever starts the process.
    if (geteuid() != 0)
        return true;
    return !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
           || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox"_qs);
}

PreviewWebViewFactory loadablePreviewWebViewFactory(const QString &moduleName)
{
    // Loaded once, on the first web page; a failure is reported once.
    struct Module
    {
        bool tried = false;
        CreateFunction create = nullptr;
    };
    auto module = std::make_shared<Module>();
    return [module, moduleName](const QString &hostname, QWidget *parent) -> QWidget * {
        if (!previewWebViewsAvailable())
            return nullptr;
        if (!module->tried) {
            module->tried = true;
            QString error;
            module->create = reinterpret_cast<CreateFunction>(
                platform::resolveModuleSymbol(moduleName, "halvo_create_preview_web_view", &error));
            if (!module->create)
                qCWarning(lcWebView) << "web previews are not available:" << error;
        }
        return module->create ? module->create(hostname, parent) : nullptr;
    };
}

} // namespace kavra_admin
