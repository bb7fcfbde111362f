#include "platform/linux/linux_platform.h"

#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/url_opener.h"
#include "platform/linux/keychain_key_store.h"
#include "platform/linux/qt_file_dialogs.h"
#include "platform/linux/settings_preferences.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace platform {
namespace {

class SystemClipboard final : public Clipboard
{
public:
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

PlatformServices linuxPlatformServices(const QString &keyStoreService)
{
    PlatformServices services;
    services.preferences = std::make_shared<SettingsPreferences>();
    services.keyStore = std::make_shared<KeychainKeyStore>(keyStoreService);
    services.clipboard = std::make_shared<SystemClipboard>();
    services.urlOpener = std::make_shared<DesktopUrlOpener>();
    services.fileDialogs = std::make_shared<QtFileDialogs>();
    return services;
}

} // namespace platform
