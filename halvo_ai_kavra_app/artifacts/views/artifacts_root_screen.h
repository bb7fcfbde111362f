#pragma once

#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"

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
    explicit ArtifactsRootScreen(ArtifactScreenServices services, QWidget *parent = nullptr);
    ~ArtifactsRootScreen() override;

    QCoro::Task<void> load();
    bool loading() const { return m_loading; }
    const std::optional<QList<ArtifactRef>> &roots() const { return m_roots; }
    const std::optional<QString> &error() const { return m_error; }
    const std::shared_ptr<ArtifactSlugMap> &slugMap() const { return m_bySlug; }

signals:
    void loaded();
    // A card was tapped and its detail pushed.
    void artifactOpened(ArtifactDetailScreen *detail);

private:
    void showBody();
    void patchContext();

    void openDetail(const ArtifactRef &artifact);

    ArtifactScreenServices m_services;
    std::optional<QList<ArtifactRef>> m_roots;
    std::shared_ptr<ArtifactSlugMap> m_bySlug = std::make_shared<ArtifactSlugMap>();
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_patched = false;
    QToolButton *m_reload = nullptr;
    QWidget *m_reloadSpinner = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
