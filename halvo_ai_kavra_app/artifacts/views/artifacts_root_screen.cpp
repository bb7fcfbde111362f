/*
 * Loads the artifact tree and shows its top-level entries as cards. The constructor, the reload
 * button and the retry button of the error state all go through load(), which updates the roots,
 * the slug map, the error and the loading flag; showBody() then rebuilds the body from that state
 * alone. Clicking a card pushes a detail screen that shares the slug map. Separately, the screen
 * merges its own entries into the current context shortly after construction and takes them out
 * again when destroyed.
 */
#include "halvo_ai_kavra_app/artifacts/views/artifacts_root_screen.h"

#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_base/text/count_text.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// The root screen's terminal pointer and its own view key.
QMap<QString, QString> artifactsRootContext()
{
    // tmux_target repeats the session and window entries joined by a colon: coordination and main
    // give coordination:main. Change them together.
    return {{u"kind"_s, u"tmux_pane"_s},       {u"tmux_machine"_s, u"talvik"_s},
            {u"tmux_session"_s, u"coordination"_s}, {u"tmux_window"_s, u"main"_s},
            {u"tmux_target"_s, u"coordination:main"_s}, {u"view"_s, u"artifacts_tree_root"_s}};
}

// Title, key, status badge and chevron go into the coloured band; description and child count go
// into the column of the card. Parts without data are left out entirely, so a card with no
// description and no children shows its band alone.
QWidget *rootArtifactCard(const Artifact &artifact, int childCount, std::function<void()> onOpen, QWidget *parent)
{
    const auto &scheme = planningScheme();
    const TenantCard made = makeTenantCard(u"rootArtifactCard"_s, u"artifactBand"_s, artifact.title, artifact.tenant,
                                           std::move(onOpen), parent);
    PlanningRow *card = made.card;
    QVBoxLayout *column = made.column;
    QFrame *top = made.band;
    auto *bandRow = new QHBoxLayout(top);
    bandRow->setContentsMargins(14, 10, 10, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = planningText(artifact.title, top, 15, Qt::white, true);
    // Ignoring the title's width hint keeps a long title from forcing the card wider than the
    // list; it takes whatever the stretch gives it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    auto *key = planningText(artifact.tenant + u" · "_s + artifact.slug, top, 11, QColor(255, 255, 255, 179));
    key->setFont(planningMonoFont(11));
    texts->addWidget(key);
    bandRow->addLayout(texts, 1);
    if (artifact.implementationStatus) {
        auto *badge = planningBadge(*artifact.implementationStatus,
                                    QColor::fromRgba(implementationStatusColor(artifact.implementationStatus)), top);
        badge->setObjectName(u"artifactStatusBadge"_s);
        bandRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    bandRow->addWidget(planningIcon(MaterialIcon("chevron_right"), Qt::white, 22, top), 0, Qt::AlignVCenter);

    // A missing description and an empty one are treated alike, so neither leaves a gap under the
    // band.
    if (artifact.description && !artifact.description->isEmpty()) {
        auto *description = planningLines(*artifact.description, 2, card, 13, scheme.onSurfaceVariant);
        description->setContentsMargins(14, 0, 14, 0);
        column->addWidget(description);
    }
    if (childCount > 0) {
        auto *count = planningText(halvo_base::countText(childCount, u"sub-artifact", u"sub-artifacts"), card, 11, scheme.outline);
        count->setObjectName(u"artifactChildCount"_s);
        QFont font = count->font();
        font.setItalic(true);
        count->setFont(font);
        count->setContentsMargins(14, 0, 14, 0);
        column->addWidget(count);
    }
    return card;
}

} // namespace

ArtifactsRootScreen::ArtifactsRootScreen(ArtifactScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"artifactsRootScreen"_s);
    const auto &scheme = planningScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 8, 8);
    row->addWidget(planningText(u"Artifact-Tree (top-level)"_s, header, 16, scheme.onSurface, true), 1);
    m_reloadSpinner = new halvo_pluggable_ui::ProgressRing(16, 2.0, header);
    row->addWidget(m_reloadSpinner);
    m_reload = halvo_pluggable_ui::makeIconButton(u"artifactsReload"_s, MaterialIcon("refresh"), u"Neu laden"_s,
                                                  scheme.onSurface, 22, header);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    row->addWidget(m_reload);
    column->addWidget(header);
    column->addWidget(planningDivider(this));
    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    // Comes after the header and body are built, because showBody() uses the reload button, the
    // spinner and the stack without null checks.
    halvo_log::runDetached(load());
    // After the first frame, while the screen is still there.
    QTimer::singleShot(0, this, [this] { patchContext(); });
}

// m_patched is set only when the entries were really merged. A screen destroyed before its timer
// fired, or one without a context service, therefore removes nothing.
ArtifactsRootScreen::~ArtifactsRootScreen()
{
    if (m_patched)
        removeArtifactNodeContext(m_services.context);
}

// Runs at most once to effect. Without a context service the flag stays false, which is what the
// destructor relies on.
void ArtifactsRootScreen::patchContext()
{
    if (m_patched || !m_services.context)
        return;
    m_patched = true;
    m_services.context->mergeExtra(artifactsRootContext());
}

// Passes runPlanningLoad three steps: fetch and assemble the tree, take over the result, redraw.
// After the wait, the screen is touched again only if the call returned true, which is also when
// loaded() is emitted.
QCoro::Task<void> ArtifactsRootScreen::load()
{
    const bool shown = co_await runPlanningLoad<ArtifactTree>(
        this, m_loading, m_error, u"artifacts.load"_s, u"Die Artifacts konnten nicht geladen werden."_s,
        [client = m_services.client]() -> QCoro::Task<ArtifactTree> {
            co_return assembleArtifactTree(co_await loadAllArtifacts(client));
        },
        [this](ArtifactTree tree) {
            // The map's contents are replaced, not the shared pointer, so detail screens that were
            // handed the pointer earlier look into the new index too.
            m_roots = tree.roots;
            *m_bySlug = tree.bySlug;
        },
        [this] { showBody(); });
    if (shown)
        emit loaded();
}

HALVO_PAGE_WAY({"artifactDetailScreen", "artifacts", "rootArtifactCard"});
// The signal follows the push, so a listener receives a detail that is already handed to the page
// stack.
void ArtifactsRootScreen::openDetail(const ArtifactRef &artifact)
{
    // Not awaited; the root does not reload when the detail closes.
    auto *detail = new ArtifactDetailScreen(m_services, artifact, m_bySlug);
    halvo_pluggable_ui::pushPage(this, detail);
    emit artifactOpened(detail);
}

// The order of the cases matters: an error comes first and hides cards from an earlier load, then
// not yet loaded, then empty, then the cards. During a reload with roots present and no error, the
// cards stay and just the header swaps its button for the spinner.
void ArtifactsRootScreen::showBody()
{
    const auto &scheme = planningScheme();
    m_reload->setVisible(!m_loading);
    m_reload->setEnabled(!m_loading);
    m_reloadSpinner->setVisible(m_loading);
    // A stacked widget makes an added page current by itself only when it was empty, so the old
    // page has to go before the new one is added.
    clearPlanningBody(m_body);
    auto *page = new QWidget(m_body);
    auto *column = new QVBoxLayout(page);
    m_body->addWidget(page);
    if (m_error) {
        addPlanningErrorState(page, column, *m_error, u"artifactsErrorText"_s, u"artifactsRetry"_s,
                              [this] { halvo_log::runDetached(load()); });
        return;
    }
    // No value means no load has delivered yet; an empty list is a real result and gets its own
    // text below.
    if (!m_roots) {
        addPlanningLoadingState(page, column);
        return;
    }
    if (m_roots->isEmpty()) {
        auto *empty = planningText(u"(keine top-level artifacts)"_s, page, 0, scheme.outline);
        empty->setObjectName(u"artifactsEmpty"_s);
        // Stretches of 1 above and 2 below put the text a third of the way down the free space.
        column->addStretch(1);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(2);
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    const PlanningScroll list = makePlanningScroll(u"artifactsList"_s, QMargins(12, 12, 12, 24), 8, page);
    QScrollArea *scroll = list.scroll;
    QWidget *content = list.content;
    QVBoxLayout *cards = list.column;
    for (const ArtifactRef &root : *m_roots) {
        // The callback copies `root`, because the loop's reference points into m_roots, which a
        // later load replaces.
        cards->addWidget(rootArtifactCard(*root, int(root->children.size()),
                                          [this, root] { openDetail(root); }, content));
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    cards->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    column->addWidget(scroll);
}

} // namespace halvo_ai_kavra_app::artifacts
