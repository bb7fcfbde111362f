/*
 * Shows one artifact as a page: a header card and collapsible sections for requirements,
 * iterations and sub-artifacts. The index record handed in feeds the card and the sub-artifact
 * list, while load() fetches a detail record for the other two sections. showBody() rebuilds the
 * body from the members as a progress ring, an error with a retry, or the list. Editing a
 * requirement sends the new values to the coordinator and leaves the record here unchanged; the
 * add forms trigger reloads through callbacks. Since the page can go away during an await,
 * coroutines check a QPointer or load ticket before they use it again.
 */
#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "halvo_ai_kavra_app/artifacts/models/goal.h"

#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"
#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// One line of outside text, cut with "…" to the width it gets.
class DetailElidedLine final : public QLabel
{
public:
    DetailElidedLine(QString text, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        // QLabel would otherwise guess the format, and outside text that looks like markup would
        // be rendered instead of shown as written.
        setTextFormat(Qt::PlainText);
        // With the width hint ignored, a long text cannot widen its row; the layout decides the
        // width and the text is cut to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        halvo_pluggable_ui::setPlainToolTip(this, m_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The cut starts from m_full and not from text(), which may be shortened already, so a
        // wider line gets its words back. A font set later is not measured until the next resize.
        setText(halvo_pluggable_ui::elideLine(m_full, fontMetrics(), width()));
    }

private:
    // The uncut text, which is the source for each new cut and for the tooltip.
    QString m_full;
};

// Builds a tappable section title whose arrow shows the state at build time. It has no way to turn
// the arrow later; toggle() rebuilds the body, which makes a new header.
PlanningRow *sectionHeader(const QString &title, bool expanded, std::function<void()> onTap, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *row = new PlanningRow(parent);
    row->setObjectName(u"artifactSectionHeader"_s);
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    row->onOpen = std::move(onTap);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 10, 4, 6);
    layout->addWidget(planningIcon(expanded ? MaterialIcon("expand_more") : MaterialIcon("chevron_right"), scheme.onSurface, 22, row));
    layout->addWidget(planningText(title, row, 15, scheme.onSurface, true), 1);
    return row;
}

// Builds the row of one requirement. The status picks the look: "met" gives a green check with
// greyed, struck-out text, "blocked" a block icon, and any other value, known or not, the empty
// circle.
PlanningRow *requirementTile(const Requirement &requirement, std::function<void()> onTap, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *row = new PlanningRow(parent);
    row->setObjectName(u"requirementTile"_s);
    row->setAccessibleName(requirement.id);
    row->setCursor(Qt::PointingHandCursor);
    row->onOpen = std::move(onTap);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 4, 6);
    layout->setSpacing(8);
    auto *chip = planningBadge(requirement.priority, QColor::fromRgba(requirementPriorityColor(requirement.priority)), row);
    chip->setObjectName(u"requirementPriority"_s);
    layout->addWidget(chip, 0, Qt::AlignVCenter);
    const bool met = requirement.status == u"met";
    const bool blocked = requirement.status == u"blocked";
    const QColor markColor = met ? QColor::fromRgba(0xFF388E3C) : scheme.outline;
    layout->addWidget(planningIcon(met ? MaterialIcon("check_circle") : blocked ? MaterialIcon("block") : MaterialIcon("radio_button_unchecked"),
                                   markColor, 20, row),
                      0, Qt::AlignVCenter);
    auto *text = planningText(requirement.id + u": "_s + requirement.statement, row, 13,
                              met ? scheme.outline : scheme.onSurface);
    text->setObjectName(u"requirementText"_s);
    text->setWordWrap(true);
    // Together with the word wrap, this lets a long statement grow in height instead of forcing
    // the row wider than the list.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (met) {
        QFont font = text->font();
        font.setStrikeOut(true);
        text->setFont(font);
    }
    layout->addWidget(text, 1);
    layout->addWidget(planningIcon(MaterialIcon("chevron_right"), scheme.outline, 20, row), 0, Qt::AlignVCenter);
    return row;
}

// Builds the row of one child artifact: status dot, title, an optional single line of description,
// and the number of its direct children when there are some.
PlanningRow *subArtifactTile(const Artifact &child, std::function<void()> onTap, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *row = new PlanningRow(parent);
    row->setObjectName(u"subArtifactTile"_s);
    row->setAccessibleName(child.title);
    row->setCursor(Qt::PointingHandCursor);
    row->onOpen = std::move(onTap);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 4, 6);
    layout->setSpacing(10);
    auto *dot = new QLabel(row);
    dot->setFixedSize(10, 10);
    // A radius of 5 on a 10 by 10 label draws a full circle. name() yields "#rrggbb", so an alpha
    // value in the status color is dropped.
    dot->setStyleSheet(u"QLabel { background: %1; border-radius: 5px; }"_s.arg(
        QColor::fromRgba(implementationStatusColor(child.implementationStatus)).name()));
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = planningText(child.title, row, 14, scheme.onSurface, true);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    if (child.description && !child.description->isEmpty()) {
        auto *description = new DetailElidedLine(*child.description, row);
        // The smaller font is set before the line gets its width in the layout, so the cut is
        // measured at 12 pixels.
        QFont font = description->font();
        font.setPixelSize(12);
        description->setFont(font);
        QPalette palette = description->palette();
        palette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
        description->setPalette(palette);
        texts->addWidget(description);
    }
    layout->addLayout(texts, 1);
    // A child without children shows no number at all, not a "0".
    if (!child.children.isEmpty()) {
        auto *count = planningText(QString::number(child.children.size()), row, 12, scheme.outline);
        count->setObjectName(u"subArtifactChildCount"_s);
        layout->addWidget(count, 0, Qt::AlignVCenter);
    }
    layout->addWidget(planningIcon(MaterialIcon("chevron_right"), scheme.outline, 20, row), 0, Qt::AlignVCenter);
    return row;
}

QComboBox *choiceBox(const QString &objectName, const QStringList &values, const QString &chosen, QWidget *parent)
{
    auto *box = new halvo_pluggable_ui::FittingComboBox(parent);
    box->setObjectName(objectName);
    box->addItems(values);
    // A value outside the list stays chosen until another is picked.
    if (!values.contains(chosen))
        box->addItem(chosen);
    // In a box that is not editable, setCurrentText() selects nothing when the text is not an
    // item. That is why an unlisted value is appended first: "P5" gives the items P1 to P4 and
    // then P5, with P5 selected. Otherwise a save could send a priority nobody picked.
    box->setCurrentText(chosen);
    return box;
}

} // namespace

void removeArtifactNodeContext(halvo_pluggable_ui::CurrentContextNotifier *context)
{
    if (!context)
        return;
    // These are the keys that patchContext() merges, plus "view". A key added there must be added
    // here as well, or it stays in the context after the page is gone.
    static const QStringList keys{u"kind"_s,           u"artifact_tenant"_s,       u"artifact_slug"_s, u"artifact_title"_s,
                                  u"artifact_parent_of"_s, u"implementation_status"_s, u"view"_s};
    context->removeExtra(keys);
}

// Builds the readable message for an edit, with new and old values side by side. For slug "login"
// and requirement "R2" raised from P2 to P1, it starts with "[requirement-edit login/R2]" and its
// second line reads "  priority: P1 (was: P2)". The old statement is not included.
QString requirementEditText(const QString &artifactSlug, const Requirement &before, const QString &priority,
                            const QString &status, const QString &statement)
{
    // Passing both values to one arg() call fills the places in a single pass, so a "%1" inside a
    // value stays as it is. The statement is appended without arg() and comes last, so its own
    // line breaks cannot split the other fields.
    return QStringList{u"[requirement-edit %1/%2] Operator updated requirement. New values:"_s.arg(artifactSlug, before.id),
                       u"  priority: %1 (was: %2)"_s.arg(priority, before.priority),
                       u"  status: %1 (was: %2)"_s.arg(status, before.status),
                       u"  statement: "_s + statement}
        .join(u'\n');
}

// The artifact must not be null, since its title and tenant are read right here. A missing slug
// map is replaced by an empty one, so addSubArtifact() can walk it without a check and counts
// zero.
ArtifactDetailScreen::ArtifactDetailScreen(ArtifactScreenServices services, ArtifactRef artifact,
                                           std::shared_ptr<ArtifactSlugMap> bySlug, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_artifact(std::move(artifact))
    , m_bySlug(bySlug ? std::move(bySlug) : std::make_shared<ArtifactSlugMap>())
{
    setObjectName(u"artifactDetailScreen"_s);
    auto *bar = halvo_pluggable_ui::setUpPage(this, m_artifact->title);
    // A tenant without a color of its own gets the primary color of the scheme.
    const QColor band = QColor::fromRgba(tenantColor(m_artifact->tenant).value_or(planningScheme().primary.rgba()));
    bar->setObjectName(u"artifactDetailBar"_s);
    bar->setStyleSheet(u"#artifactDetailBar { background: %1; } #artifactDetailBar QLabel { color: white; }"_s.arg(band.name()));
    // The back button is looked up by name and may be absent. It is redrawn in white to stand out
    // on the colored band.
    if (auto *back = bar->findChild<QToolButton *>(u"backButton"_s))
        back->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("arrow_back"), Qt::white, 24));

    auto *add = halvo_pluggable_ui::makeIconButton(u"artifactAddMenu"_s, MaterialIcon("add_circle"), u"Hinzufügen"_s,
                                                   Qt::white, 24, bar);
    auto *menu = new QMenu(add);
    menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("account_tree")), u"Sub-Artifact"_s, this,
                    [this] { halvo_log::runDetached(addSubArtifact()); })
        ->setObjectName(u"addSubArtifact"_s);
    menu->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("checklist")), u"Requirement"_s, this,
                    [this] { addRequirement(); })
        ->setObjectName(u"addRequirement"_s);
    add->setMenu(menu);
    // The button has no action of its own, so a plain click opens the menu at once.
    add->setPopupMode(QToolButton::InstantPopup);
    bar->addAction(add);

    // load() calls showBody() before its first await, so the stack must exist and be in the layout
    // before the load starts.
    m_body = new QStackedWidget(this);
    layout()->addWidget(m_body);
    halvo_log::runDetached(load());
    // After the first frame, while the screen is still there.
    QTimer::singleShot(0, this, [this] { patchContext(); });
}

ArtifactDetailScreen::~ArtifactDetailScreen()
{
    // A page destroyed before its timer fired has merged nothing, and must not remove keys that
    // somebody else set.
    if (m_patched)
        removeArtifactNodeContext(m_services.context);
}

// Publishes which artifact is on screen, taken from the index record. m_patched lets this happen
// once per page and tells the destructor that there is something to remove. Missing optional
// values are published as empty strings.
void ArtifactDetailScreen::patchContext()
{
    if (m_patched || !m_services.context)
        return;
    m_patched = true;
    m_services.context->mergeExtra({{u"kind"_s, u"artifact_node"_s},
                                    {u"artifact_tenant"_s, m_artifact->tenant},
                                    {u"artifact_slug"_s, m_artifact->slug},
                                    {u"artifact_title"_s, m_artifact->title},
                                    {u"artifact_parent_of"_s, m_artifact->parent.value_or(QString())},
                                    {u"implementation_status"_s, m_artifact->implementationStatus.value_or(QString())}});
}

// Fetches the detail record and shows the outcome. The ring is shown first; afterwards either
// m_error or m_detail is set, followed by showBody() and loaded(). A result that has been
// overtaken changes nothing and emits nothing.
QCoro::Task<void> ArtifactDetailScreen::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    showBody();
    auto client = m_services.client;
    // The copy and the client live in the coroutine, so the request does not depend on the page's
    // members while it is suspended.
    Artifact record = *m_artifact;
    std::optional<Artifact> detail;
    // The outcome is kept in locals until the ticket has been checked; writing m_error in the
    // catch block would let a stale failure replace the state of a newer load.
    std::optional<QString> failure;
    try {
        detail = co_await loadArtifactDetail(client, record);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"artifacts.detail_load"_s,
                                  u"Requirements und Iterations konnten nicht geladen werden."_s);
    }
    // A load started later owns the screen; this result is stale.
    if (!ticket)
        co_return;
    m_loading = false;
    // After a failure m_detail keeps its earlier value, but showBody() shows the error as long as
    // m_error is set. The next load() clears m_error before it asks again.
    if (failure)
        m_error = failure;
    else
        m_detail = std::move(detail);
    showBody();
    emit loaded();
}

// Loads the whole index anew and takes over just the children of this artifact. A failed request,
// or an index that no longer holds the slug, leaves the old children in place and reports nothing
// to the caller.
QCoro::Task<void> ArtifactDetailScreen::reloadTreeChildren()
{
    QPointer self(this);
    auto client = m_services.client;
    // The reference is copied so that the record can still be refilled if the page closes during
    // the request; self is then needed for the redraw alone.
    const ArtifactRef artifact = m_artifact;
    ArtifactTree fresh;
    try {
        fresh = assembleArtifactTree(co_await loadAllArtifacts(client));
    } catch (const std::exception &) {
        // The old children stay.
        co_return;
    }
    // For an unknown slug value() returns a null reference, which the next check catches.
    const ArtifactRef found = fresh.bySlug.value(artifact->slug);
    if (!found)
        co_return;
    // The shared record is refilled in place; the root screen shows it the
    // next time it builds its cards. The shared slug map stays as it is.
    artifact->children = found->children;
    if (self)
        showBody();
}

// Returns the detail record once one was loaded, and the index record until then. The reference
// may point into m_detail, so it must not be kept across a later load().
const Artifact &ArtifactDetailScreen::shown() const
{
    return m_detail ? *m_detail : *m_artifact;
}

bool ArtifactDetailScreen::expanded(Section section) const
{
    switch (section) {
    case Section::requirements:
        return m_requirementsExpanded;
    case Section::iterations:
        return m_iterationsExpanded;
    case Section::subArtifacts:
        break;
    }
    // Sub-artifacts leave the switch and end here, so a value is returned on each path.
    return m_subArtifactsExpanded;
}

// Flips one section and redraws from the records already held; no request is made. The flags are
// members, so they outlast the rebuilt widgets and a reload.
void ArtifactDetailScreen::toggle(Section section)
{
    switch (section) {
    case Section::requirements:
        m_requirementsExpanded = !m_requirementsExpanded;
        break;
    case Section::iterations:
        m_iterationsExpanded = !m_iterationsExpanded;
        break;
    case Section::subArtifacts:
        m_subArtifactsExpanded = !m_subArtifactsExpanded;
        break;
    }
    showBody();
}

// Replaces the whole content of the stack. Loading is checked before the error, so a redraw that
// reloadTreeChildren() asks for during a load still shows the ring.
void ArtifactDetailScreen::showBody()
{
    clearPlanningBody(m_body);
    if (!m_loading && !m_error) {
        m_body->addWidget(buildBody(m_body));
        return;
    }
    auto *page = new QWidget(m_body);
    auto *column = new QVBoxLayout(page);
    m_body->addWidget(page);
    if (m_loading) {
        // The stretches of 1 above and 2 below put the ring in the upper third: of 300 free
        // pixels, 100 lie above it and 200 below.
        column->addStretch(1);
        column->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, page), 0, Qt::AlignHCenter);
        column->addStretch(2);
    } else {
        // A failed load is told as one, with a retry: never as an artifact
        // without requirements.
        addPlanningErrorState(page, column, *m_error, u"artifactDetailError"_s, u"artifactDetailRetry"_s, [this] {
            halvo_log::runDetached(load());
        });
    }
}

// Builds the list from two records: card and sub-artifacts from m_artifact, requirements and
// iterations from shown(). A section without entries is left out with its header, while a
// collapsed one keeps the header and its count.
QWidget *ArtifactDetailScreen::buildBody(QWidget *parent)
{
    const auto &scheme = planningScheme();
    const PlanningScroll list = makePlanningScroll(u"artifactDetailList"_s, QMargins(16, 12, 16, 24), 4, parent);
    QScrollArea *scroll = list.scroll;
    QWidget *content = list.content;
    QVBoxLayout *column = list.column;

    // The header card always shows the index record.
    auto *card = new QFrame(content);
    card->setObjectName(u"artifactHeaderCard"_s);
    card->setStyleSheet(u"#artifactHeaderCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    cardColumn->setSpacing(8);
    auto *keyRow = new QHBoxLayout;
    auto *key = planningText(m_artifact->tenant + u" · "_s + m_artifact->slug, card, 0, scheme.outline);
    key->setFont(planningMonoFont(12));
    keyRow->addWidget(key, 1);
    if (m_artifact->implementationStatus) {
        auto *badge = planningBadge(*m_artifact->implementationStatus,
                                    QColor::fromRgba(implementationStatusColor(m_artifact->implementationStatus)), card);
        badge->setObjectName(u"artifactStatusBadge"_s);
        keyRow->addWidget(badge);
    }
    cardColumn->addLayout(keyRow);
    if (m_artifact->description && !m_artifact->description->isEmpty()) {
        auto *description = planningText(*m_artifact->description, card, 14, scheme.onSurface);
        description->setWordWrap(true);
        cardColumn->addWidget(description);
    }
    column->addWidget(card);
    column->addSpacing(8);

    // The reference is used only while the widgets are built; callbacks that run later capture
    // copies instead.
    const Artifact &record = shown();
    if (!record.requirements.isEmpty()) {
        column->addWidget(sectionHeader(u"Requirements (%1)"_s.arg(record.requirements.size()), m_requirementsExpanded,
                                        [this] { toggle(Section::requirements); }, content));
        if (m_requirementsExpanded) {
            // The lambda copies the requirement, because a later load() replaces m_detail and a
            // reference into its list would dangle.
            for (const Requirement &requirement : record.requirements)
                column->addWidget(requirementTile(requirement, [this, requirement] { editRequirement(requirement); },
                                                  content));
        }
    }
    if (!record.iterations.isEmpty()) {
        column->addWidget(sectionHeader(u"Iterations (%1)"_s.arg(record.iterations.size()), m_iterationsExpanded,
                                        [this] { toggle(Section::iterations); }, content));
        if (m_iterationsExpanded) {
            for (const Iteration &iteration : record.iterations) {
                // An iteration "I3" in state "done" titled "Login" reads "· I3 [done] Login". One
                // arg() call takes all three values, so a "%1" in a title is not replaced.
                auto *line = planningText(u"· %1 [%2] %3"_s.arg(iteration.id, iteration.state, iteration.title), content,
                                          0, scheme.outline);
                line->setObjectName(u"iterationLine"_s);
                line->setFont(planningMonoFont(12));
                line->setContentsMargins(12, 2, 0, 2);
                column->addWidget(line);
            }
        }
    }
    // The sub-artifacts come from the index record's children list.
    if (!m_artifact->children.isEmpty()) {
        column->addWidget(sectionHeader(u"Sub-Artifacts (%1)"_s.arg(m_artifact->children.size()),
                                        m_subArtifactsExpanded, [this] { toggle(Section::subArtifacts); }, content));
        if (m_subArtifactsExpanded) {
            for (const ArtifactRef &child : m_artifact->children)
                column->addWidget(subArtifactTile(*child, [this, child] { openChild(child); }, content));
        }
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    return scroll;
}

HALVO_PAGE_WAY({"artifactDetailScreen", "page:artifactDetailScreen", "subArtifactTile"});
void ArtifactDetailScreen::openChild(const ArtifactRef &child)
{
    // The child page gets the same slug map, so its own addSubArtifact() counts in the same
    // records as this page.
    auto *page = new ArtifactDetailScreen(m_services, child, m_bySlug);
    halvo_pluggable_ui::pushPage(this, page);
    emit pageOpened(page);
}

HALVO_DIALOG_WAY({"requirementEditSheet", "page:artifactDetailScreen", "requirementTile"});
// Opens a sheet to edit one requirement. Saving runs submitRequirementEdit() while the sheet stays
// open: success closes it and shows a message, failure is told inside it with the typed text still
// there. editFinished() reports either outcome while the page exists.
void ArtifactDetailScreen::editRequirement(const Requirement &requirement)
{
    const auto &scheme = planningScheme();
    auto *content = new QWidget;
    content->setObjectName(u"requirementEditSheet"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 20);
    column->setSpacing(10);
    column->addWidget(planningText(requirement.id + u" bearbeiten"_s, content, 18, scheme.onSurface, true));
    column->addWidget(planningText(u"Aussage"_s, content, 12, scheme.onSurfaceVariant));
    auto *statement = new QPlainTextEdit(requirement.statement, content);
    statement->setObjectName(u"requirementStatement"_s);
    // Room for four lines plus 16 pixels: a line spacing of 18 gives 18 * 4 + 16 = 88. Longer
    // statements scroll inside the field.
    statement->setFixedHeight(statement->fontMetrics().lineSpacing() * 4 + 16);
    column->addWidget(statement);
    auto *choices = new QHBoxLayout;
    auto *priorityColumn = new QVBoxLayout;
    priorityColumn->addWidget(planningText(u"Priorität"_s, content, 12, scheme.onSurfaceVariant));
    auto *priority = choiceBox(u"requirementPriority"_s, {u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s}, requirement.priority,
                               content);
    priorityColumn->addWidget(priority);
    auto *statusColumn = new QVBoxLayout;
    statusColumn->addWidget(planningText(u"Status"_s, content, 12, scheme.onSurfaceVariant));
    auto *status = choiceBox(u"requirementStatus"_s,
                             {u"open"_s, u"in_progress"_s, u"met"_s, u"partial"_s, u"blocked"_s, u"withdrawn"_s},
                             requirement.status, content);
    statusColumn->addWidget(status);
    choices->addLayout(priorityColumn, 1);
    choices->addLayout(statusColumn, 1);
    column->addLayout(choices);
    // A failed send says why here, with what was typed.
    auto *failure = planningText(QString(), content, 13, scheme.error);
    failure->setObjectName(u"requirementEditFailure"_s);
    failure->setWordWrap(true);
    failure->hide();
    column->addWidget(failure);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Abbrechen"_s, content);
    cancel->setObjectName(u"requirementEditCancel"_s);
    auto *save = halvo_pluggable_ui::makeFilledButton(u"requirementEditSave"_s, MaterialIcon("save"), u"Speichern"_s,
                                                      content);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);

    halvo_pluggable_ui::BottomSheet::Size size;
    size.fitContent = true;
    // The sheet can close and be deleted on its own, so the handlers below hold a QPointer and
    // check it before use.
    QPointer<halvo_pluggable_ui::BottomSheet> sheet = halvo_pluggable_ui::BottomSheet::open(this, content, size);
    statement->setFocus();
    connect(cancel, &QPushButton::clicked, content, [sheet] {
        if (sheet)
            sheet->close();
    });
    // The edit is sent while the sheet stays; sent, the sheet closes.
    QPointer self(this);
    auto *saving = new halvo_pluggable_ui::DialogSave(content);
    for (QWidget *control : std::initializer_list<QWidget *>{statement, priority, status, cancel})
        saving->addControl(control);
    saving->addButton(save, u"Wird gesendet…"_s);
    // Turns an error into the text for the sheet. An unknown outcome gets its own wording, because
    // calling it a plain failure would suggest that nothing had arrived. Both kinds are reported
    // under the same name.
    saving->showFailureIn(failure, [self](std::exception_ptr error) {
        if (self)
            emit self->editFinished(false);
        // Sent without an answer that tells: it may stand at the coordinator.
        if (platform::outcomeUnknown(error)) {
            return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error),
                                              u"artifacts.requirement_edit"_s,
                                              u"Auf den Requirement-Edit kam keine Antwort."_s)
                   + u"\nDie Änderung ist vielleicht trotzdem angekommen: erneutes Senden sieht zuerst beim "
                     u"Coordinator nach und sendet sie nur, wo sie fehlt."_s;
        }
        return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error),
                                          u"artifacts.requirement_edit"_s,
                                          u"Requirement-Edit konnte nicht gesendet werden."_s);
    });
    connect(save, &QPushButton::clicked, content, [self, sheet, saving, requirement, statement, priority, status] {
        // Nothing is sent once the page is gone or the sheet is on its way out, as the result
        // would have nowhere to show.
        if (!self || !sheet || sheet->isClosing())
            return;
        // The inputs are read once, before the send starts, and captured by value; the coroutine
        // never goes back to the widgets.
        const QString text = statement->toPlainText().trimmed();
        const QString chosenPriority = priority->currentText();
        const QString chosenStatus = status->currentText();
        saving->run([self, requirement, chosenPriority, chosenStatus, text]() -> QCoro::Task<void> {
            if (self)
                co_await self->submitRequirementEdit(requirement, chosenPriority, chosenStatus, text);
        },
                    [self, sheet] {
                        // The sheet closes even if the page is gone, but the message and the
                        // signal need the page, so self is checked after that.
                        if (sheet)
                            sheet->close();
                        if (!self)
                            return;
                        halvo_pluggable_ui::MessageBar::show(self, u"Änderung gesendet — der Worker übernimmt sie."_s);
                        emit self->editFinished(true);
                    });
    });
}

HALVO_SUBMISSION_WAY("requirement edit");
// Sends the edit to the coordinator's main thread as a readable text plus a JSON context with the
// same new values. Returning normally counts as sent; every failure leaves as an exception for the
// sheet to show. The parameters are taken by value because the coroutine suspends, and references
// could dangle by then.
QCoro::Task<void> ArtifactDetailScreen::submitRequirementEdit(Requirement before, QString priority, QString status,
                                                              QString statement)
{
    const QString text = requirementEditText(m_artifact->slug, before, priority, status, statement);
    Json context = Json::object();
    context["kind"] = "requirement_edit";
    context["artifact_slug"] = m_artifact->slug.toStdString();
    context["requirement_id"] = before.id.toStdString();
    context["new_priority"] = priority.toStdString();
    context["new_status"] = status.toStdString();
    context["new_statement"] = statement.toStdString();
    // The local shared_ptr keeps the notifier alive during the await, even if the page and its
    // services go away.
    std::shared_ptr<ThreadNotifier> threads = m_services.threads;
    if (!threads)
        throw platform::WordedError("StateError: no thread pipeline", {});
    // Once: pressed again while it goes nothing is sent, and after a send
    // whose answer did not come the coordinator is looked at first.
    const SendAgainResult result =
        co_await threads->submitOnce(m_services.machine, u"coordination:main"_s, text, context, u"text"_s);
    // An edit still on its way is thrown as an error; returning here would close the sheet and
    // announce it as sent.
    if (result == SendAgainResult::underway)
        throw platform::WordedError("StateError: the same edit is underway",
                                    platform::Words(u"Diese Änderung ist schon unterwegs."_s,
                                                    u"This edit is on its way already."_s));
}

HALVO_PAGE_WAY({"requirementAddScreen", "page:artifactDetailScreen", "artifactAddMenu>addRequirement"});
// Opens the form for a new requirement. Its callback ignores both arguments and runs load(), since
// the detail record brings the complete list; the index is not needed for that.
void ArtifactDetailScreen::addRequirement()
{
    QPointer self(this);
    auto *form = new RequirementAddScreen(m_services, m_artifact->slug, m_artifact->title,
                                          [self](const QString &, const QString &) {
                                              if (self)
                                                  halvo_log::runDetached(self->load());
                                          });
    halvo_pluggable_ui::pushPage(this, form);
    emit pageOpened(form);
}

HALVO_PAGE_WAY({"subArtifactAddScreen", "page:artifactDetailScreen", "artifactAddMenu>addSubArtifact"});
// Counts the existing children, asks for confirmation when the level is getting crowded, then
// opens the form. Declining, or the page closing during the question, ends it without a form.
QCoro::Task<void> ArtifactDetailScreen::addSubArtifact()
{
    QPointer self(this);
    // Counted from the root screen's last load: sub-artifacts created since
    // do not count until it reloads.
    int count = 0;
    // as_const keeps the loop from detaching the shared map, which would copy it if it is shared.
    for (const ArtifactRef &record : std::as_const(*m_bySlug)) {
        // Counts direct children: with parents "a", "a" and "b", the artifact "a" has 2. A record
        // without a parent never matches, as an empty optional is not equal to any string.
        if (record->parent == m_artifact->slug)
            ++count;
    }
    if (const HierarchyCheck check = hierarchyCheckFor(count); check != HierarchyCheck::none) {
        const QString n = QString::number(count);
        bool confirmed = false;
        // Even the block level can be overridden; it differs from the warning in its text, button
        // labels and look.
        if (check == HierarchyCheck::block) {
            const QString text =
                u"Dieser Knoten hat schon %1 sub-artifacts. Beim Anlegen verlierst du die 7-9-Übersicht endgültig. "
                u"Vorschlag: ein Sub-Artifact (z.B. \"<thema>-collection\") einziehen, ältere darunter gruppieren, "
                u"dann das neue dort anlegen.\n\nTrotzdem hier direkt anlegen?"_s.arg(n);
            confirmed = co_await askConfirmation(this, u"10+ — Tree-Übersicht weg"_s, text,
                                                 u"Abbrechen + gruppieren"_s, u"Ja, ich weiß"_s,
                                                 hierarchyBlockLook());
        } else {
            const QString text = u"Dieser Knoten hat schon %1 sub-artifacts. Bei 10+ wird das Tree unübersichtlich "
                                 u"(7-9-Regel pro Ebene). Trotzdem anlegen, oder erst eine Gruppierungs-Ebene "
                                 u"einziehen?"_s.arg(n);
            confirmed = co_await askConfirmation(this, u"Knapp am 7-9-Limit"_s, text, u"Abbrechen"_s,
                                                 u"Trotzdem anlegen"_s, hierarchyWarnLook());
        }
        // The dialog was awaited, so the page may be gone; self must be checked before the members
        // are used for the form below.
        if (!self || !confirmed)
            co_return;
    }
    auto *form = new SubArtifactAddScreen(m_services, m_artifact->tenant, m_artifact->slug, m_artifact->title,
                                          [self](const QString &) {
                                              if (!self)
                                                  return;
                                              // The page goes in as a parameter and not as a
                                              // capture: parameters are copied into the coroutine,
                                              // while captures live in the temporary lambda and
                                              // would be gone after the first suspension.
                                              halvo_log::runDetached([](QPointer<ArtifactDetailScreen> screen)
                                                                         -> QCoro::Task<void> {
                                                  // The children come first, from the index, and then
                                                  // the detail. reloadTreeChildren() swallows a failed
                                                  // request, so load() still follows, but the page may
                                                  // have closed meanwhile and is checked again.
                                                  co_await screen->reloadTreeChildren();
                                                  if (screen)
                                                      co_await screen->load();
                                              }(self));
                                          });
    halvo_pluggable_ui::pushPage(this, form);
    emit pageOpened(form);
}

} // namespace halvo_ai_kavra_app::artifacts
