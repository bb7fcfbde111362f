/*
 * Shows one tenant's artifacts as tiles per type and, once a type is chosen, as a list of cards
 * that can be filtered, sorted and opened in a detail page. A single dashboard reply feeds both
 * views: load stores the parsed records, and choosing a type, filter or sort only changes a member
 * and redraws from them. Every such change ends in showState, which discards the body and builds
 * it anew from the error, the records and the chosen type, in that order of precedence. Loading is
 * a coroutine, so the screen can be deleted while a request is still under way.
 */
#include "halvo_ai_kavra_app/studio/views/artifact_type_overview_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

namespace {

// Takes the color as 0xAARRGGBB, so the alpha byte has to be given: 0xFFEF6C00 is fully opaque.
QLabel *dashColored(const QString &text, quint32 color, QWidget *parent)
{
    return studioSmallLabel(text, QColor::fromRgba(color), parent);
}

} // namespace

ArtifactTypeOverviewScreen::ArtifactTypeOverviewScreen(StudioServices services, StudioTenantRef tenant,
                                                       const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
    , m_clock(clock)
{
    setObjectName(u"artifactTypeOverviewScreen"_qs);
    m_bar = setUpStudioPage(this, m_tenant.tenantName + u" · Artifacts"_qs);
    m_bar->setAutoFillBackground(true);
    m_bar->setStyleSheet(u"QFrame#pageBar { background: %1; } QLabel { color: white; }"_qs.arg(m_tenant.tenantColor.name()));
    // The back arrow and Escape first leave a chosen type, then the screen.
    const auto leaveType = [this] {
        // False means no type was chosen and nothing changed, which the arrow's handler below
        // takes as the signal to close the page.
        if (!m_type)
            return false;
        selectType(std::nullopt);
        return true;
    };
    halvo_pluggable_ui::setBackStep(this, leaveType);
    // Drops any handler connected earlier with this screen as receiver. It would otherwise run
    // beside the one below, and a click meant only to leave the type could do more than that.
    disconnect(m_bar, &halvo_pluggable_ui::PageBar::backRequested, this, nullptr);
    connect(m_bar, &halvo_pluggable_ui::PageBar::backRequested, this, [this, leaveType] {
        if (!leaveType())
            closeStudioPage(this);
    });
    if (auto *back = m_bar->findChild<QToolButton *>(u"backButton"_qs))
        back->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("arrow_back"), Qt::white, 24));
    m_refreshSpinner = new halvo_pluggable_ui::ProgressRing(18, 2.0, m_bar);
    m_refreshSpinner->setObjectName(u"dashboardRefreshSpinner"_qs);
    m_refreshSpinner->setColor(Qt::white);
    m_refreshSpinner->hide();
    m_bar->addAction(m_refreshSpinner);
    m_refresh = halvo_pluggable_ui::makeIconButton(u"dashboardRefresh"_qs, MaterialIcon("refresh"), u"Neu laden"_qs,
                                                   Qt::white, 22, m_bar);
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, &ArtifactTypeOverviewScreen::reload);
    m_bar->addAction(m_refresh);
    // The body gets its own host, so that clearing m_bodyColumn on each redraw leaves the bar in
    // place.
    auto *host = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(host);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(host);
    // Has to come last: load calls showState before its first wait, and that uses the bar, the
    // refresh button, the spinner and m_bodyColumn.
    reload();
}

// Ignores the call while a load is running, so repeated clicks on refresh or retry lead to one
// request at a time. This works because load sets m_loading before it first suspends.
void ArtifactTypeOverviewScreen::reload()
{
    if (m_loading)
        return;
    halvo_log::runDetached(load());
}

// Fetches the dashboard and stores either the new records or an error text. A failure leaves the
// earlier records in m_records, hidden behind the error; the next load clears the error first, so
// they are visible again while it runs.
QCoro::Task<void> ArtifactTypeOverviewScreen::load()
{
    // Becomes null if the screen is deleted during the wait below, since the coroutine can resume
    // after that.
    QPointer self(this);
    m_loading = true;
    m_error.reset();
    showState();
    // Copied into locals before the wait, because the parse and the catch block run before the
    // check on self and must not read members. The copied pointer also keeps the client alive for
    // the whole request.
    auto client = m_services.client;
    const QString tenant = m_tenant.tenant;
    const platform::Language language = halvo_pluggable_ui::screenLanguage(this);
    std::optional<QList<DashNode>> records;
    QString failure;
    try {
        // Parsing sits inside the try as well, so a reply that makes readDashboard throw ends in
        // the same error display as a failed request.
        records = readDashboard(co_await client->getArtifactsDashboard(), tenant);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"studio.dashboard"_qs, {}, language);
    }
    // No member may be touched before this check. A deleted screen ends here without emitting
    // settled.
    if (!self)
        co_return;
    // Cleared before showState, which reads it to swap the spinner back for the refresh button.
    m_loading = false;
    if (records)
        m_records = std::move(records);
    else
        m_error = failure;
    showState();
    // Emitted after the redraw, on success and failure alike, so a listener finds the new content
    // already built.
    emit settled();
}

// Passing nullopt goes back to the tiles. The filter and sort order are left as they are and so
// carry over to the next type chosen. The type is taken by value because showState clears away the
// tile whose click handler supplied it.
void ArtifactTypeOverviewScreen::selectType(std::optional<QString> type)
{
    m_type = std::move(type);
    showState();
}

void ArtifactTypeOverviewScreen::setFilter(DashStatusFilter filter)
{
    m_filter = filter;
    showState();
}

void ArtifactTypeOverviewScreen::setSort(DashSortBy sort)
{
    m_sort = sort;
    showState();
}

// Rebuilds only when the tiles are showing and the window's new width calls for a different number
// of columns. Widths that give the same number are handled by the grid's stretch, and the list
// does not depend on m_columns at all.
void ArtifactTypeOverviewScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_type && m_records && !m_error && dashboardColumns(window()->width()) != m_columns)
        showState();
}

// Brings the title, the bar and the body in line with the members; call it after changing any of
// them. During a reload the earlier records stay in view and only the bar's spinner shows the
// activity.
void ArtifactTypeOverviewScreen::showState()
{
    // The bar must hold a label of this name; the back button below is optional.
    m_bar->findChild<QLabel *>(u"pageTitle"_qs)
        ->setText(m_tenant.tenantName + u" · "_qs + (m_type ? artifactTypeLabel(*m_type) : u"Artifacts"_qs));
    if (auto *back = m_bar->findChild<QToolButton *>(u"backButton"_qs))
        back->setToolTip(m_type ? u"Zurück zu den Typen"_qs : u"Zurück"_qs);
    m_refresh->setVisible(!m_loading);
    m_refresh->setEnabled(!m_loading);
    m_refreshSpinner->setVisible(m_loading);
    // Without this, each redraw would add another scroll area below the previous one. Widgets from
    // an earlier call must therefore not be kept for later use.
    clearStudioLayout(m_bodyColumn);
    if (m_error) {
        auto *box = new QWidget(this);
        box->setObjectName(u"dashboardError"_qs);
        halvo_pluggable_ui::markAsFailureDisplay(box);
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(studioIcon(MaterialIcon("error_outline"), shellScheme().error, 40, box), 0, Qt::AlignHCenter);
        auto *text = new QLabel(*m_error, box);
        text->setObjectName(u"dashboardErrorText"_qs);
        // Plain text shows any markup characters in the message literally instead of interpreting
        // them.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        auto *retry = halvo_pluggable_ui::makeFilledButton(u"dashboardRetry"_qs, MaterialIcon("refresh"),
                                                           halvo_pluggable_ui::retryText(this), box);
        connect(retry, &QPushButton::clicked, this, &ArtifactTypeOverviewScreen::reload);
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_bodyColumn->addWidget(box);
        return;
    }
    // True only until a load has succeeded once, which includes a retry after a failed first load.
    // A list that is present but empty goes on to the tiles, which have their own note for it.
    if (!m_records) {
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(studioSpinner(this));
        m_bodyColumn->addStretch(1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content take the width of the viewport, so with the horizontal bar switched off the
    // texts have to fit that width instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_type ? buildList(scroll) : buildTiles(scroll));
    m_bodyColumn->addWidget(scroll);
}

// Builds the summary band and one tile per artifact type; m_records must be set. An empty list
// still gets the band, followed by a note in place of the grid.
QWidget *ArtifactTypeOverviewScreen::buildTiles(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(u"dashboardTypes"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    const QList<DashNode> &records = *m_records;
    const auto byType = dashboardByType(records);
    // Adds up the open requirements across all types: two artifacts with 2 and 3 open ones give 5
    // here, next to an artifact count of 2.
    int openSum = 0;
    for (const DashNode &node : records)
        openSum += node.open;
    auto *band = new QFrame(content);
    band->setObjectName(u"dashboardSummary"_qs);
    // HexArgb writes the alpha channel into the style sheet; plain name() would drop it.
    band->setStyleSheet(u"QFrame#dashboardSummary { background: %1; border-radius: 12px; }"_qs.arg(
        studioTint(m_tenant.tenantColor, 0.12).name(QColor::HexArgb)));
    auto *figures = new QHBoxLayout(band);
    figures->setContentsMargins(16, 14, 16, 14);
    const QList<QPair<int, QString>> summary{
        {int(records.size()), u"Artifacts"_qs}, {int(byType.size()), u"Typen"_qs}, {openSum, u"offene Reqs"_qs}};
    for (const auto &[value, label] : summary) {
        auto *figure = new QVBoxLayout;
        figure->setSpacing(0);
        auto *number = new QLabel(QString::number(value), band);
        number->setObjectName(u"dashboardFigure:"_qs + label);
        QFont big = number->font();
        // Scales the inherited size, so 10 points become 18. This needs a font sized in points, as
        // pointSizeF returns -1 for one set in pixels.
        big.setPointSizeF(big.pointSizeF() * 1.8);
        big.setWeight(QFont::Bold);
        number->setFont(big);
        halvo_pluggable_ui::setTextColor(number, m_tenant.tenantColor);
        number->setAlignment(Qt::AlignCenter);
        figure->addWidget(number);
        auto *caption = studioSmallLabel(label, shellScheme().onSurfaceVariant, band);
        caption->setAlignment(Qt::AlignCenter);
        figure->addWidget(caption);
        figures->addLayout(figure, 1);
    }
    column->addWidget(band);
    // Set before the early return for an empty list too. Otherwise resizeEvent would compare with
    // an outdated number and could rebuild the page on every resize step.
    m_columns = dashboardColumns(window()->width());
    if (records.isEmpty()) {
        auto *none = new QLabel(u"(keine Artifacts in "_qs + m_tenant.tenantName + u")"_qs, content);
        none->setObjectName(u"dashboardNoArtifacts"_qs);
        halvo_pluggable_ui::setTextColor(none, shellScheme().outline);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        column->addStretch(1);
        return content;
    }
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < byType.size(); ++i) {
        const auto &[type, count] = byType.at(i);
        auto *tile = new StudioTapArea(content, StudioTapArea::Look::card, 12, shellScheme().surfaceContainer);
        tile->setObjectName(u"dashboardType:"_qs + type);
        tile->setAccessibleName(artifactTypeLabel(type));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(14, 14, 14, 14);
        tileColumn->setSpacing(6);
        auto *top = new QHBoxLayout;
        // The icon is a character in the label's text and needs the icon font set on the next line
        // to appear as a picture.
        auto *icon = new QLabel(halvo_pluggable_ui::materialIconText(artifactTypeIcon(type)), tile);
        icon->setFont(halvo_pluggable_ui::materialIconFont(22));
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 10px; }"_qs.arg(
            m_tenant.tenantColor.name(), studioTint(m_tenant.tenantColor, 0.15).name(QColor::HexArgb)));
        top->addWidget(icon);
        top->addStretch(1);
        auto *badge = studioChip(QString::number(count), Qt::white, m_tenant.tenantColor, 10, tile);
        top->addWidget(badge, 0, Qt::AlignTop);
        tileColumn->addLayout(top);
        auto *label = new halvo_pluggable_ui::ElidedLabel(artifactTypeLabel(type), 2, tile);
        label->setObjectName(u"dashboardTypeLabel"_qs);
        // As wide as its tile, which the grid shares out; cut to two lines there.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont labelFont = label->font();
        labelFont.setWeight(QFont::Medium);
        label->setFont(labelFont);
        tileColumn->addWidget(label);
        tileColumn->addWidget(studioSmallLabel(artifactCountText(count), shellScheme().outline, tile));
        tile->passClicksThrough();
        // The capture copies the string, because the structured binding refers into byType, which
        // no longer exists when a click arrives.
        connect(tile, &QAbstractButton::clicked, this, [this, type = type] { selectType(type); });
        // Fills the grid row by row: with 3 columns, index 4 lands in row 1, column 1. m_columns
        // must be at least 1 for the division.
        grid->addWidget(tile, i / m_columns, i % m_columns);
    }
    // Columns without a tile get the same stretch, so a single type in a three-column grid takes
    // about a third of the width instead of all of it.
    for (int c = 0; c < m_columns; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addStretch(1);
    return content;
}

// Builds the filter chips, the sort menu and the cards of the chosen type. Both m_records and
// m_type must be set, which showState checks before calling. The controls are built even when no
// card matches, so the filter can still be changed.
QWidget *ArtifactTypeOverviewScreen::buildList(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(u"dashboardList"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    const QList<QPair<DashStatusFilter, QString>> filters{{DashStatusFilter::all, u"Alle"_qs},
                                                          {DashStatusFilter::hasOpen, u"Offen"_qs},
                                                          {DashStatusFilter::inProgress, u"In Arbeit"_qs},
                                                          {DashStatusFilter::done, u"Fertig"_qs}};
    for (const auto &[filter, label] : filters) {
        auto *chip = new QPushButton(label, content);
        chip->setObjectName(u"dashboardFilter:"_qs + label);
        // The chips are not in an exclusive group. Clicking the active one unchecks it for a
        // moment, but setFilter rebuilds the list and the new chips take their state from m_filter
        // again.
        chip->setCheckable(true);
        chip->setChecked(filter == m_filter);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px; background: "
                            "transparent; } QPushButton:checked { background: %2; border-color: %3; }"_qs.arg(
                                shellScheme().outlineVariant.name(), studioTint(m_tenant.tenantColor, 0.18).name(QColor::HexArgb),
                                m_tenant.tenantColor.name()));
        connect(chip, &QPushButton::clicked, this, [this, filter = filter] { setFilter(filter); });
        controls->addWidget(chip);
    }
    controls->addStretch(1);
    auto *sort = halvo_pluggable_ui::makeIconButton(u"dashboardSort"_qs, MaterialIcon("sort"), u"Sortieren"_qs, {}, 22,
                                                    content);
    // The button has no action of its own, so a click opens the menu at once.
    sort->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu does not take ownership; the menu is then deleted
    // together with it.
    auto *menu = new QMenu(sort);
    const QList<QPair<DashSortBy, QString>> sorts{{DashSortBy::lastTouched, u"Zuletzt geändert"_qs},
                                                  {DashSortBy::openCount, u"Offene Reqs"_qs},
                                                  {DashSortBy::metPct, u"Fortschritt %"_qs},
                                                  {DashSortBy::title, u"Titel A–Z"_qs}};
    for (const auto &[order, label] : sorts) {
        QAction *action = menu->addAction(label);
        action->setCheckable(true);
        action->setChecked(order == m_sort);
        connect(action, &QAction::triggered, this, [this, order = order] { setSort(order); });
    }
    sort->setMenu(menu);
    controls->addWidget(sort);
    column->addLayout(controls);
    const QList<DashNode> nodes = dashboardList(*m_records, *m_type, m_filter, m_sort);
    if (nodes.isEmpty()) {
        auto *none = new QLabel(u"(keine Treffer mit diesem Filter)"_qs, content);
        none->setObjectName(u"dashboardNoMatch"_qs);
        halvo_pluggable_ui::setTextColor(none, shellScheme().outline);
        none->setAlignment(Qt::AlignCenter);
        column->addSpacing(24);
        column->addWidget(none);
    }
    for (const DashNode &node : nodes)
        column->addWidget(buildCard(node, content));
    column->addStretch(1);
    return content;
}

// Builds the clickable card of one artifact, from its title and state through progress and open
// items to the footer. Parts without data are mostly left out, so cards differ in height.
QWidget *ArtifactTypeOverviewScreen::buildCard(const DashNode &node, QWidget *parent)
{
    auto *card = new StudioTapArea(parent, StudioTapArea::Look::card, 12, shellScheme().surfaceContainer);
    card->setObjectName(u"dashboardCard:"_qs + node.slug);
    card->setAccessibleName(node.title);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new StudioElidedLabel(node.title, card);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    texts->addWidget(title);
    auto *slug = studioSmallLabel(node.slug, shellScheme().outline, card);
    slug->setFont(studioMonoFont(9));
    texts->addWidget(slug);
    head->addLayout(texts, 1);
    // A missing state and an empty one are treated alike: no badge, and the texts take the full
    // width.
    if (node.state && !node.state->isEmpty()) {
        const QColor color = QColor::fromRgba(dashStateColor(*node.state));
        auto *badge = studioChip(*node.state, color, studioTint(color, 0.15), 8, card);
        badge->setObjectName(u"dashboardStateBadge"_qs);
        head->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(head);
    // Also guards the division below, which needs a total of at least 1.
    if (node.total < 1) {
        column->addWidget(studioSmallLabel(u"(keine Requirements)"_qs, shellScheme().outline, card));
    } else {
        auto *progressRow = new QHBoxLayout;
        auto *bar = new QProgressBar(card);
        bar->setRange(0, 1000);
        // The bar takes whole numbers, so progress is counted in thousandths: 3 of 8 gives 375,
        // and 1 of 3 is cut to 333. The cap turns 9 of 8 into 1000, because QProgressBar ignores a
        // value outside its range; the label beside it still reads 9/8.
        bar->setValue(int(std::min(1.0, double(node.met) / node.total) * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        // Green marks a complete artifact: 8 of 8 and 9 of 8 both get it, while 7 of 8 keeps the
        // tenant's color.
        const QColor fill = node.met >= node.total ? QColor::fromRgba(0xFF43A047) : m_tenant.tenantColor;
        bar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 3px; } QProgressBar::chunk { "
                           "background: %2; border-radius: 3px; }"_qs.arg(shellScheme().surfaceContainerHighest.name(),
                                                                           fill.name()));
        progressRow->addWidget(bar, 1);
        progressRow->addWidget(studioSmallLabel(u"%1/%2 met"_qs.arg(node.met).arg(node.total), shellScheme().onSurface, card));
        column->addLayout(progressRow);
        auto *counters = new QHBoxLayout;
        counters->setSpacing(12);
        // Counts of zero are left out, so a row without any of the three holds only the stretch.
        if (node.open > 0)
            counters->addWidget(dashColored(u"%1 offen"_qs.arg(node.open), 0xFFEF6C00, card));
        if (node.inProgress > 0)
            counters->addWidget(dashColored(u"%1 in Arbeit"_qs.arg(node.inProgress), 0xFF1976D2, card));
        if (node.blocked > 0)
            counters->addWidget(dashColored(u"%1 blockiert"_qs.arg(node.blocked), 0xFFD32F2F, card));
        counters->addStretch(1);
        column->addLayout(counters);
    }
    // Lists every entry it is given. There is no limit here, so whoever fills topOpen decides how
    // long a card can get.
    if (!node.topOpen.isEmpty()) {
        column->addWidget(studioSectionHeader(u"TOP OFFEN"_qs, card, 0.8));
        for (const DashOpenItem &item : node.topOpen) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            const QColor color = QColor::fromRgba(dashPriorityColor(item.priority));
            line->addWidget(studioChip(item.priority, color, studioTint(color, 0.15), 6, card));
            // Without a statement the id stands alone, so no separator is left dangling at the
            // end.
            auto *text = new StudioElidedLabel(item.statement.isEmpty() ? item.id : item.id + u" · "_qs + item.statement,
                                               card);
            QFont small = text->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            text->setFont(small);
            line->addWidget(text, 1);
            column->addLayout(line);
        }
    }
    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addWidget(studioIcon(MaterialIcon("schedule"), shellScheme().outline, 14, card));
    // The age is worked out once per redraw and does not advance by itself. The present time comes
    // from m_clock, so a test can supply a fixed one; an artifact with no recorded change shows a
    // dash.
    auto *when = studioSmallLabel(node.lastTouched ? dashRelativeTime(*node.lastTouched, m_clock.now()) : u"—"_qs,
                                  shellScheme().outline, card);
    when->setObjectName(u"dashboardLastTouched"_qs);
    footer->addWidget(when);
    if (node.iterations > 0) {
        footer->addSpacing(10);
        footer->addWidget(studioIcon(MaterialIcon("loop"), shellScheme().outline, 14, card));
        footer->addWidget(studioSmallLabel(u"%1 Iter."_qs.arg(node.iterations), shellScheme().outline, card));
    }
    footer->addStretch(1);
    footer->addWidget(studioIcon(MaterialIcon("chevron_right"), shellScheme().outline, 18, card));
    column->addLayout(footer);
    card->passClicksThrough();
    // Copies the whole node, since the list it comes from is local to buildList and gone before a
    // click.
    connect(card, &QAbstractButton::clicked, this, [this, node] { openDetail(node); });
    return card;
}

// A card shows once a type is chosen.
HALVO_PAGE_WAY({"entityDetailScreen", "page:artifactTypeOverviewScreen", "dashboardType:* / dashboardCard:*"});
// Opens the detail page of an artifact and returns it, so that a caller can go on working with it.
// The page receives the slug, the title and an empty JSON object, not the counts shown on the
// card.
QWidget *ArtifactTypeOverviewScreen::openDetail(const DashNode &node)
{
    // The store of recent entities is optional. Recording runs detached, so the page opens without
    // waiting for it to finish.
    if (m_services.recent)
        halvo_log::runDetached(m_services.recent->record(
            RecentEntity{u"artifact"_qs, m_tenant.tenant, node.slug, node.title, QDateTime::currentDateTime()}));
    auto *page = new EntityDetailScreen(m_services, m_tenant, u"artifact"_qs, node.slug, node.title, Json::object());
    pushStudioPage(this, page);
    // Emitted after the push, so a listener is told only once the page has been handed to the
    // stack.
    emit pageOpened(page);
    return page;
}

} // namespace halvo_ai_kavra_app::studio
