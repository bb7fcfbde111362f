/*
 * Builds the scrollable view of one report from two sections that are replaced separately: the
 * header with all text data, and the screenshot cards. setReport stores the data and then
 * rebuilds, because both builders read the members and take no report as argument. A status change
 * goes from the menu to the API client, and the updated report reaches the owner through a
 * callback; m_updating makes the header swap its menu for a progress ring meanwhile. The
 * coroutines can outlive the widget, so they work on local copies and check a QPointer before they
 * touch members again.
 */
#include "feedback_admin/views/report_detail.h"

#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "feedback_admin/views/authenticated_image.h"
#include "feedback_admin/views/report_status_badge.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace feedback_admin {

using halvo_pluggable_ui::ColorScheme;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::makeIconLabel;
using halvo_pluggable_ui::setTextColor;

namespace {

// Selectable text of the report, wrapping to the detail's column (inside a
// long word too: an id, a path, a line of JSON).
halvo_pluggable_ui::WrappingText *detailText(const QString &text, QWidget *parent)
{
    return new halvo_pluggable_ui::WrappingText(text, parent);
}

// Fixed pixel size, so section headings, dialog titles and the full-size title look the same
// whatever the parent's font size is.
QLabel *detailHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QFont detailMonospace(int pixelSize)
{
    // If no installed family has this name, the style hint lets Qt choose another fixed-width
    // font.
    QFont font(u"monospace"_qs);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// A rounded box filled with `background`; its style sheet is keyed by its name.
QFrame *detailBox(const QString &name, const QColor &background, QWidget *parent, int radius = 10)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    halvo_pluggable_ui::setBubbleBoxColors(box, background, bubbleScheme().outlineVariant, radius);
    return box;
}

// One metadata chip: an icon and a text in a rounded outline.
QWidget *metadataChip(const QString &name, MaterialIcon icon, const QString &text, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    QFrame *chip = detailBox(name, scheme.surfaceContainerLow, parent, 8);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    row->addWidget(makeIconLabel(icon, scheme.onSurfaceVariant, 16, chip));
    // A long value (a device description) is cut with "…" at the column's width.
    auto *label = new halvo_pluggable_ui::ElidedLabel(text, chip);
    label->setObjectName(u"chipText"_qs);
    label->setFont(halvo_pluggable_ui::smallBodyFont());
    row->addWidget(label);
    return chip;
}

// A window-modal question with its title as heading; the caller adds the
// content to its column and then the buttons.
QDialog *questionDialog(const QString &name, const QString &title, QWidget *parent)
{
    // The dialog deletes itself on close, so a caller must not use the pointer after its answer
    // has arrived. The layout must stay a QVBoxLayout: the callers and addDialogButtons get it
    // back from dialog->layout() with an unchecked static_cast.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(detailHeading(title, dialog));
    return dialog;
}

// "Cancel" (rejects) and the confirming button (accepts), at the right.
QPushButton *addDialogButtons(QDialog *dialog, const QString &confirmName, const QString &confirmText)
{
    // Created without a parent; the addLayout call below hands it to the dialog's column. The row
    // lands under whatever the column holds by then, so it has to be added last.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, dialog);
    cancel->setObjectName(u"cancelButton"_qs);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(confirmName);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(confirm);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    return confirm;
}

// Takes a part out of the view at once; it goes when the current event is
// done (one of its controls may be sending the signal being handled).
void retire(QWidget *part)
{
    // Null on the first build, when there is no earlier section to take away.
    if (!part)
        return;
    part->hide();
    // Leaving the parent also removes the part from its layout at once, so the positions used for
    // inserting the replacement no longer count it. deleteLater alone would leave the old section
    // in the column until the event loop runs again.
    part->setParent(nullptr);
    part->deleteLater();
}

} // namespace

QString ReportDetail::chipTime(const QDateTime &time)
{
    // The locale is fixed so that the digits do not follow the system's settings. 5 March 2024,
    // 7:09 in the morning gives "2024-03-05 07:09". The time is printed in the zone it carries;
    // nothing is converted here.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, u"yyyy-MM-dd HH:mm"_qs);
}

// Leaves the view empty: m_header and m_shots stay null until the first setReport. The guard for
// deletes is created here and not with the button, because the button is replaced with each header
// and a running delete has to survive that.
ReportDetail::ReportDetail(std::shared_ptr<const FeedbackApiClient> client, Callbacks callbacks, QWidget *parent)
    : QScrollArea(parent)
    , m_client(std::move(client))
    , m_callbacks(std::move(callbacks))
    , m_deletes(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"reportDetail"_qs);
    // The content takes the width of the viewport, which is what makes the texts and chips wrap
    // instead of growing sideways.
    setWidgetResizable(true);
    // The content wraps to the column; nothing is read by scrolling sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(14);
    // This stretch stays the last item for the life of the view. It pushes the sections to the
    // top, and rebuildScreenshots relies on it when it computes its insert position.
    m_column->addStretch(1);
    setWidget(content);
}

void ReportDetail::setReport(const Report &report, const QList<Screenshot> &screenshots)
{
    // Stored before any rebuild, since rebuildHeader and rebuildScreenshots read these members.
    m_report = report;
    m_screenshots = screenshots;
    rebuildHeader();
    // One key per card, in list order: id, storage key and comment joined by line breaks. An
    // added, removed, moved or re-commented screenshot therefore changes the list, while a mere
    // status change does not. A missing comment and an empty one give the same key, and both show
    // no comment row.
    QStringList keys;
    for (const Screenshot &shot : screenshots)
        keys.append(shot.id + u'\n' + shot.r2Key + u'\n' + shot.comment.value_or(QString()));
    // The second test matters for a first report without screenshots: both key lists are empty and
    // equal then, yet the section still has to be created once. Skipping the rebuild otherwise
    // saves a new fetch for every image.
    if (keys != m_shownKeys || !m_shots) {
        m_shownKeys = keys;
        rebuildScreenshots();
    }
}

// Replaces the whole header from m_report and m_updating instead of changing single widgets, so a
// change to either needs another call. It can run inside a signal of the old header's own menu,
// which is why the old one is retired and not deleted directly.
void ReportDetail::rebuildHeader()
{
    retire(m_header);
    const ColorScheme &scheme = bubbleScheme();
    m_header = new QWidget(widget());
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header: status, its menu and the id at the left; delete at the right.
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    statusRow->addWidget(new ReportStatusBadge(m_report.status, m_header));
    // Only a submitted report can change its status. During a request the ring stands in the
    // menu's place, so no second change can be chosen from the header.
    if (m_report.isSubmitted()) {
        if (m_updating) {
            auto *ring = new halvo_pluggable_ui::ProgressRing(20, 2.0, m_header);
            ring->setObjectName(u"statusUpdating"_qs);
            ring->setFixedSize(20, 20);
            statusRow->addWidget(ring);
        } else {
            statusRow->addWidget(makeStatusMenu(m_header));
        }
    }
    statusRow->addStretch(1);
    left->addLayout(statusRow);
    halvo_pluggable_ui::WrappingText *id = detailText(m_report.id, m_header);
    id->setObjectName(u"reportId"_qs);
    id->setFont(detailMonospace(11));
    setTextColor(id, scheme.onSurfaceVariant);
    left->addWidget(id);
    top->addLayout(left, 1);
    QToolButton *remove = halvo_pluggable_ui::makeIconButton(u"deleteReport"_qs, MaterialIcon("delete_outline"),
                                                            u"Delete report"_qs, scheme.error, 22, m_header);
    // Each new button has to be registered again, as the guard outlives the header that held the
    // previous one.
    m_deletes->addControl(remove);
    // The guard gets the whole confirmDelete task, question included, so its run lasts from the
    // press until the owner's delete has ended or the question was declined.
    connect(remove, &QToolButton::clicked, this, [this] { m_deletes->run([this] { return confirmDelete(); }); });
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);

    // Reviewer notes.
    if (m_report.reviewerNotes && !m_report.reviewerNotes->isEmpty()) {
        QFrame *notes = detailBox(u"reviewerNotes"_qs, scheme.surfaceContainerHighest, m_header);
        auto *row = new QHBoxLayout(notes);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(makeIconLabel(MaterialIcon("sticky_note_2"), scheme.onSurfaceVariant, 18, notes), 0,
                       Qt::AlignTop);
        row->addWidget(detailText(*m_report.reviewerNotes, notes), 1);
        column->addWidget(notes);
    }

    // Metadata chips, wrapped.
    auto *chips = new QWidget(m_header);
    chips->setObjectName(u"metadataChips"_qs);
    auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // E-mail, app and creation time are in every report; the chips below that test a value first
    // belong to optional data and are left out when it is absent.
    flow->addWidget(metadataChip(u"chipEmail"_qs, MaterialIcon("mail_outline"), m_report.email, chips));
    flow->addWidget(metadataChip(u"chipApp"_qs, MaterialIcon("apps"), m_report.appId, chips));
    if (m_report.route)
        flow->addWidget(metadataChip(u"chipRoute"_qs, MaterialIcon("route"), *m_report.route, chips));
    flow->addWidget(metadataChip(u"chipCreated"_qs, MaterialIcon("calendar_today"), chipTime(m_report.createdAt), chips));
    if (m_report.submittedAt)
        flow->addWidget(metadataChip(u"chipSubmitted"_qs, MaterialIcon("send"), chipTime(*m_report.submittedAt), chips));
    if (m_report.deviceInfo)
        flow->addWidget(metadataChip(u"chipDevice"_qs, MaterialIcon("devices"), *m_report.deviceInfo, chips));
    // Both sides are needed for a useful size: 1280 and 720 give "1280 x 720", while a width alone
    // gives no chip.
    if (m_report.viewportWidth && m_report.viewportHeight)
        flow->addWidget(metadataChip(u"chipViewport"_qs, MaterialIcon("aspect_ratio"),
                                     u"%1 x %2"_qs.arg(*m_report.viewportWidth).arg(*m_report.viewportHeight),
                                     chips));
    if (m_report.appVersion)
        flow->addWidget(metadataChip(u"chipVersion"_qs, MaterialIcon("tag"), *m_report.appVersion, chips));
    column->addWidget(chips);

    // An empty comment is treated like a missing one, so no heading stands above an empty card.
    if (m_report.globalComment && !m_report.globalComment->isEmpty()) {
        column->addWidget(detailHeading(u"Comment"_qs, m_header));
        QFrame *card = detailBox(u"commentCard"_qs, scheme.surfaceContainerLow, m_header);
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->addWidget(detailText(*m_report.globalComment, card));
        column->addWidget(card);
    }
    if (m_report.userAgent) {
        column->addWidget(detailHeading(u"User Agent"_qs, m_header));
        halvo_pluggable_ui::WrappingText *agent = detailText(*m_report.userAgent, m_header);
        agent->setObjectName(u"userAgent"_qs);
        setTextColor(agent, scheme.onSurfaceVariant);
        column->addWidget(agent);
    }
    if (m_report.contextJson) {
        auto *toggle = new QToolButton(m_header);
        toggle->setObjectName(u"contextToggle"_qs);
        toggle->setText(u"Context JSON"_qs);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        QFont font = toggle->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        toggle->setFont(font);
        halvo_pluggable_ui::WrappingText *context = detailText(*m_report.contextJson, m_header);
        context->setObjectName(u"contextJson"_qs);
        context->setFont(detailMonospace(12));
        context->setContentsMargins(8, 0, 0, 0);
        // Hidden explicitly to match the unchecked toggle and its right arrow. Showing the header
        // later does not reveal a child hidden this way. As the widgets are new in each header,
        // the JSON is folded again after every rebuild.
        context->hide();
        // With the text as receiver the connection ends when the text goes. Both captured pointers
        // are children of the same header, so they are retired together.
        connect(toggle, &QToolButton::toggled, context, [toggle, context](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            context->setVisible(open);
        });
        column->addWidget(toggle, 0, Qt::AlignLeft);
        column->addWidget(context);
    }
    // Always the first item, whether or not the screenshots are already in the column.
    m_column->insertWidget(0, m_header);
    m_header->show();
}

// Builds a button with one entry per review status. The check mark is taken from m_report at this
// moment, so a new status shows only after the header is rebuilt.
QWidget *ReportDetail::makeStatusMenu(QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *button = new QToolButton(parent);
    button->setObjectName(u"statusMenu"_qs);
    button->setText(u"Change status"_qs);
    button->setToolTip(u"Change status"_qs);
    button->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("arrow_drop_down"), scheme.onSurfaceVariant, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Mirrors the button so that the arrow icon stands to the right of the text, where a drop-down
    // arrow is expected.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setPopupMode(QToolButton::InstantPopup);
    QFont font = button->font();
    font.setPixelSize(13);
    button->setFont(font);
    // The built-in menu indicator is hidden because the icon already serves as the arrow. HexArgb
    // keeps the alpha of the outline colour; the plain name() would drop it and draw a solid
    // border.
    button->setStyleSheet(u"QToolButton#statusMenu { border: 1px solid %1; border-radius: 8px; padding: 3px 6px 3px 10px; }"
                          u" QToolButton#statusMenu::menu-indicator { image: none; width: 0px; }"_qs.arg(
                              halvo_pluggable_ui::withAlpha(scheme.outline, 0.3).name(QColor::HexArgb)));
    auto *menu = new QMenu(button);
    menu->setObjectName(u"statusMenuList"_qs);
    for (ReportStatus status : reviewStatuses()) {
        QAction *action = menu->addAction(halvo_pluggable_ui::materialQIcon(reportStatusInfo(status).icon,
                                                                            reportStatusColor(status), 16),
                                          reportStatusLabel(status));
        action->setObjectName(reportStatusWire(status));
        action->setCheckable(true);
        action->setChecked(status == m_report.status);
        // A slot cannot await, so the task is started detached. It runs at once up to its first
        // wait, and for a plain change that includes rebuilding the header this very menu belongs
        // to.
        connect(action, &QAction::triggered, this, [this, status] { halvo_log::runDetached(changeStatus(status)); });
    }
    button->setMenu(menu);
    return button;
}

// The dialog and menu names here repeat object names set in this code, so a rename has to be made
// in both places. The same holds for the entries of the delete and full-size dialogs.
HALVO_DIALOG_WAY({"rejectionDialog", "fb-reports", "reportTile / statusMenu>rejected"});
// Two paths: a rejection asks for a reason and sends it from within its dialog, any other status
// is sent directly. On both, the owner's callback receives the updated report before the success
// message appears.
QCoro::Task<void> ReportDetail::changeStatus(ReportStatus status)
{
    // Becomes null when the widget is destroyed during a wait. The copies below serve the same
    // end: id, client and callback stay usable then, and the id still names the report the change
    // was chosen for if another one is shown meanwhile.
    QPointer self(this);
    const QString id = m_report.id;
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    const auto onStatusChanged = m_callbacks.onStatusChanged;
    if (status == ReportStatus::rejected) {
        // The reason is sent while its dialog stays: a failure shows there
        // with what was typed.
        QDialog *dialog = questionDialog(u"rejectionDialog"_qs, u"Rejection Reason"_qs, this);
        auto *column = static_cast<QVBoxLayout *>(dialog->layout());
        auto *reason = new QPlainTextEdit(dialog);
        reason->setObjectName(u"rejectionReason"_qs);
        reason->setPlaceholderText(u"Optional: why is this rejected?"_qs);
        // Room for three lines plus 16 pixels for frame and margins: a line spacing of 17 gives 3
        // * 17 + 16 = 67.
        reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 16);
        column->addWidget(reason);
        auto *failure = new QLabel(dialog);
        failure->setObjectName(u"saveFailure"_qs);
        failure->setTextFormat(Qt::PlainText);
        failure->setWordWrap(true);
        setTextColor(failure, bubbleScheme().error);
        failure->hide();
        column->addWidget(failure);
        QPushButton *reject = addDialogButtons(dialog, u"rejectButton"_qs, u"Reject"_qs);
        reject->setDefault(true);
        // addDialogButtons wired the button to accept, which would close the dialog on the click,
        // before the request has an outcome and with the typed reason lost on a failure.
        disconnect(reject, &QPushButton::clicked, dialog, &QDialog::accept);
        auto *saving = new halvo_pluggable_ui::DialogSave(dialog);
        saving->addControl(reason);
        // Looked up by name because addDialogButtons returns only the confirming button.
        saving->addControl(dialog->findChild<QPushButton *>(u"cancelButton"_qs));
        saving->addButton(reject, u"Rejecting…"_qs);
        // The header shows the change under way, as for every other status.
        connect(saving->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, this, [this](bool busy) {
            m_updating = busy;
            rebuildHeader();
        });
        // Turns the exception into the text for the dialog's failure label and also reports it to
        // the log, so the cause is kept after the dialog is closed.
        saving->showFailureIn(failure, [](std::exception_ptr error) {
            halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error), u"feedback_admin.status"_qs);
            return u"Failed to update status: "_qs + feedbackErrorText(error);
        });
        // Everything is captured by value and `this` is left out, so sending does not depend on
        // the view. The reason is read at each click, so a second try after a failure sends the
        // text as edited since.
        connect(reject, &QPushButton::clicked, dialog, [saving, reason, client, id, status, onStatusChanged] {
            // Spaces at the ends are dropped and a blank text becomes no note at all: "  spam " is
            // sent as "spam", "   " as nullopt.
            const QString text = reason->toPlainText().trimmed();
            const std::optional<QString> notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            // The captures belong to the closure object and not to the coroutine's frame, so the
            // closure has to live until the request ends.
            saving->run([client, id, status, notes, onStatusChanged]() -> QCoro::Task<void> {
                const Report updated = co_await client->updateReportStatus(id, status, notes);
                if (onStatusChanged)
                    onStatusChanged(updated);
            });
        });
        // open() returns at once, unlike exec(), which would run a nested event loop; the answer
        // is awaited below.
        dialog->open();
        reason->setFocus();
        const std::optional<int> answer = co_await halvo_pluggable_ui::DialogFinished{dialog};
        // An empty answer compares unequal to Accepted, so a dialog that ended without one is
        // treated like a cancel and shows no message.
        if (self && answer == QDialog::Accepted)
            halvo_pluggable_ui::MessageBar::show(self, u"Status changed to "_qs + reportStatusLabel(status));
        co_return;
    }

    // Stays empty: a reason is collected for a rejection only.
    const std::optional<QString> notes;
    // Set before the rebuild so that the new header shows the ring while the request runs.
    m_updating = true;
    rebuildHeader();
    try {
        const Report updated = co_await client->updateReportStatus(id, status, notes);
        // Called without testing `self`, as the owner should learn of the change even if this view
        // is gone. If the owner answers with setReport, that header is still drawn with the ring,
        // because m_updating is cleared further down.
        if (onStatusChanged)
            onStatusChanged(updated);
        if (self)
            halvo_pluggable_ui::MessageBar::show(self, u"Status changed to "_qs + reportStatusLabel(status));
    } catch (...) {
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(self, u"Failed to update status: "_qs
                                                           + feedbackErrorText(std::current_exception()));
    }
    // The callback or the wait may have ended the view's life, so no member is touched before this
    // test. After a failure the rebuild brings the menu back with the unchanged status.
    if (!self)
        co_return;
    m_updating = false;
    rebuildHeader();
}

HALVO_DIALOG_WAY({"deleteDialog", "fb-reports", "reportTile / deleteReport"});
// Completes only when the question is declined or the owner's delete has ended, which is what
// keeps the guard in rebuildHeader busy for that long. Nothing is removed from this view here;
// that is left to the owner.
QCoro::Task<void> ReportDetail::confirmDelete()
{
    QPointer self(this);
    QDialog *dialog = questionDialog(u"deleteDialog"_qs, u"Delete Report"_qs, this);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    auto *text = new QLabel(u"This will permanently delete this report and all %1 screenshot(s). This cannot be undone."_qs
                                .arg(m_screenshots.size()),
                            dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setObjectName(u"deleteQuestion"_qs);
    column->addWidget(text);
    QPushButton *confirm = addDialogButtons(dialog, u"confirmDelete"_qs, u"Delete"_qs);
    const ColorScheme &scheme = bubbleScheme();
    confirm->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; padding: 6px 18px; }"_qs
                               .arg(scheme.error.name(), scheme.onError.name()));
    dialog->open();
    const std::optional<int> answer = co_await halvo_pluggable_ui::DialogFinished{dialog};
    // An empty answer differs from Accepted too, so a dialog closed without a choice deletes
    // nothing.
    if (!self || answer != QDialog::Accepted)
        co_return;
    // A copy, which lives as long as the delete it starts.
    const std::function<QCoro::Task<void>()> onDelete = m_callbacks.onDelete;
    // No member is used after this wait, so the owner may destroy the view as part of the delete.
    if (onDelete)
        co_await onDelete();
}

// Recreates every card, and each card's image view starts a fetch of its own. Call it only when
// the cards really differ, as setReport does by comparing keys.
void ReportDetail::rebuildScreenshots()
{
    retire(m_shots);
    m_shots = new QWidget(widget());
    m_shots->setObjectName(u"screenshots"_qs);
    auto *column = new QVBoxLayout(m_shots);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Without screenshots the section stays an empty widget. It still has to exist, since a null
    // m_shots makes setReport rebuild.
    if (!m_screenshots.isEmpty()) {
        column->addWidget(detailHeading(u"Screenshots (%1)"_qs.arg(m_screenshots.size()), m_shots));
        for (const Screenshot &shot : m_screenshots)
            column->addWidget(makeScreenshotCard(shot, m_shots));
    }
    // Puts the section just before the closing stretch. With header and stretch the count is 2, so
    // it goes to index 1 and the order becomes header, screenshots, stretch. The old section has
    // already left the layout by then.
    m_column->insertWidget(m_column->count() - 1, m_shots);
    m_shots->show();
}

QWidget *ReportDetail::makeScreenshotCard(const Screenshot &screenshot, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    QFrame *card = detailBox(u"screenshotCard"_qs, scheme.surfaceContainerLow, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    // Height limited to 300 with the width left open, and no zoom: a click opens the larger view
    // instead.
    auto *image = new AuthenticatedImage(m_client, screenshot.r2Key, {std::nullopt, 300, false}, card);
    image->setObjectName(u"screenshotImage"_qs);
    image->setCursor(Qt::PointingHandCursor);
    // The screenshot is captured by value because setReport replaces m_screenshots while keeping
    // cards whose keys are unchanged; a reference into the old list would dangle.
    connect(image, &AuthenticatedImage::clicked, this, [this, screenshot] { openFullSize(screenshot); });
    column->addWidget(image);
    if (screenshot.comment && !screenshot.comment->isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(makeIconLabel(MaterialIcon("comment"), scheme.onSurfaceVariant, 16, card), 0, Qt::AlignTop);
        halvo_pluggable_ui::WrappingText *comment = detailText(*screenshot.comment, card);
        comment->setObjectName(u"screenshotComment"_qs);
        row->addWidget(comment, 1);
        column->addLayout(row);
    }
    // The index counts from 0 and people count from 1: index 0 is shown as "#1". openFullSize uses
    // the same rule for its title.
    auto *number = new QLabel(u"#%1"_qs.arg(screenshot.sequenceIndex + 1), card);
    number->setObjectName(u"screenshotNumber"_qs);
    number->setFont(halvo_pluggable_ui::smallBodyFont());
    setTextColor(number, scheme.onSurfaceVariant);
    column->addWidget(number);
    return card;
}

HALVO_DIALOG_WAY({"fullSizeDialog", "fb-reports", "reportTile / screenshotImage"});
// Opens a window-modal dialog and returns without waiting, as there is no answer to handle. The
// dialog has its own image view, so the picture is fetched again and does not depend on the card,
// which may be rebuilt meanwhile.
void ReportDetail::openFullSize(const Screenshot &screenshot)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"fullSizeDialog"_qs);
    const QString title = u"Screenshot #%1"_qs.arg(screenshot.sequenceIndex + 1);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    QToolButton *close = halvo_pluggable_ui::makeIconButton(u"closeFullSize"_qs, MaterialIcon("close"), u"Close"_qs,
                                                           QColor(), 22, dialog);
    // Rejecting closes the dialog, and WA_DeleteOnClose then frees it together with its image
    // view.
    connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    bar->addWidget(close);
    QLabel *heading = detailHeading(title, dialog);
    heading->setObjectName(u"fullSizeTitle"_qs);
    bar->addWidget(heading, 1);
    column->addLayout(bar);
    // No size limits and zooming on; the stretch factor gives the image all the height the title
    // bar leaves.
    column->addWidget(new AuthenticatedImage(m_client, screenshot.r2Key, {std::nullopt, std::nullopt, true}, dialog), 1);
    // Sized to 85 % of the surrounding window, so its edges stay visible behind: 1200 x 800 gives
    // 1020 x 680.
    if (QWidget *top = window())
        dialog->resize(top->size() * 0.85);
    dialog->open();
}

} // namespace feedback_admin
