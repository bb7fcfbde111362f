/*
 * Shows a single goal with its pursuing artifacts and sub-goals, and lets the user open a
 * sub-goal, create one or link an artifact. The constructor sets up the bar and the body; folding
 * a section throws the body away and builds it again. The goal and the key map stay as they were
 * given, so a successful change calls m_onChanged and closes the page instead of refreshing it.
 * Pages opened for sub-goals share the same services, map and callback. The coroutines hold a
 * QPointer to the page and test it after a wait, because the page can be destroyed while they are
 * suspended.
 */
#include "halvo_ai_kavra_app/artifacts/views/goal_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_creates.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// The header keeps no folding state: `expanded` only picks the arrow. A click runs `toggle`, which
// flips the flag on the page and rebuilds the body, so a new header with the other arrow takes
// this one's place.
QWidget *goalSectionHeader(const QString &name, const QString &title, bool expanded, std::function<void()> toggle,
                           QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *header = new PlanningRow(parent);
    header->setObjectName(name);
    header->setCursor(Qt::PointingHandCursor);
    header->onOpen = std::move(toggle);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 8, 4, 4);
    row->addWidget(planningIcon(expanded ? MaterialIcon("expand_more") : MaterialIcon("chevron_right"), scheme.onSurface, 20, header));
    row->addWidget(planningText(title, header, 14, scheme.onSurface, true), 1);
    return header;
}

QWidget *subGoalTile(const Goal &child, std::function<void()> onOpen, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *tile = new PlanningRow(parent);
    tile->setObjectName(u"subGoalTile"_s);
    tile->setAccessibleName(child.title);
    tile->setCursor(Qt::PointingHandCursor);
    tile->onOpen = std::move(onOpen);
    tile->setStyleSheet(u"#subGoalTile { background: %1; border-radius: 8px; }"_s.arg(scheme.surfaceContainerLow.name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 8, 8);
    auto *dot = new QLabel(tile);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(u"background: %1; border-radius: 5px;"_s.arg(QColor::fromRgba(goalStatusColor(child.status)).name()));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = planningText(child.title, tile, 14, scheme.onSurface, true);
    // With the Ignored policy the layout disregards the width the text asks for. A long title is
    // therefore cut at the tile's edge instead of forcing the whole page wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (child.description && !child.description->isEmpty()) {
        auto *line = planningText(QString(), tile, 12, scheme.onSurfaceVariant);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label is created empty because its own font metrics are needed to shorten the text.
        // simplified() first folds line breaks and runs of blanks into single spaces, so a
        // description of several paragraphs still gives one line.
        line->setText(halvo_pluggable_ui::elideLine(child.description->simplified(), line->fontMetrics(), 600));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    // The number counts direct children only; a child with 2 sub-goals that have 3 each shows 2.
    // Without children no number appears.
    if (!child.children.isEmpty())
        row->addWidget(planningText(QString::number(child.children.size()), tile, 12, scheme.outline));
    row->addWidget(planningIcon(MaterialIcon("chevron_right"), scheme.outline, 20, tile));
    return tile;
}

} // namespace

GoalDetailScreen::GoalDetailScreen(GoalServices services, GoalRef goal, std::shared_ptr<const GoalKeyMap> keyMap,
                                   std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_goal(std::move(goal))
    , m_keyMap(std::move(keyMap))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(u"goalDetailScreen"_s);
    auto *bar = halvo_pluggable_ui::setUpPage(this, m_goal->title);
    // A tenant without a colour of its own falls back to the primary colour of the scheme. The
    // texts and icons on the bar are white in either case.
    const QColor band = QColor::fromRgba(tenantColor(m_goal->tenant).value_or(planningScheme().primary.rgba()));
    bar->setStyleSheet(u"QFrame { background: %1; } QLabel { color: white; }"_s.arg(band.name()));
    // The back arrow in white on the tenant's band.
    if (auto *back = bar->findChild<QToolButton *>(u"backButton"_s))
        back->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("arrow_back"), Qt::white, 24));
    auto *add = halvo_pluggable_ui::makeIconButton(u"goalDetailAdd"_s, MaterialIcon("add_circle_outline"),
                                                   u"Hinzufügen"_s, Qt::white, 22, bar);
    // The menu is a child of the button and goes away with it. The object names `sub` and `link`
    // identify its actions; `sub` also appears in the page way of addSubGoal, so the two have to
    // be renamed together.
    auto *menu = new QMenu(add);
    menu->setObjectName(u"goalDetailMenu"_s);
    menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("flag")), u"Sub-Goal"_s, this,
                    [this] { halvo_log::runDetached(addSubGoal()); })
        ->setObjectName(u"sub"_s);
    menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("link")), u"Artifact verknüpfen"_s, this,
                    [this] { halvo_log::runDetached(linkArtifact()); })
        ->setObjectName(u"link"_s);
    // popup() keeps the event loop of the window; exec() would nest one.
    connect(add, &QToolButton::clicked, menu, [add, menu] { menu->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    bar->addAction(add);
    buildBody();
    // The callers push the page only after this constructor has returned, so a check for the open
    // page would come too early here. The timer waits for the next pass of the event loop, and
    // with `this` as its context it is dropped if the page dies first.
    QTimer::singleShot(0, this, [this] { patchContext(); });
}

GoalDetailScreen::~GoalDetailScreen()
{
    // A page that was never the open one when its timer fired has put nothing into the context,
    // and must not remove keys that another screen placed there.
    if (m_patched)
        removeGoalContext(m_services.context);
}

void GoalDetailScreen::patchContext()
{
    if (m_patched || !halvo_pluggable_ui::isOnOpenPage(this))
        return;
    m_patched = true;
    patchGoalContext(m_services.context, {{u"kind"_s, u"goal_node"_s},
                                          {u"goal_tenant"_s, m_goal->tenant},
                                          {u"goal_slug"_s, m_goal->slug},
                                          {u"goal_title"_s, m_goal->title},
                                          {u"goal_status"_s, m_goal->status},
                                          {u"goal_priority"_s, m_goal->priority},
                                          {u"goal_parent"_s, m_goal->parentGoal.value_or(QString())}});
}

// Builds the scroll area with the goal card and the two foldable sections from m_goal and the two
// expanded flags. It needs the layout that setUpPage provides, and may be called again whenever a
// flag changes. A section without entries is left out together with its header.
void GoalDetailScreen::buildBody()
{
    const auto &scheme = planningScheme();
    if (m_body) {
        layout()->removeWidget(m_body);
        // On a fold this runs inside the click handler of a header that belongs to the old body.
        // Deleting the body at once would destroy the header and the std::function being executed;
        // deleteLater waits until control is back in the event loop.
        m_body->deleteLater();
    }
    auto *scroll = new QScrollArea(this);
    m_body = scroll;
    scroll->setObjectName(u"goalDetailBody"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(8);
    const Goal &goal = *m_goal;

    auto *card = new QFrame(content);
    card->setObjectName(u"goalCard"_s);
    card->setStyleSheet(u"#goalCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->addWidget(goalChip(goal.priority, goalPriorityColor(goal.priority), 11, card));
    auto *key = goalMonoText(goal.tenant + u" · "_s + goal.slug, scheme.outline, card);
    key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(key, 1);
    auto *status = goalChip(goal.status, goalStatusColor(goal.status), 11, card);
    status->setObjectName(u"goalStatusChip"_s);
    first->addWidget(status);
    inner->addLayout(first);
    // Adds an optional text to the card, with a bold heading if one is given. A missing or empty
    // text adds neither, so no heading stands alone. The lambda captures locals by reference and
    // must not be kept beyond this call.
    const auto paragraph = [&](const std::optional<QString> &text, const QString &heading, bool italic) {
        if (!text || text->isEmpty())
            return;
        if (!heading.isEmpty())
            inner->addWidget(planningText(heading, card, 12, scheme.onSurface, true));
        auto *body = planningText(*text, card, 14, scheme.onSurface);
        body->setWordWrap(true);
        QFont font = body->font();
        font.setItalic(italic);
        body->setFont(font);
        inner->addWidget(body);
    };
    paragraph(goal.description, QString(), false);
    paragraph(goal.successCriteria, u"Success-Criteria"_s, false);
    paragraph(goal.why, u"Warum"_s, true);
    if (goal.targetDate) {
        // A null clock in the services means the system clock. Passing another one lets the caller
        // decide what counts as now for the overdue check.
        const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
        const bool overdue = isOverdue(goal.targetDate, goal.status, clock.now());
        const QColor color = overdue ? QColor::fromRgba(kOverdueAccent) : scheme.outline;
        auto *row = new QHBoxLayout;
        row->addWidget(planningIcon(overdue ? MaterialIcon("warning_amber") : MaterialIcon("calendar_today"), color, 16, card));
        auto *target = planningText(overdue ? *goal.targetDate + u" (überfällig)"_s : u"Ziel: "_s + *goal.targetDate,
                                    card, 13, color, overdue);
        target->setObjectName(u"goalTarget"_s);
        row->addWidget(target, 1);
        inner->addLayout(row);
    }
    column->addWidget(card);

    if (!goal.pursuedByArtifacts.isEmpty()) {
        column->addWidget(goalSectionHeader(u"goalPursuedHeader"_s,
                                            u"Verfolgt von (%1)"_s.arg(goal.pursuedByArtifacts.size()), m_pursuedExpanded,
                                            [this] {
                                                // The flag has to flip before the rebuild, since
                                                // buildBody reads it to choose the arrow and to
                                                // decide whether the rows are added.
                                                m_pursuedExpanded = !m_pursuedExpanded;
                                                buildBody();
                                            },
                                            content));
        if (m_pursuedExpanded) {
            for (const QString &artifact : goal.pursuedByArtifacts) {
                auto *row = new QHBoxLayout;
                row->setContentsMargins(12, 0, 0, 0);
                row->addWidget(planningIcon(MaterialIcon("account_tree"), scheme.outline, 16, content));
                auto *slug = goalMonoText(artifact, scheme.onSurface, content);
                slug->setObjectName(u"goalPursuedBy"_s);
                row->addWidget(slug, 1);
                column->addLayout(row);
            }
        }
    }
    if (!goal.children.isEmpty()) {
        column->addWidget(goalSectionHeader(u"goalChildrenHeader"_s, u"Sub-Goals (%1)"_s.arg(goal.children.size()),
                                            m_subGoalsExpanded,
                                            [this] {
                                                m_subGoalsExpanded = !m_subGoalsExpanded;
                                                buildBody();
                                            },
                                            content));
        if (m_subGoalsExpanded) {
            // The lambda copies `child`, because the loop variable is gone by the time the tile is
            // clicked. Capturing `this` is sound since the tiles are descendants of this page and
            // die with it.
            for (const GoalRef &child : goal.children)
                column->addWidget(subGoalTile(*child, [this, child] { openChild(child); }, content));
        }
    }
    column->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    layout()->addWidget(scroll);
}

// The strings repeat object names set in this file, goalDetailScreen and subGoalTile, so a rename
// has to change them here as well.
HALVO_PAGE_WAY({"goalDetailScreen", "page:goalDetailScreen", "subGoalTile"});
GoalDetailScreen *GoalDetailScreen::openChild(const GoalRef &child)
{
    // The child page receives the callback of this page, so a change made several levels down
    // still reaches whoever opened the first detail.
    auto *detail = new GoalDetailScreen(m_services, child, m_keyMap, m_onChanged);
    halvo_pluggable_ui::pushPage(this, detail);
    emit childOpened(detail);
    return detail;
}

HALVO_PAGE_WAY({"goalAddScreen", "page:goalDetailScreen", "goalDetailAdd>sub"});
QCoro::Task<void> GoalDetailScreen::addSubGoal()
{
    QPointer self(this);
    // The count comes from the key map given to the page, not from a new request, so it reflects
    // the state at the last load before this page was opened. The map must not be null.
    const int count = subGoalCount(*m_keyMap, m_goal->key());
    const bool go = co_await passHierarchyGuard(this, count, u"sub-goals"_s);
    // The question can stay open for any length of time. `self` is tested first because the other
    // checks are pointless once the page is gone; a page that is no longer open must not push a
    // form either.
    if (!self || !halvo_pluggable_ui::isOnOpenPage(self) || !go)
        co_return;
    auto *form = new GoalAddScreen(u"+ Sub-Goal unter "_s + m_goal->title, m_goal->tenant, {m_goal->tenant}, true,
                                   [self](GoalFormResult result) -> QCoro::Task<bool> {
                                       // The capture lives in the lambda object, which the form
                                       // holds, and not in the coroutine frame. It is read only
                                       // before the first suspension, so popping the form inside
                                       // submitSubGoal does no harm. Keep it that way when adding
                                       // code after the co_await.
                                       if (!self)
                                           co_return false;
                                       co_return co_await self->submitSubGoal(std::move(result));
                                   },
                                   m_services.clipboard);
    m_form = form;
    halvo_pluggable_ui::pushPage(this, form);
    emit formOpened(form);
}

HALVO_SUBMISSION_WAY("sub-goal");
// Creates the goal with this page's goal as parent. The result is false when it failed or the page
// is no longer open, and true after both pages were closed. `result` is taken by value so that it
// survives in the coroutine frame across the waits.
QCoro::Task<bool> GoalDetailScreen::submitSubGoal(GoalFormResult result)
{
    QPointer self(this);
    // The client and the goal are copied so that the lambdas below depend on neither `this` nor
    // its members while the request runs.
    auto client = m_services.client;
    const GoalRef goal = m_goal;
    std::optional<halvo_log::CaughtError> failure;
    halvo_pluggable_ui::CreateOnce creates(this, u"goals/"_s + goal->tenant);
    try {
        co_await createArtifactRecordOnce(
            creates, goalFormSent(result, goal->slug),
            [client, goal, result](QDateTime) {
                return goalStored(client, goal->tenant, result.slug, result.title, goal->slug);
            },
            [client, goal, result]() -> QCoro::Task<void> {
                co_await client->createGoal(goal->tenant, result.slug, result.title, result.priority, goal->slug,
                                            result.targetDate.value_or(QString()),
                                            result.successCriteria.value_or(QString()),
                                            result.why.value_or(QString()), result.description.value_or(QString()));
            });
    } catch (...) {
        // A catch block may not contain co_await, so the error is only stored here and shown
        // further down.
        failure = halvo_log::CaughtError::current();
    }
    // The form stands over this page while the request runs: the page is
    // hidden, not gone, and takes the answer.
    if (!self || !halvo_pluggable_ui::isOnOpenPage(self))
        co_return false;
    if (failure) {
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, u"Sub-Goal konnte nicht angelegt werden."_s,
                                                  *failure, u"goals.create_sub"_s);
        // With false the form stays open with the user's input, ready for another attempt.
        co_return false;
    }
    halvo_pluggable_ui::MessageBar::show(this, u"+ sub-goal "_s + result.slug);
    // The reload is requested while this page still exists, since m_onChanged is a member and is
    // lost with it.
    if (m_onChanged)
        m_onChanged();
    // Both pages go by name, so that the user lands below this detail.
    if (m_form)
        halvo_pluggable_ui::popPage(m_form);
    // The form lies on top and goes first. With root, goal A, goal B and the form stacked,
    // creating from B closes the form and B and leaves the user on A. No member is touched after
    // this.
    halvo_pluggable_ui::popPage(this);
    co_return true;
}

QCoro::Task<void> GoalDetailScreen::linkArtifact()
{
    QPointer self(this);
    const QString explanation = u"Artifact-Slug eingeben. Format: \"<slug>\" für gleiches Tenant oder "
                                u"\"<tenant>/<slug>\" für cross-tenant."_s;
    // Linked while the dialog stays: a failure shows there with the slug.
    const std::optional<QString> text = co_await askText(
        this, u"Artifact verknüpfen mit "_s + m_goal->title, explanation, u"halvo-ai-kavra-system"_s,
        u"Abbrechen"_s, u"Verknüpfen"_s,
        [client = m_services.client, goalSlug = m_goal->slug](QString slug) -> QCoro::Task<void> {
            // Only copies of the client and the slug are used, so the request does not depend on
            // the page being alive.
            co_await client->linkGoalArtifact(slug, goalSlug);
        },
        u"Goal-↔-Artifact Verknüpfung fehlgeschlagen."_s, u"goals.link_artifact"_s);
    // No text or an empty one means that nothing was linked, so there is no message, no reload and
    // the page stays.
    if (!self || !text || text->isEmpty() || !halvo_pluggable_ui::isOnOpenPage(self))
        co_return;
    halvo_pluggable_ui::MessageBar::show(this, u"🔗 linked: "_s + *text);
    if (m_onChanged)
        m_onChanged();
    halvo_pluggable_ui::popPage(this);
}

} // namespace halvo_ai_kavra_app::artifacts
