#pragma once

#include "platform/interfaces/biometrics.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/key_store.h"
#include "platform/interfaces/platform_services.h"
#include "platform/interfaces/preferences.h"
#include "platform/interfaces/url_opener.h"

#include <QHash>
#include <QList>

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
        if (!mayOpen(url))
            return false;
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

// Biometrics that answer as a test scripts them. `outcome` decides each
// check; every reason asked with is recorded.
class FakeBiometrics final : public Biometrics
{
public:
    enum class Outcome { Confirm, Refuse, Fail };

    QCoro::Task<bool> authenticate(const QString &reason) override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;

    bool supported = true;
    bool hardware = true;
    // Every query fails with an exception.
    bool queriesFail = false;
    Outcome outcome = Outcome::Confirm;
    QStringList reasons;
};

struct FakePlatform
{
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeKeyStore> keyStore = std::make_shared<FakeKeyStore>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeBiometrics> biometrics = std::make_shared<FakeBiometrics>();

    PlatformServices services() const;
};

} // namespace platform
