#pragma once

#include "halvo_ai_kavra_app/studio/views/studio_style.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace halvo_pluggable_ui {
class RootNavigator;
}

namespace halvo_ai_kavra_app {
class SettingsNotifier;
}

namespace halvo_ai_kavra_app::studio {

// Makes the studio's fleet client from the main API address and the
// operator key.
using StudioClientFactory =
    std::function<std::shared_ptr<const kavra_admin::KavraApiClient>(const QString &baseUrl, const QString &key)>;

// What the studio's screens are made from: the services without the client,
// the settings whose operator key the client is made with, and the main API
// address.
struct StudioEnvironment
{
    StudioServices services;
    QPointer<SettingsNotifier> settings;
    QString fleetApiUrl;
    StudioClientFactory makeClient;

    // The services with a new client for the current key; none without a key.
    std::optional<StudioServices> servicesForCurrentKey() const;
};

// "Set the API key in Settings first." under a warning icon.
QWidget *studioNoApiKey(QWidget *parent);

// The studio's own stack of pages inside the shell's content area, so the
// chat panel stays beside them; its first page is `root`.
halvo_pluggable_ui::RootNavigator *makeStudioNavigator(QWidget *root, QWidget *parent);

// The way into the studio: without an operator key only the placeholder;
// with one the tenant picker, made with a new client for the key, on the
// studio's own page stack. A change of the key rebuilds the picker; pages
// already opened keep their client.
class StrategyStudioScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit StrategyStudioScreen(StudioEnvironment environment, QWidget *parent = nullptr);

    halvo_pluggable_ui::RootNavigator *navigator() const { return m_navigator; }
    // The picker's client, null without a key.
    std::shared_ptr<const kavra_admin::KavraApiClient> client() const { return m_client; }

private:
    void rebuild();

    StudioEnvironment m_environment;
    QString m_key;
    bool m_built = false;
    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    halvo_pluggable_ui::RootNavigator *m_navigator = nullptr;
};

// The page of the route "/strategy-studio/<type>/<tenant>/<slug>" (the
// recently-visited strip): the entity's detail with the tenant table's
// colour and the title recorded with the visit, on a page stack of its own.
class StudioEntityRoutePage final : public QWidget
{
    Q_OBJECT
public:
    StudioEntityRoutePage(StudioEnvironment environment, QString type, QString tenant, QString slug,
                          QWidget *parent = nullptr);

    halvo_pluggable_ui::RootNavigator *navigator() const { return m_navigator; }

signals:
    void detailShown(QWidget *detail);

private:
    QCoro::Task<void> open();

    StudioEnvironment m_environment;
    QString m_type;
    QString m_tenant;
    QString m_slug;
    halvo_pluggable_ui::RootNavigator *m_navigator = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
