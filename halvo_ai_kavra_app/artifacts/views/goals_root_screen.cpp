/*
 * Lists the top-level goals grouped by tenant, and opens the detail page of a goal or the form for
 * a new one. load() fetches the goals, builds the tree and stores the roots and the key map;
 * showBody() then draws the error, loading, empty or list state from those members. Because each
 * load replaces the list widgets, what the user has done to them is kept on the screen itself: the
 * expanded tenants and the scroll position. Opened pages call back into load() after a change,
 * through a QPointer that guards against the screen being gone.
 */
#include "halvo_ai_kavra_app/artifacts/views/goals_root_screen.h"

#include "halvo_ai_kavra_app/artifacts/views/artifact_creates.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_base/text/count_text.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// A collapsed section shows at most this many goals. With 8 goals it shows 5 and a button for the
// other 3; with exactly 5 it shows all and needs no button.
constexpr int kCollapsedGoals = 5;

QLabel *overdueBadge(int count, int pixelSize, QWidget *parent)
{
    auto *badge = planningText(u"%1 überfällig"_s.arg(count), parent, pixelSize, QColor::fromRgba(kOverdueBadgeText), true);
    badge->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 1px 7px; }"_s.arg(
        QColor::fromRgba(kOverdueBadgeBackground).name()));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget *goalMetaChip(MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(u"goalMetaChip"_s);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(planningIcon(icon, color, 13, chip));
    row->addWidget(planningText(text, chip, 11, color));
    return chip;
}

// Fills a tenant card: the coloured band carries priority, title, key and status, and below it
// come the description, cut to two lines, and the small chips. `isLate` is passed in so that the
// card needs no clock.
QWidget *rootGoalCard(const Goal &goal, bool isLate, std::function<void()> onOpen, QWidget *parent)
{
    const auto &scheme = planningScheme();
    const TenantCard made = makeTenantCard(u"rootGoalCard"_s, u"goalBand"_s, goal.title, goal.tenant, std::move(onOpen),
                                           parent);
    PlanningRow *card = made.card;
    QVBoxLayout *column = made.column;
    QFrame *top = made.band;
    auto *bandRow = new QHBoxLayout(top);
    bandRow->setContentsMargins(12, 8, 8, 8);
    bandRow->addWidget(goalChip(goal.priority, goalPriorityColor(goal.priority), 11, top), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = planningText(goal.title, top, 15, Qt::white, true);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *key = goalMonoText(goal.tenant + u" · "_s + goal.slug, QColor(255, 255, 255, 179), top);
    key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(key);
    bandRow->addLayout(texts, 1);
    bandRow->addWidget(goalChip(goal.status, goalStatusColor(goal.status), 11, top), 0, Qt::AlignVCenter);
    bandRow->addWidget(planningIcon(MaterialIcon("chevron_right"), Qt::white, 22, top), 0, Qt::AlignVCenter);
    if (goal.description && !goal.description->isEmpty()) {
        auto *description = planningLines(*goal.description, 2, card, 13, scheme.onSurfaceVariant);
        description->setContentsMargins(14, 0, 14, 0);
        column->addWidget(description);
    }
    auto *metaHolder = new QWidget(card);
    auto *meta = new halvo_pluggable_ui::FlowLayout(metaHolder, 12, 4);
    meta->setContentsMargins(14, 0, 14, 0);
    if (goal.targetDate) {
        const QColor color = isLate ? QColor::fromRgba(kOverdueAccent) : scheme.outline;
        meta->addWidget(goalMetaChip(isLate ? MaterialIcon("warning_amber") : MaterialIcon("calendar_today"), *goal.targetDate,
                                     color, metaHolder));
    }
    if (!goal.pursuedByArtifacts.isEmpty())
        meta->addWidget(goalMetaChip(MaterialIcon("account_tree"),
                                     halvo_base::countText(goal.pursuedByArtifacts.size(), u"artifact", u"artifacts"), scheme.outline, metaHolder));
    if (!goal.children.isEmpty())
        meta->addWidget(goalMetaChip(MaterialIcon("subdirectory_arrow_right"),
                                     halvo_base::countText(goal.children.size(), u"sub-goal", u"sub-goals"), scheme.outline, metaHolder));
    // A goal without date, artifacts and children has no chips. The holder is already a child of
    // the card, so without a layout it would still be displayed with the card at its top left
    // corner; it is hidden instead.
    if (meta->count() > 0)
        column->addWidget(metaHolder);
    else
        metaHolder->hide();
    return card;
}

// One tenant's root goals; collapsed it shows the first five.
class GoalTenantSection final : public QFrame
{
public:
    // The section knows nothing of the screen and works through the three callbacks. A reload
    // creates new sections, so the initial state comes in as `expanded` and later changes are
    // reported through `onExpanded`, which must therefore be callable.
    GoalTenantSection(TenantGoals group, int overdueCount, std::function<bool(const Goal &)> isLate,
                      std::function<void(const GoalRef &)> onOpen, bool expanded,
                      std::function<void(const QString &, bool)> onExpanded, QWidget *parent)
        : QFrame(parent)
        , m_group(std::move(group))
        , m_overdue(overdueCount)
        , m_isLate(std::move(isLate))
        , m_onOpen(std::move(onOpen))
        , m_onExpanded(std::move(onExpanded))
        , m_expanded(expanded)
    {
        setObjectName(u"goalTenantSection"_s);
        setAccessibleName(m_group.tenant);
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 8);
        layout()->setSpacing(8);
        rebuild();
    }

private:
    // Empties the layout and builds header, cards and the button again from the members. It serves
    // the constructor as well as each change of m_expanded.
    void rebuild()
    {
        const auto &scheme = planningScheme();
        while (QLayoutItem *item = layout()->takeAt(0)) {
            // Removing an item from a layout does not delete its widget, which would stay visible
            // as a child of the section. The item itself belongs to the caller after takeAt and is
            // deleted by hand.
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        QColor color = QColor::fromRgba(tenantColor(m_group.tenant).value_or(scheme.primary.rgba()));
        color.setAlphaF(0.92f);
        auto *header = new QFrame(this);
        header->setObjectName(u"goalTenantHeader"_s);
        // HexArgb keeps the alpha value set just above; the default form of name() would drop it.
        header->setStyleSheet(u"#goalTenantHeader { background: %1; border-radius: 8px; }"_s.arg(
            color.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(12, 6, 12, 6);
        row->addWidget(planningIcon(MaterialIcon("business_center"), Qt::white, 18, header));
        row->addWidget(planningText(m_group.tenant, header, 14, Qt::white, true));
        // The number covers the whole group, so a collapsed section also announces late goals
        // among those it does not show.
        if (m_overdue > 0)
            row->addWidget(overdueBadge(m_overdue, 10, header));
        row->addStretch(1);
        auto *count = planningText(QString::number(m_group.goals.size()), header, 13, QColor(255, 255, 255, 191));
        count->setObjectName(u"goalTenantCount"_s);
        row->addWidget(count);
        layout()->addWidget(header);
        const int total = int(m_group.goals.size());
        // For 7 goals this gives 7 when expanded and 5 when collapsed, and the button then reads
        // "+2 weitere zeigen". The collapse button appears only if there are more goals than the
        // limit, since otherwise it would change nothing.
        const int shown = m_expanded ? total : std::min(total, kCollapsedGoals);
        for (int i = 0; i < shown; ++i) {
            const GoalRef goal = m_group.goals[i];
            layout()->addWidget(rootGoalCard(*goal, m_isLate(*goal), [this, goal] { m_onOpen(goal); }, this));
        }
        if (shown < total) {
            auto *more = halvo_pluggable_ui::makeOutlinedButton(u"goalsShowMore"_s, MaterialIcon("expand_more"),
                                                                u"+%1 weitere zeigen"_s.arg(total - shown), this);
            connect(more, &QPushButton::clicked, this, [this] { setExpanded(true); });
            layout()->addWidget(more);
        } else if (m_expanded && total > kCollapsedGoals) {
            auto *less = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("expand_less")),
                                         u"einklappen"_s, this);
            less->setObjectName(u"goalsCollapse"_s);
            less->setFlat(true);
            connect(less, &QPushButton::clicked, this, [this] { setExpanded(false); });
            layout()->addWidget(less);
        }
    }

    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        // The screen is told at once, so a reload that happens before the delayed rebuild already
        // creates the new section in the right state.
        m_onExpanded(m_group.tenant, expanded);
        // Not inside the clicked button's own signal.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }

    TenantGoals m_group;
    int m_overdue = 0;
    std::function<bool(const Goal &)> m_isLate;
    std::function<void(const GoalRef &)> m_onOpen;
    std::function<void(const QString &, bool)> m_onExpanded;
    bool m_expanded = false;
};

} // namespace

GoalsRootScreen::GoalsRootScreen(GoalServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"goalsRootScreen"_s);
    const auto &scheme = planningScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 8, 8);
    row->addWidget(planningText(u"Goals (oberste Ebene)"_s, header, 16, scheme.onSurface, true));
    // The badge is created with a zero and hidden, and showBody fills it in once goals are there.
    m_overdueBadge = overdueBadge(0, 11, header);
    m_overdueBadge->setObjectName(u"goalsOverdueBadge"_s);
    m_overdueBadge->hide();
    row->addWidget(m_overdueBadge);
    row->addStretch(1);
    m_add = halvo_pluggable_ui::makeIconButton(u"goalsAdd"_s, MaterialIcon("add_circle_outline"),
                                               u"Top-Level Goal anlegen"_s, scheme.onSurface, 22, header);
    connect(m_add, &QToolButton::clicked, this, [this] { addRootGoal(); });
    row->addWidget(m_add);
    m_reloadSpinner = new halvo_pluggable_ui::ProgressRing(16, 2.0, header);
    row->addWidget(m_reloadSpinner);
    m_reload = halvo_pluggable_ui::makeIconButton(u"goalsReload"_s, MaterialIcon("refresh"), u"Neu laden"_s,
                                                  scheme.onSurface, 22, header);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    row->addWidget(m_reload);
    column->addWidget(header);
    column->addWidget(planningDivider(this));
    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    // showBody works on the buttons, the badge, the spinner and the stack created above, so the
    // first load may start only when they exist.
    halvo_log::runDetached(load());
    QTimer::singleShot(0, this, [this] { patchContext(); });
}

GoalsRootScreen::~GoalsRootScreen()
{
    if (m_patched)
        removeGoalContext(m_services.context);
}

void GoalsRootScreen::patchContext()
{
    if (m_patched)
        return;
    m_patched = true;
    patchGoalContext(m_services.context,
                     {{u"kind"_s, u"tmux_pane"_s},
                      {u"tmux_machine"_s, u"talvik"_s},
                      {u"tmux_session"_s, u"coordination"_s},
                      {u"tmux_window"_s, u"main"_s},
                      {u"tmux_target"_s, u"coordination:main"_s},
                      {u"view"_s, u"goals_tree_root"_s}});
}

// The time is read on every call, so a goal can become late between two redraws without a new
// load. A null clock in the services means the system clock.
bool GoalsRootScreen::overdue(const Goal &goal) const
{
    const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
    return isOverdue(goal.targetDate, goal.status, clock.now());
}

// Hands runPlanningLoad the request, the step that stores its result and the redraw. The request
// lambda holds only the client, while the other two use the screen. `loaded` is emitted only if
// the load reports that its result was shown.
QCoro::Task<void> GoalsRootScreen::load()
{
    const bool shown = co_await runPlanningLoad<GoalIndex>(
        this, m_loading, m_error, u"goals.load"_s, u"Die Goals konnten nicht geladen werden."_s,
        [client = m_services.client]() -> QCoro::Task<GoalIndex> {
            co_return buildGoalTree(co_await loadAllGoals(client));
        },
        [this](GoalIndex index) {
            // m_roots has three states: unset before any result, an empty list when there are no
            // goals, and a filled list. showBody relies on the difference between the first two.
            m_roots = index.roots;
            // A fresh map: details still open keep the one they were given.
            m_keyMap = std::make_shared<GoalKeyMap>(index.byKey);
        },
        [this] { showBody(); });
    if (shown)
        emit loaded();
}

// Redraws everything from m_loading, m_error and m_roots. An error is tested first and hides goals
// from an earlier load. The loading state appears only while there are no goals yet; during a
// reload the old list stays and just the spinner in the header shows.
void GoalsRootScreen::showBody()
{
    const auto &scheme = planningScheme();
    m_add->setEnabled(!m_loading);
    m_reload->setVisible(!m_loading);
    m_reloadSpinner->setVisible(m_loading);
    int lateCount = 0;
    if (m_roots && !m_error) {
        for (const GoalRef &goal : *m_roots)
            lateCount += overdue(*goal) ? 1 : 0;
    }
    m_overdueBadge->setText(u"%1 überfällig"_s.arg(lateCount));
    m_overdueBadge->setVisible(lateCount > 0);
    // A reload keeps the list where the user left it: the position waits
    // until the new list is long enough to take it.
    if (!m_pendingScroll) {
        // The position must be read before the body is cleared, as the old scroll bar goes with
        // it. One already waiting is kept, because the present list may not have reached it yet.
        // It also survives the error state, so a successful retry returns to the same place.
        if (const auto *old = m_body->findChild<QScrollArea *>(u"goalsList"_s))
            m_pendingScroll = old->verticalScrollBar()->value();
    }
    clearPlanningBody(m_body);
    auto *page = new QWidget(m_body);
    auto *column = new QVBoxLayout(page);
    m_body->addWidget(page);
    if (m_error) {
        addPlanningErrorState(page, column, *m_error, u"goalsErrorText"_s, u"goalsRetry"_s,
                              [this] { halvo_log::runDetached(load()); });
        return;
    }
    if (!m_roots) {
        addPlanningLoadingState(page, column);
        return;
    }
    if (m_roots->isEmpty()) {
        column->addStretch(1);
        column->addWidget(planningIcon(MaterialIcon("flag"), scheme.outline, 40, page), 0, Qt::AlignHCenter);
        auto *empty = planningText(u"Noch keine Goals"_s, page, 16, scheme.onSurface, true);
        empty->setObjectName(u"goalsEmpty"_s);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addWidget(planningText(u"Tap + um deine erste Top-Level-Goal zu erfassen."_s, page, 12, scheme.outline),
                          0, Qt::AlignHCenter);
        column->addStretch(2);
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    const PlanningScroll list = makePlanningScroll(u"goalsList"_s, QMargins(12, 12, 12, 24), 8, page);
    QScrollArea *scroll = list.scroll;
    QWidget *content = list.content;
    QVBoxLayout *sections = list.column;
    // The callbacks handed to the sections go through this pointer and do nothing, or answer
    // false, once the screen is gone.
    QPointer self(this);
    for (TenantGoals &group : goalDisplayOrder(*m_roots)) {
        int late = 0;
        for (const GoalRef &goal : group.goals)
            late += overdue(*goal) ? 1 : 0;
        // Looked up before the call below, which moves `group` away; the order in which arguments
        // are evaluated is not fixed, so reading the tenant there could find it empty.
        const bool expanded = m_expandedTenants.contains(group.tenant);
        sections->addWidget(new GoalTenantSection(
            std::move(group), late, [self](const Goal &goal) { return self && self->overdue(goal); },
            [self](const GoalRef &goal) {
                if (self)
                    self->openDetail(goal);
            },
            expanded,
            [self](const QString &tenant, bool open) {
                if (!self)
                    return;
                if (open)
                    self->m_expandedTenants.insert(tenant);
                else
                    self->m_expandedTenants.remove(tenant);
            },
            content));
    }
    sections->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    column->addWidget(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    // A new list gets its height in steps. With 900 waiting and a maximum of 400, setValue stops
    // at 400 and the position keeps waiting; when the maximum grows to 1200 the bar goes to 900
    // and the wait ends.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!m_pendingScroll)
            return;
        bar->setValue(*m_pendingScroll);
        if (maximum >= *m_pendingScroll)
            m_pendingScroll.reset();
    });
    // The user's own scrolling wins over a position still waiting.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_pendingScroll.reset(); });
    // If the range is already large enough, rangeChanged may not fire again, so the position is
    // applied directly. A waiting position of 0 is settled here too.
    if (m_pendingScroll && bar->maximum() >= *m_pendingScroll) {
        bar->setValue(*m_pendingScroll);
        m_pendingScroll.reset();
    }
}

HALVO_PAGE_WAY({"goalDetailScreen", "goals", "rootGoalCard"});
GoalDetailScreen *GoalsRootScreen::openDetail(const GoalRef &goal)
{
    QPointer self(this);
    // The detail gets the map as of now; later loads give the screen a new map and leave this one
    // unchanged. Its callback starts a load without waiting for it, so the detail can close right
    // away.
    auto *detail = new GoalDetailScreen(m_services, goal, m_keyMap, [self] {
        if (self)
            halvo_log::runDetached(self->load());
    });
    halvo_pluggable_ui::pushPage(this, detail);
    emit detailOpened(detail);
    return detail;
}

HALVO_PAGE_WAY({"goalAddScreen", "goals", "goalsAdd"});
GoalAddScreen *GoalsRootScreen::addRootGoal()
{
    QPointer self(this);
    // The tenant is only preselected here and can be changed in the form, whereas a sub-goal is
    // bound to the tenant of its parent.
    auto *form = new GoalAddScreen(u"+ Top-Level Goal"_s, preselectedGoalTenant(), goalTenants(), false,
                                   [self](GoalFormResult result) -> QCoro::Task<bool> {
                                       // `self` is read before the first suspension only, because
                                       // it lives in the lambda held by the form and not in the
                                       // coroutine frame.
                                       if (!self)
                                           co_return false;
                                       co_return co_await self->submitRootGoal(std::move(result));
                                   },
                                   m_services.clipboard);
    halvo_pluggable_ui::pushPage(this, form);
    emit formOpened(form);
    return form;
}

HALVO_SUBMISSION_WAY("goal");
// Checks how crowded the level is, creates the goal without a parent and reloads the list. It
// returns false on cancel, on failure or when the screen has gone, which leaves the form open for
// another try.
QCoro::Task<bool> GoalsRootScreen::submitRootGoal(GoalFormResult result)
{
    QPointer self(this);
    int count = 0;
    if (m_roots) {
        // Only roots of the chosen tenant count: with 8 there and 20 elsewhere the user gets the
        // warning, not the stronger question. This happens on submit because the tenant is not
        // settled before. Without loaded goals the count is 0 and nothing is asked.
        for (const GoalRef &goal : *m_roots)
            count += goal->tenant == result.tenant ? 1 : 0;
    }
    // The dialog stands over the form the user is looking at.
    QWidget *anchor = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    const bool go = co_await passHierarchyGuard(anchor, count, u"Top-Level Goals in "_s + result.tenant);
    if (!self || !go)
        co_return false;
    auto client = m_services.client;
    std::optional<halvo_log::CaughtError> failure;
    halvo_pluggable_ui::CreateOnce creates(this, u"goals/"_s + result.tenant);
    try {
        co_await createArtifactRecordOnce(
            creates, goalFormSent(result, QString()),
            [client, result](QDateTime) { return goalStored(client, result.tenant, result.slug, result.title, {}); },
            [client, result]() -> QCoro::Task<void> {
                // Optional texts that are absent go out as empty strings. The parent is empty as
                // well, at the place where the detail page passes its own slug.
                co_await client->createGoal(result.tenant, result.slug, result.title, result.priority, QString(),
                                            result.targetDate.value_or(QString()),
                                            result.successCriteria.value_or(QString()),
                                            result.why.value_or(QString()), result.description.value_or(QString()));
            });
    } catch (...) {
        // co_await is not allowed inside a catch block, so the error is kept and shown after it.
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return false;
    if (failure) {
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, u"Goal konnte nicht angelegt werden."_s,
                                                  *failure, u"goals.create"_s);
        co_return false;
    }
    halvo_pluggable_ui::MessageBar::show(this, u"+ goal "_s + result.slug);
    // The reload is awaited before success is reported, so the list below is up to date when the
    // form closes. Unlike submitSubGoal, this leaves closing the form to the form.
    co_await load();
    // The screen may have been destroyed during the reload, and then the answer is false.
    co_return bool(self);
}

} // namespace halvo_ai_kavra_app::artifacts
