/*
 * Lists feedback reports under a filter toolbar and shows the chosen one in a detail area. A
 * filter change or refresh runs loadReports, which replaces the list; a tap on a tile runs
 * selectReport, which fetches the report with its screenshots. Both store their result in the
 * screen's members, and the refresh methods then redraw the widgets from those members, so state
 * has to be set before a refresh is called. Requests run as coroutines, and a ticket taken before
 * the wait decides afterwards whether the answer still counts.
 */
#include "feedback_admin/views/reports_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"

#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "feedback_admin/views/report_detail.h"
#include "feedback_admin/views/report_status_badge.h"
#include "halvo_base/text/count_text.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace feedback_admin {

using halvo_pluggable_ui::ColorScheme;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::bubbleScheme;
using kavra_admin::FleetElidedLabel;

namespace {

// The detail's delete, while the screen is there.
QCoro::Task<void> deleteSelectedOf(QPointer<FeedbackReportsScreen> screen)
{
    // The guarded pointer turns null when the screen is destroyed, and the task then ends without
    // doing anything.
    if (screen)
        co_await screen->deleteSelected();
}

} // namespace

// Tile ----------------------------------------------------------------------

QString ReportTile::listTime(const QDateTime &time)
{
    // The fixed locale keeps the month names English whatever language the system uses.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, u"MMM d, HH:mm"_qs);
}

// A tile copies what it shows and never changes afterwards. A new selection or changed report
// appears because refreshList builds new tiles.
ReportTile::ReportTile(const Report &report, bool selected, QWidget *parent)
    : QFrame(parent)
    , m_id(report.id)
    , m_selected(selected)
{
    setObjectName(u"reportTile"_qs);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const ColorScheme &scheme = bubbleScheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(halvo_pluggable_ui::makeIconLabel(reportStatusInfo(report.status).icon,
                                                     reportStatusColor(report.status), 20, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_email = new FleetElidedLabel(report.email, this);
    m_email->setObjectName(u"tileEmail"_qs);
    QFont emailFont = font();
    emailFont.setBold(selected);
    m_email->setFont(emailFont);
    texts->addWidget(m_email);
    // With app id "shop" and route "/cart" the line reads "shop • /cart"; without a route it is
    // the app id alone.
    QString subtitle = report.appId;
    if (report.route)
        subtitle += u" • "_qs + *report.route;
    m_subtitle = new FleetElidedLabel(subtitle, this);
    m_subtitle->setObjectName(u"tileSubtitle"_qs);
    m_subtitle->setFont(halvo_pluggable_ui::smallBodyFont());
    halvo_pluggable_ui::setTextColor(m_subtitle, scheme.onSurfaceVariant);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_time = new QLabel(listTime(report.submittedAt.value_or(report.createdAt)), this);
    m_time->setObjectName(u"tileTime"_qs);
    m_time->setFont(halvo_pluggable_ui::smallBodyFont());
    halvo_pluggable_ui::setTextColor(m_time, scheme.onSurfaceVariant);
    row->addWidget(m_time);
    setAccessibleName(report.email);
}

QString ReportTile::emailText() const
{
    return m_email->fullText();
}

QString ReportTile::subtitleText() const
{
    return m_subtitle->fullText();
}

QString ReportTile::timeText() const
{
    return m_time->text();
}

void ReportTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to happen inside the tile, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void ReportTile::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base class leaves the key event accepted, so a parent widget does not
    // act on the same key as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ReportTile::paintEvent(QPaintEvent *event)
{
    // The fill comes before the frame, and the child labels paint after their parent, so the text
    // stays on top of it.
    if (m_selected) {
        QPainter painter(this);
        painter.fillRect(rect(), bubbleScheme().primaryContainer);
    }
    QFrame::paintEvent(event);
}

// Screen --------------------------------------------------------------------

HALVO_PAGE_WAY({"splitDetailPage", "fb-reports", "reportTile", true});
// The order matters here. The screen's layout must exist before buildToolbar, because placeToolbar
// invalidates it, and the list, the detail pages and the body must exist before the refresh calls
// and the first load use them.
FeedbackReportsScreen::FeedbackReportsScreen(std::shared_ptr<const FeedbackApiClient> client,
                                             halvo_pluggable_ui::UIContextNotifier *uiContext, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_uiContext(uiContext)
{
    setObjectName(u"feedbackReports"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    column->addWidget(m_toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new kavra_admin::FleetRowList(u"reportList"_qs, this);
    m_listState = new kavra_admin::FleetLoadState(m_list, {u"No reports found"_qs, std::nullopt, {}, std::nullopt});
    m_listState->setObjectName(u"reportListState"_qs);
    connect(m_listState, &kavra_admin::FleetLoadState::retryRequested, this,
            [this] { halvo_log::runDetached(loadReports()); });

    const ColorScheme &scheme = bubbleScheme();
    m_detailArea = new QStackedWidget(this);
    m_detailArea->setObjectName(u"detailPane"_qs);
    m_placeholder = new QWidget(m_detailArea);
    m_placeholder->setObjectName(u"detailPlaceholder"_qs);
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->addStretch(1);
    placeholder->addWidget(halvo_pluggable_ui::makeIconLabel(MaterialIcon("bug_report"), scheme.outline, 64,
                                                             m_placeholder),
                           0, Qt::AlignHCenter);
    auto *hint = new QLabel(u"Select a report to view details"_qs, m_placeholder);
    halvo_pluggable_ui::setTextColor(hint, scheme.onSurfaceVariant);
    placeholder->addWidget(hint, 0, Qt::AlignHCenter);
    placeholder->addStretch(1);
    m_detailArea->addWidget(m_placeholder);
    m_detailProgress = new QWidget(m_detailArea);
    auto *progress = new QVBoxLayout(m_detailProgress);
    progress->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, m_detailProgress), 0, Qt::AlignCenter);
    m_detailArea->addWidget(m_detailProgress);
    m_detailFailed = new halvo_pluggable_ui::LoadStateView(new QWidget, {}, m_detailArea);
    m_detailFailed->setObjectName(u"detailFailed"_qs);
    // A retry selects the same report again. That works because a failed load leaves m_selected
    // set.
    connect(m_detailFailed, &halvo_pluggable_ui::LoadStateView::retryRequested, this, [this] {
        if (m_selected)
            halvo_log::runDetached(selectReport(*m_selected));
    });
    m_detailArea->addWidget(m_detailFailed);
    // The detail calls these back later, possibly once the screen has been destroyed, so they hold
    // a guarded pointer instead of a bare `this`.
    QPointer<FeedbackReportsScreen> self(this);
    m_detail = new ReportDetail(
        m_client,
        {[self] { return deleteSelectedOf(self); },
         [self](const Report &updated) {
             if (self)
                 self->applyStatusChange(updated);
         }},
        m_detailArea);
    m_detailArea->addWidget(m_detail);

    m_body = new kavra_admin::FleetSplitBody(kSplitBreakpoint, kListWidth, m_listState, m_detailArea, this);
    column->addWidget(m_body, 1);

    // Shows the starting state before any answer is there: both "all" chips checked, the list
    // loading (m_loading starts as true) and the placeholder in the detail area.
    refreshChips();
    refreshList();
    refreshDetail();
    halvo_log::runDetached(loadReports());
}

FeedbackReportsScreen::~FeedbackReportsScreen() = default;

bool FeedbackReportsScreen::isBodyWide() const
{
    return m_body->isWide();
}

QToolButton *FeedbackReportsScreen::makeChip(const QString &name, const QString &text, const QString &key,
                                             std::optional<MaterialIcon> icon, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *chip = new QToolButton(parent);
    chip->setObjectName(name);
    // refreshChips compares this key with the current filter to decide which chip is checked.
    chip->setProperty("filterKey", key);
    chip->setText(text);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    if (icon) {
        chip->setIcon(halvo_pluggable_ui::materialQIcon(*icon, scheme.onSurfaceVariant, 16));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The four-argument arg() replaces all places in one pass, so %3 gives the checked chip both
    // its background and its border colour.
    chip->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 10px; color: %2; }"
                        u" QToolButton:checked { background: %3; border-color: %3; color: %4; }"_qs.arg(
                            scheme.outlineVariant.name(), scheme.onSurfaceVariant.name(),
                            scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name()));
    return chip;
}

// Creates the toolbar's widgets once and keeps them in members. Arranging them in rows is left to
// placeToolbar, which can do so again at every change of width.
void FeedbackReportsScreen::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(u"reportsToolbar"_qs);
    m_toolbarColumn = new QVBoxLayout(m_toolbar);
    m_toolbarColumn->setContentsMargins(12, 8, 8, 6);
    m_toolbarColumn->setSpacing(6);

    m_appId = halvo_pluggable_ui::makeFilterField(u"appIdFilter"_qs, u"App ID"_qs, MaterialIcon("apps"), m_toolbar);
    m_email =
        halvo_pluggable_ui::makeFilterField(u"emailFilter"_qs, u"Email"_qs, MaterialIcon("mail_outline"), m_toolbar);
    // Typing alone sends no request. The text takes effect on Enter, or with the next load started
    // by a chip, the refresh button or a retry, since loadReports reads both fields itself.
    connect(m_appId, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(loadReports()); });
    connect(m_email, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(loadReports()); });

    // The chip rows wrap where the screen is narrow.
    m_submittedChips = new QWidget(m_toolbar);
    auto *submittedRow = new halvo_pluggable_ui::FlowLayout(m_submittedChips, 6, 6);
    submittedRow->setContentsMargins(0, 0, 0, 0);
    // The keys are what loadReports reads back: "all" means no filter, "true" submitted reports
    // and "false" drafts.
    const struct
    {
        const char *name;
        const char *text;
        const char *key;
        MaterialIcon icon;
    } submitted[] = {{"submittedAll", "All", "all", MaterialIcon("list")},
                     {"submittedTrue", "Submitted", "true", MaterialIcon("check_circle")},
                     {"submittedFalse", "Drafts", "false", MaterialIcon("radio_button_unchecked")}};
    for (const auto &chip : submitted) {
        QToolButton *button = makeChip(QString::fromLatin1(chip.name), QString::fromLatin1(chip.text),
                                       QString::fromLatin1(chip.key), chip.icon, m_submittedChips);
        const QString key = QString::fromLatin1(chip.key);
        connect(button, &QToolButton::clicked, this, [this, key] { setSubmittedFilter(key); });
        submittedRow->addWidget(button);
        m_submittedButtons.append(button);
    }

    auto *statusChips = new QWidget(m_toolbar);
    auto *statusRow = new halvo_pluggable_ui::FlowLayout(statusChips, 6, 6);
    statusRow->setContentsMargins(0, 0, 0, 0);
    auto *statusLabel = new QLabel(u"Status:"_qs, statusChips);
    halvo_pluggable_ui::setTextColor(statusLabel, bubbleScheme().onSurfaceVariant);
    statusRow->addWidget(statusLabel);
    QToolButton *all = makeChip(u"statusAll"_qs, u"All"_qs, u"all"_qs, std::nullopt, statusChips);
    // Level with the chips on the flow's first line.
    statusLabel->setFixedHeight(all->sizeHint().height());
    connect(all, &QToolButton::clicked, this, [this] { setStatusFilter(u"all"_qs); });
    statusRow->addWidget(all);
    m_statusButtons.append(all);
    for (ReportStatus status : reviewStatuses()) {
        // The wire form of the status serves as filter key, and loadReports passes it to the
        // client unchanged.
        const QString key = reportStatusWire(status);
        QToolButton *chip = makeChip(u"status_"_qs + key, reportStatusLabel(status), key, std::nullopt, statusChips);
        connect(chip, &QToolButton::clicked, this, [this, key] { setStatusFilter(key); });
        statusRow->addWidget(chip);
        m_statusButtons.append(chip);
    }
    m_statusChips = statusChips;

    // The label has to exist before placeToolbar runs below, which ends by writing the count into
    // it.
    m_count = new QLabel(m_toolbar);
    m_count->setObjectName(u"reportCount"_qs);
    halvo_pluggable_ui::setTextColor(m_count, bubbleScheme().onSurfaceVariant);
    m_refresh = halvo_pluggable_ui::makeIconButton(u"refreshReports"_qs, MaterialIcon("refresh"), u"Refresh"_qs,
                                                   QColor(), 22, m_toolbar);
    connect(m_refresh, &QToolButton::clicked, this, [this] { halvo_log::runDetached(loadReports()); });
    // This is only a first arrangement, made before the screen has its real size. The show and
    // resize events place the toolbar again.
    placeToolbar(true);
}

// Picks one of three arrangements from the window's width, which the caller has turned into
// `wide`, and the screen's own width. In a window of 1000 pixels, a screen of 800 gets filters and
// submitted chips in one row, one of 700 gets the chips in a second row, and one of 500 gets the
// narrow form without the e-mail field.
void FeedbackReportsScreen::placeToolbar(bool wide)
{
    // Beside a chat panel the screen may be narrower than the wide row
    // needs: the submitted chips then get a row of their own.
    wide = wide && width() >= kWideToolbarWidth;
    const bool roomy = width() >= kRoomyToolbarWidth;
    // Resize events come in quick succession, and most change nothing here. m_toolbarPlaced lets
    // the very first call through even if its result equals the members' starting values.
    if (m_toolbarPlaced && wide == m_toolbarWide && roomy == m_toolbarRoomy)
        return;
    m_toolbarPlaced = true;
    m_toolbarWide = wide;
    m_toolbarRoomy = roomy;
    // Take the rows apart; the widgets stay and go into the new rows.
    while (QLayoutItem *item = m_toolbarColumn->takeAt(0)) {
        // Deleting a widget's layout item does not delete the widget, which remains a child of the
        // toolbar. A nested row is emptied first and then deleted itself, as a QLayout is a layout
        // item too.
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0))
                delete inner;
        }
        delete item;
    }
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    if (wide) {
        m_appId->setFixedWidth(160);
        m_email->setFixedWidth(200);
        // Undoes the hide() of the narrow form.
        m_email->show();
        first->addWidget(m_appId);
        first->addWidget(m_email);
        if (roomy) {
            m_submittedChips->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            m_submittedChips->setFixedWidth(m_submittedChips->sizeHint().width() + 4);
            first->addWidget(m_submittedChips);
        }
        first->addStretch(1);
        first->addWidget(m_count);
        first->addWidget(m_refresh);
        m_toolbarColumn->addLayout(first);
        if (!roomy) {
            // Lifts the fixed width that the one-row form may have set earlier; otherwise the
            // chips could not use the full row and wrap to its width.
            m_submittedChips->setMinimumWidth(0);
            m_submittedChips->setMaximumWidth(QWIDGETSIZE_MAX);
            m_submittedChips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbarColumn->addWidget(m_submittedChips);
        }
    } else {
        // setFixedWidth in the wide form set both the minimum and the maximum, so both are reset
        // to let the field stretch.
        m_appId->setMinimumWidth(0);
        m_appId->setMaximumWidth(QWIDGETSIZE_MAX);
        // Hiding the field keeps its text, and loadReports goes on reading it.
        m_email->hide();
        first->addWidget(m_appId, 1);
        first->addWidget(m_count);
        first->addWidget(m_refresh);
        m_toolbarColumn->addLayout(first);
        m_submittedChips->setMinimumWidth(0);
        m_submittedChips->setMaximumWidth(QWIDGETSIZE_MAX);
        m_submittedChips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_toolbarColumn->addWidget(m_submittedChips);
    }
    m_toolbarColumn->addWidget(m_statusChips);
    // The wording of the count depends on m_toolbarWide, which may just have changed.
    refreshCount();
    // Placed again from a resize, after the screen's own layout handed out
    // this size with the old rows: that layout runs again, so that the
    // toolbar gets the height of its new rows rather than that of the old.
    layout()->invalidate();
}

// Places the toolbar by the width of the whole window and keeps an event filter on that window.
// The window can change when the screen is moved to another parent, so each call compares it with
// the one watched so far and moves the filter if needed.
void FeedbackReportsScreen::followWindowWidth()
{
    QWidget *top = window();
    if (top != m_watchedWindow) {
        // The guarded pointer is null if the old window has been destroyed, and then there is no
        // filter to remove.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        // If the screen is itself the window, its own resizeEvent already covers the change and no
        // filter is needed.
        if (top && top != this)
            top->installEventFilter(this);
    }
    if (top)
        placeToolbar(top->width() >= kSplitBreakpoint);
}

bool FeedbackReportsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class result is returned, so the window still handles
    // its own resize.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        followWindowWidth();
    return QWidget::eventFilter(watched, event);
}

void FeedbackReportsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWindowWidth();
}

// By the time the screen is shown it sits in its actual window, which the constructor could not
// yet know.
void FeedbackReportsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followWindowWidth();
}

// The key is stored before the chips and the load, because both read it from the member.
void FeedbackReportsScreen::setSubmittedFilter(const QString &key)
{
    m_submittedFilter = key;
    refreshChips();
    halvo_log::runDetached(loadReports());
}

void FeedbackReportsScreen::setStatusFilter(const QString &key)
{
    m_statusFilter = key;
    refreshChips();
    halvo_log::runDetached(loadReports());
}

// Sets every chip from the stored keys rather than trusting the click. A click on a checkable
// button toggles it, so a second click on the active chip would otherwise leave it unchecked while
// its filter still applies.
void FeedbackReportsScreen::refreshChips()
{
    for (QToolButton *chip : m_submittedButtons)
        chip->setChecked(chip->property("filterKey").toString() == m_submittedFilter);
    for (QToolButton *chip : m_statusButtons)
        chip->setChecked(chip->property("filterKey").toString() == m_statusFilter);
}

// Fetches the list for the filters as they stand at the call. The old reports stay in place while
// loading, and the members change only if the ticket is still valid when the answer arrives.
QCoro::Task<void> FeedbackReportsScreen::loadReports()
{
    const halvo_pluggable_ui::LoadTicket load = m_listLoads.start(this);
    m_loading = true;
    m_error.reset();
    refreshList();
    const QString appId = m_appId->text();
    const QString email = m_email->text();
    std::optional<bool> submitted;
    // "all" leaves the value unset, "true" gives true and "false" gives false.
    if (m_submittedFilter != u"all")
        submitted = m_submittedFilter == u"true";
    std::optional<QString> status;
    if (m_statusFilter != u"all")
        status = m_statusFilter;
    // The local copy keeps the client alive until the request ends, whatever happens to the screen
    // meanwhile.
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    std::optional<QList<Report>> answer;
    std::optional<QString> failure;
    try {
        // An empty field is passed as an unset value, not as an empty string to match.
        answer = co_await client->listReports(appId.isEmpty() ? std::nullopt : std::optional(appId),
                                              email.isEmpty() ? std::nullopt : std::optional(email), submitted,
                                              status);
    } catch (...) {
        failure = feedbackErrorText(std::current_exception());
    }
    // Has to come before any member is touched. Up to here only locals were written, so a
    // superseded load leaves no trace.
    if (!load)
        co_return;
    // On failure the previous reports stay. Assigning `failure` below also clears the error after
    // a success, when it is unset.
    if (answer)
        m_reports = *answer;
    m_error = failure;
    m_loading = false;
    refreshList();
}

void FeedbackReportsScreen::refreshCount()
{
    // The count keeps the number of the last good load.
    const bool failedEmpty = m_error && m_reports.isEmpty();
    // A failed load with nothing to show leaves the count blank instead of claiming 0. The narrow
    // toolbar has room for the bare number only.
    m_count->setText(failedEmpty       ? QString()
                     : m_toolbarWide ? halvo_base::countText(m_reports.size(), u"report", u"reports")
                                     : QString::number(m_reports.size()));
}

// Rebuilds all rows from m_reports, m_selected, m_loading and m_error. Call it after changing one
// of them; it also updates the count and announces the change through stateChanged.
void FeedbackReportsScreen::refreshList()
{
    refreshCount();
    m_list->clear();
    for (const Report &report : m_reports) {
        auto *tile = new ReportTile(report, m_selected && m_selected->id == report.id, m_list->rows());
        // The handler keeps its own copy of the report, so replacing m_reports does not change
        // what a tap selects.
        connect(tile, &ReportTile::clicked, this, [this, report] { tapReport(report); });
        m_list->addRow(tile);
    }
    m_listState->showState(m_loading, m_error, m_reports.isEmpty());
    emit stateChanged();
}

// The selection starts first: the coroutine runs up to its request at once, so the detail area
// already shows its progress when it is opened.
void FeedbackReportsScreen::tapReport(const Report &report)
{
    halvo_log::runDetached(selectReport(report));
    m_body->openDetail(report.email);
}

// Takes the report by value because the coroutine still needs it after the caller's object may be
// gone. The listed version is selected immediately, and the service's version replaces it when the
// answer arrives.
QCoro::Task<void> FeedbackReportsScreen::selectReport(Report report)
{
    const halvo_pluggable_ui::LoadTicket load = m_detailLoads.start(this);
    m_selected = report;
    // Clears what belonged to the previous report, so that its screenshots or error cannot appear
    // under the new one.
    m_screenshots.reset();
    m_detailFailure.reset();
    m_detailLoading = true;
    if (m_uiContext) {
        m_uiContext->selectEntity(u"report"_qs, report.id,
                                  halvo_base::Json{{"email", report.email.toStdString()},
                                                   {"app_id", report.appId.toStdString()},
                                                   {"submitted", report.isSubmitted()}});
    }
    // Moves the highlight to the new tile, while refreshDetail switches to the progress page.
    refreshList();
    refreshDetail();
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    std::optional<ReportDetailData> data;
    std::optional<QString> failure;
    try {
        data = co_await client->getReport(report.id);
    } catch (...) {
        // Said in place of the detail, with its retry: never shown as a
        // report without screenshots.
        failure = halvo_log::reportedFailure(u"feedback_admin.reports"_qs, u"Could not load the report."_qs,
                                             platform::Language::english);
    }
    // A later selection, or the deletion of this report, makes the ticket invalid, and the answer
    // must then not overwrite the newer state.
    if (!load)
        co_return;
    m_detailLoading = false;
    m_detailFailure = failure;
    // After a failure m_selected keeps the listed version, which the retry needs for its id.
    if (data) {
        m_selected = data->report;
        m_screenshots = data->screenshots;
    }
    refreshDetail();
    emit stateChanged();
}

// Chooses the page in a fixed order: no selection, loading, failure, then the report itself. The
// detail widget is filled only in the last case.
void FeedbackReportsScreen::refreshDetail()
{
    if (!m_selected) {
        m_detailArea->setCurrentWidget(m_placeholder);
    } else if (m_detailLoading) {
        m_detailArea->setCurrentWidget(m_detailProgress);
    } else if (m_detailFailure) {
        m_detailFailed->showError(*m_detailFailure);
        m_detailArea->setCurrentWidget(m_detailFailed);
    } else {
        m_detail->setReport(*m_selected, m_screenshots.value_or(QList<Screenshot>()));
        m_detailArea->setCurrentWidget(m_detail);
    }
}

// Puts a changed report into both places that hold a copy, the selection and the list, matching by
// id. A report that is in neither changes nothing.
void FeedbackReportsScreen::applyStatusChange(const Report &updated)
{
    // Another report may have been selected while the change was on its way.
    if (m_selected && m_selected->id == updated.id)
        m_selected = updated;
    for (Report &report : m_reports) {
        if (report.id == updated.id)
            report = updated;
    }
    refreshList();
    // During a load the progress page is already showing, and selectReport refreshes the detail
    // when its answer comes.
    if (!m_detailLoading)
        refreshDetail();
}

// The id is copied into deleteReport, so selecting another report while the request runs does not
// change which one is deleted.
QCoro::Task<void> FeedbackReportsScreen::deleteSelected()
{
    if (m_selected)
        co_await deleteReport(m_selected->id);
}

QCoro::Task<void> FeedbackReportsScreen::deleteReport(QString id)
{
    // A guarded pointer is enough here, without a ticket: a later action does not supersede a
    // delete, so only the screen's end makes the rest pointless.
    QPointer self(this);
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    std::optional<QString> failure;
    try {
        // After a delete whose answer did not come, or one answered "not
        // there", the report's own read tells whether it is gone.
        halvo_pluggable_ui::DecideOnce decision(this, u"feedback report deletions"_qs, id);
        // Rethrowing is the way to learn the type of a stored exception. Only an API error with
        // status 404 answers true; a 500 or an exception of another type answers false.
        decision
            .lookingUpOn([](const std::exception_ptr &refused) {
                try {
                    std::rethrow_exception(refused);
                } catch (const FeedbackApiException &error) {
                    return error.statusCode() == 404;
                } catch (...) {
                }
                return false;
            })
            .lookingUp([client, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
                // Reading the report without an error means it still exists, hence false. Only a
                // "not there" error counts as gone; other errors are passed on, since they prove
                // neither.
                try {
                    co_await client->getReport(id);
                } catch (const FeedbackApiException &error) {
                    if (error.saysNotThere())
                        co_return true;
                    throw;
                }
                co_return false;
            });
        co_await decision.run(u"delete"_qs, [client, id] { return client->deleteReport(id); });
    } catch (...) {
        failure = feedbackErrorText(std::current_exception());
    }
    // Everything below uses members, so this test must stay the first step after the wait.
    if (!self)
        co_return;
    // A failed delete leaves the list and the selection as they were.
    if (failure) {
        halvo_pluggable_ui::MessageBar::showFailure(this, u"Delete failed: "_qs + *failure);
        co_return;
    }
    m_reports.removeIf([&id](const Report &report) { return report.id == id; });
    // The user may have moved on to another report during the request; its detail then stays open.
    if (m_selected && m_selected->id == id) {
        m_selected.reset();
        m_screenshots.reset();
        m_detailLoading = false;
        // Without this, the answer of a detail load still under way would select the deleted
        // report again.
        m_detailLoads.cancel();
        m_body->closeDetail();
    }
    // The local list was edited above, so the screen is redrawn without asking the service for the
    // list again.
    refreshList();
    refreshDetail();
    halvo_pluggable_ui::MessageBar::show(this, u"Report deleted"_qs, std::chrono::seconds(4));
}

} // namespace feedback_admin
