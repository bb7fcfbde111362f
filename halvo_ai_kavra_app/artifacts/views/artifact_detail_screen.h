#pragma once

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QStackedWidget;

namespace halvo_pluggable_ui {
class CurrentContextNotifier;
}
namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {
class ThreadNotifier;
}

namespace halvo_ai_kavra_app::artifacts {

using ArtifactSlugMap = QHash<QString, ArtifactRef>;

// What the screens of the artifact tree need.
struct ArtifactScreenServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    QString machine = QStringLiteral("talvik");
    QPointer<halvo_pluggable_ui::CurrentContextNotifier> context;
    // Requirement edits go to the coordinator agent through it; without
    // one they cannot be sent.
    std::shared_ptr<ThreadNotifier> threads;
    std::shared_ptr<platform::Clipboard> clipboard;
};

// What a screen of the tree does when it closes: removes the artifact keys
// and "view" from the context; the terminal keys stay.
void removeArtifactNodeContext(halvo_pluggable_ui::CurrentContextNotifier *context);

// The text sent to the coordinator agent when a requirement was edited.
QString requirementEditText(const QString &artifactSlug, const Requirement &before, const QString &priority,
                            const QString &status, const QString &statement);

// One artifact of the tree: a header card, its requirements, iterations and
// sub-artifacts in collapsible sections. Requirement edits go as a text to
// the coordinator agent; requirements and sub-artifacts are added through
// their forms. While shown, the artifact is published in the current context.
class ArtifactDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Section { requirements, iterations, subArtifacts };

    // `artifact` and `bySlug` belong to the root screen's last load; the
    // screen may refill the artifact's children list.
    ArtifactDetailScreen(ArtifactScreenServices services, ArtifactRef artifact,
                         std::shared_ptr<ArtifactSlugMap> bySlug, QWidget *parent = nullptr);
    ~ArtifactDetailScreen() override;

    // Only the latest started load sets the detail.
    QCoro::Task<void> load();
    // Reloads the index and refills this artifact's children list.
    QCoro::Task<void> reloadTreeChildren();
    // The hierarchy guard, then the sub-artifact form.
    QCoro::Task<void> addSubArtifact();
    void addRequirement();
    // Opens the editor sheet of one requirement, which stays while its edit
    // is sent and shows a failure with what was typed.
    void editRequirement(const Requirement &requirement);
    // Sends an edit to the coordinator; throws what failed.
    QCoro::Task<void> submitRequirementEdit(Requirement before, QString priority, QString status, QString statement);

    const ArtifactRef &artifact() const { return m_artifact; }
    const std::optional<Artifact> &detail() const { return m_detail; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool expanded(Section section) const;
    void toggle(Section section);

signals:
    void loaded();
    // A child's detail, or a form, was pushed.
    void pageOpened(QWidget *page);
    // A requirement edit was handed to the pipeline (or failed).
    void editFinished(bool submitted);

private:
    void showBody();
    QWidget *buildBody(QWidget *parent);
    void patchContext();
    void openChild(const ArtifactRef &child);
    const Artifact &shown() const;

    ArtifactScreenServices m_services;
    ArtifactRef m_artifact;
    std::shared_ptr<ArtifactSlugMap> m_bySlug;
    std::optional<Artifact> m_detail;
    bool m_loading = true;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;
    bool m_requirementsExpanded = true;
    bool m_iterationsExpanded = false;
    bool m_subArtifactsExpanded = true;
    bool m_patched = false;
    QStackedWidget *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
