#pragma once

#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/file_dialogs.h"
#include "platform/interfaces/key_store.h"
#include "platform/interfaces/platform_services.h"
#include "platform/interfaces/preferences.h"
#include "platform/interfaces/url_opener.h"

#include <QHash>
#include <QList>

#include <chrono>

namespace platform {

class FakePreferences final : public Preferences
{
public:
    QVariant value(const QString &key, const QVariant &fallback = {}) const override
    {
        return m_values.value(key, fallback);
    }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }

private:
    QHash<QString, QVariant> m_values;
};

// An in-memory key store. `available = false` makes every call report
// Unavailable, as on a desktop without a Secret Service.
class FakeKeyStore final : public KeyStore
{
public:
    QCoro::Task<KeyStoreRead> read(const QString &key) override;
    QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) override;
    QCoro::Task<KeyStoreStatus> remove(const QString &key) override;

    bool available = true;
    QHash<QString, QString> entries;
};

class FakeClipboard final : public Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};

class FakeUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

// Answers every dialog with the next scripted result (cancelled when none is
// left) and records the requests.
class FakeFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<OpenFileResult> openFiles(QWidget *parent, OpenFileRequest request) override;

    QList<OpenFileResult> results;
    QList<OpenFileRequest> requests;
    // How long the dialog stays open; zero answers at once.
    std::chrono::milliseconds openFor{0};
};

struct FakePlatform
{
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeKeyStore> keyStore = std::make_shared<FakeKeyStore>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeFileDialogs> fileDialogs = std::make_shared<FakeFileDialogs>();

    PlatformServices services() const;
};

} // namespace platform
