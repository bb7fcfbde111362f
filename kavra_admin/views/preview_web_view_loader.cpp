#include "kavra_admin/views/preview_web_view_loader.h"

#include "platform/linux/module_loader.h"

#include <QLoggingCategory>

#include <unistd.h>

namespace kavra_admin {
namespace {

Q_LOGGING_CATEGORY(lcWebView, "halvo.webview")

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

std::function<void *()> lazyWebViewEntry(QString moduleName, const char *symbol, QString feature)
{
    // Loaded once, on first use; a failure is reported once.
    struct Entry
    {
        bool tried = false;
        void *function = nullptr;
    };
    auto entry = std::make_shared<Entry>();
    return [entry, moduleName, symbol, feature]() -> void * {
        if (!previewWebViewsAvailable())
            return nullptr;
        if (!entry->tried) {
            entry->tried = true;
            QString error;
            entry->function = platform::resolveModuleSymbol(moduleName, symbol, &error);
            if (!entry->function)
                qCWarning(lcWebView).noquote() << feature << "not available:" << error;
        }
        return entry->function;
    };
}

PreviewWebViewFactory loadablePreviewWebViewFactory(const QString &moduleName)
{
    const auto entry = lazyWebViewEntry(moduleName, "halvo_create_preview_web_view", QStringLiteral("web previews"));
    return [entry](const QString &hostname, QWidget *parent) -> QWidget * {
        const auto create = reinterpret_cast<CreateFunction>(entry());
        return create ? create(hostname, parent) : nullptr;
    };
}

} // namespace kavra_admin
