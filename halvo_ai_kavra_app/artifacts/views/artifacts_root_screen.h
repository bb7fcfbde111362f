#pragma once

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {
class CurrentContextNotifier;
}

namespace halvo_ai_kavra_app::artifacts {

// The top of the artifact tree: one card per top-level artifact of the
// index. While shown, the chat is pointed at the coordinator's main pane.
class ArtifactsRootScreen final : public QWidget
{
    Q_OBJECT
public:
    ArtifactsRootScreen(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
                        QPointer<halvo_pluggable_ui::CurrentContextNotifier> context, QWidget *parent = nullptr);
    ~ArtifactsRootScreen() override;

    QCoro::Task<void> load();
    bool loading() const { return m_loading; }
    const std::optional<QList<ArtifactRef>> &roots() const { return m_roots; }
    const std::optional<QString> &error() const { return m_error; }
    const std::shared_ptr<QHash<QString, ArtifactRef>> &slugMap() const { return m_bySlug; }

signals:
    void loaded();
    // A card was tapped; the detail screen comes with a later change.
    void artifactOpened(ArtifactRef artifact);

private:
    void showBody();
    void patchContext();

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    QPointer<halvo_pluggable_ui::CurrentContextNotifier> m_context;
    std::optional<QList<ArtifactRef>> m_roots;
    std::shared_ptr<QHash<QString, ArtifactRef>> m_bySlug = std::make_shared<QHash<QString, ArtifactRef>>();
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_patched = false;
    QToolButton *m_reload = nullptr;
    QWidget *m_reloadSpinner = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
