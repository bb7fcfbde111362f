/*
 * Shows the captured text of one terminal pane and lets the user type commands, send special keys
 * and upload files to it. Captures go through m_autoReloads, which drives capture(); the result
 * lands in m_snapshot or m_error and the refresh methods bring the widgets in line. Sending text
 * or a key sets m_sending until the capture that follows a success is done, so two sends do not
 * overlap. Unsent text is kept in a register under a key made of machine, session and window.
 * Coroutines check after a wait that the view or its ticket still holds before they touch members.
 */
#include "kavra_admin/views/tmux_pane_view.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/net/failure_words.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "kavra_admin/models/tmux_capture.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_overlay_panel.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "kavra_admin/views/tmux_style_sheet.h"
#include "kavra_admin/views/tmux_view_helpers.h"
#include "platform/linux/qt_file_dialogs.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::toStdString;
using namespace halvo_pluggable_ui;

namespace {

// Source label of the composer's info entries in the log.
const QString kPaneSource = u"kavra_admin.tmux_pane"_qs;
// How far above the end, in pixels, the view may be scrolled and still count as following;
// followsBottom() turns it into lines.
constexpr int kFollowSlackPixels = 32;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    fillBackground(line, bubbleScheme().outlineVariant);
    return line;
}

QToolButton *iconButton(const QString &name, MaterialIcon icon, const QString &tooltip, QWidget *parent)
{
    return makeTmuxIconButton(name, icon, tooltip, {}, 20, parent);
}

// Style sizes are fractional while the font wants whole pixels: 13.5 becomes 14, and 0.3 rounds to
// 0 and is raised to 1, since Qt refuses a pixel size of zero.
QFont monospaceFont(double pixelSize)
{
    return fleetMonospaceFont(std::max(1, int(std::lround(pixelSize))));
}

// Works on a copy of the application font, so family and weight follow the application and the
// size alone differs.
QFont smallFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

// The file's bytes, read off the UI thread; nothing when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, which is not the same as nullopt: uploadPicked() uploads
    // the first and reports the second as unreadable.
    return file.readAll();
}

} // namespace

HALVO_DIALOG_WAY({"fileDialog", "kavra-machines", "sessionRow / uploadButton"});
// Builds the picker the pane uses when its services bring none. The callback gets the first chosen
// file, by path and without bytes, so the reading is left to uploadPicked(). On a cancelled
// dialog, or a file without a path, the callback is not called at all.
TmuxFilePicker tmuxFilePicker(std::shared_ptr<platform::FileDialogs> dialogs)
{
    return [dialogs = std::move(dialogs)](QWidget *parent, TmuxUploadSource source,
                                          std::function<void(TmuxPickedFile)> picked) {
        platform::OpenFileRequest request;
        // The gallery differs from the plain file choice in its title, an image filter and the
        // start directory; a plain choice leaves filter and directory at the request's defaults.
        if (source == TmuxUploadSource::Gallery) {
            request.title = u"Bild aus Galerie"_qs;
            request.nameFilters = {u"Bilder (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp)"_qs};
            request.directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        } else {
            request.title = u"Datei hochladen"_qs;
        }
        // This coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, while captures would live in the lambda object,
        // which is gone as soon as the outer call returns with the dialog still open.
        auto pick = [](std::shared_ptr<platform::FileDialogs> dialogs, QPointer<QWidget> parent,
                       platform::OpenFileRequest request,
                       std::function<void(TmuxPickedFile)> picked) -> QCoro::Task<void> {
            const platform::OpenFileResult result = co_await dialogs->openFiles(parent, std::move(request));
            // The parent may have been destroyed while the dialog was open; the QPointer is then
            // null and the choice is dropped.
            if (!parent || result.files.isEmpty() || !result.files.first().path)
                co_return;
            const platform::PickedFile &file = result.files.first();
            picked(TmuxPickedFile{file.name, std::nullopt, *file.path});
        };
        halvo_log::runDetached(pick(dialogs, parent, std::move(request), std::move(picked)));
    };
}

// A text field that grows with its content. The layout's size signal drives fitHeight(), and the
// direct call sets the height for the still empty field. Tab moves the focus on instead of typing
// a tab character.
TmuxComposerEdit::TmuxComposerEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(u"composer"_qs);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TmuxComposerEdit::fitHeight);
    fitHeight();
}

// Ctrl+Enter asks for a send, while plain Enter falls through to the base class and starts a new
// line. The modifier is tested as a bit, because Enter on the number pad also carries the keypad
// modifier and an equality test would miss it.
void TmuxComposerEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        emit sendRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Reports the height fitHeight() has set, not the taller default of a plain text edit, so layouts
// agree with the fixed height.
QSize TmuxComposerEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

// A plain text layout gives its document height in lines, not pixels, which is why the value can
// be clamped to 2 to 8 and multiplied by the line spacing. With a spacing of 17, a margin of 4 and
// a frame of 1, five lines give 85 + 8 + 2 + 2 = 97 pixels. Twenty lines count as 8 and the rest
// scrolls.
void TmuxComposerEdit::fitHeight()
{
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), 2, 8);
    setFixedHeight(lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth()
                   + 2);
}

// Builds the widgets from top to bottom, then fills them, then starts the first capture. The
// settings are made from m_services.preferences because the services parameter has already been
// moved from at that point.
TmuxPaneView::TmuxPaneView(TmuxPaneServices services, QString machine, QString session, QString window,
                           TmuxPaneOptions options, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_settings(m_services.preferences)
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_window(std::move(window))
    , m_options(std::move(options))
{
    setObjectName(u"tmuxPaneView"_qs);
    if (!m_services.pickFile)
        m_services.pickFile = tmuxFilePicker(std::make_shared<platform::QtFileDialogs>());
    // The overlay panel and the poller are handed this same store, so one has to exist before
    // either is made.
    if (!m_services.overlayStore)
        m_services.overlayStore = std::make_shared<TmuxOverlayStore>();

    // The layout must be set before buildHeader() and buildComposer(), which add their widgets
    // through host->layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(this);
    column->addWidget(divider(this));
    m_overlayPanel = new TmuxOverlayPanel(m_services.overlayStore, m_services.client, m_services.clipboard,
                                          m_machine, m_session, m_window, this);
    column->addWidget(m_overlayPanel);

    // Page 0 is the snapshot and page 1 the error; refreshBody() picks them by index, so the order
    // of the two addWidget() calls matters.
    m_body = new QStackedWidget(this);
    m_snapshotView = new QPlainTextEdit(m_body);
    m_snapshotView->setObjectName(u"snapshot"_qs);
    m_snapshotView->setAccessibleName(u"Terminal"_qs);
    m_snapshotView->setReadOnly(true);
    m_snapshotView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Terminal lines keep their columns: a long line scrolls sideways instead of wrapping.
    m_snapshotView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_snapshotView->setFrameShape(QFrame::NoFrame);
    m_snapshotView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_snapshotView->document()->setDocumentMargin(12);
    m_body->addWidget(m_snapshotView);

    auto *errorPage = new QWidget(m_body);
    errorPage->setObjectName(u"errorView"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(errorPage);
    auto *errorColumn = new QVBoxLayout(errorPage);
    errorColumn->addStretch(1);
    const ColorScheme &scheme = bubbleScheme();
    auto *errorIcon = makeIconLabel(MaterialIcon("error_outline"), scheme.error, 40, errorPage);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorLabel = new QLabel(errorPage);
    m_errorLabel->setObjectName(u"errorText"_qs);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_errorLabel, scheme.error);
    errorColumn->addWidget(m_errorLabel);
    auto *retry = makeTmuxFilledButton(u"retryButton"_qs, MaterialIcon("refresh"), u"Retry"_qs, errorPage);
    retry->setDefault(true);
    errorColumn->addSpacing(12);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_body->addWidget(errorPage);
    // A retry takes the same way as the reload button. capture() clears the error first, so the
    // snapshot page is back while the request runs.
    connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(loadSnapshot()); });
    column->addWidget(m_body, 1);

    // What was sent last, shown at the press: the pane itself may show it
    // only with a later capture.
    m_lastSent = new QLabel(this);
    m_lastSent->setObjectName(u"lastSent"_qs);
    m_lastSent->setTextFormat(Qt::PlainText);
    m_lastSent->setAutoFillBackground(true);
    m_lastSent->setContentsMargins(12, 4, 12, 4);
    // With the Ignored policy a long command does not widen the pane; the label takes the width it
    // is given.
    m_lastSent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_lastSent->hide();
    column->addWidget(m_lastSent);

    m_status = new TmuxStatusLine(this);
    column->addWidget(m_status);

    // A read-only pane gets no composer, so m_composer stays null there. The methods that use the
    // composer test for this before they go on.
    if (!m_options.readOnly) {
        column->addWidget(divider(this));
        buildComposer(this);
    }

    // Ties the automatic reloads to the pane being on screen, as startOverlayPoller() does for the
    // overlay poll.
    halvo_pluggable_ui::pollWhileShown(m_autoReloads, this);

    // Needs both m_snapshotView and m_lastSent to exist, since applyStyle() colours the two
    // together.
    applyStyle(m_style);
    refreshHeader();
    refreshBody();
    refreshComposer();

    halvo_log::runDetached(loadSnapshot());
    // The stored choice is applied where it differs from the member's starting value; otherwise
    // there is nothing to switch and nothing to write back.
    if (const bool stored = m_settings.autoReload(); stored != m_autoReload)
        setAutoReload(stored);
    // Looks up the style kept for this session, with the current style passed in as the starting
    // point.
    applyStyle(m_settings.restore(m_session, m_style));
    // Both calls wait for the event loop, so they run after the constructor has returned. The
    // timers use this view as context and do not fire once it is destroyed.
    QTimer::singleShot(0, this, &TmuxPaneView::publishContext);
    QTimer::singleShot(0, this, &TmuxPaneView::startOverlayPoller);
    restoreDraft();
}

// Names the draft after the pane: machine "m1", session "build" and window "0" give
// "terminal:m1/build/0". The key changes with m_session and m_window, so a draft under the old key
// has to be dropped before these are set.
QString TmuxPaneView::draftKey() const
{
    return u"terminal:"_qs + m_machine + u'/' + m_session + u'/' + m_window;
}

void TmuxPaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pane made before it was placed finds the register once shown.
    restoreDraft();
}

// Brings a kept draft back into the composer, at most once per view. The flag is set after the
// register has been found, so a call from the constructor that finds none leaves the next try to
// showEvent().
void TmuxPaneView::restoreDraft()
{
    if (m_draftRestored || !m_composer)
        return;
    halvo_pluggable_ui::UnsavedWork *work = halvo_pluggable_ui::UnsavedWork::of(this);
    if (!work)
        return;
    m_draftRestored = true;
    const halvo_pluggable_ui::UnsavedItem *item = work->find(draftKey());
    // Text already in the composer wins over the kept draft.
    if (!item || !m_composer->toPlainText().isEmpty())
        return;
    // Copied out of the item first: setPlainText() below fires keepDraft(), which puts a new item
    // under the same key.
    const QVariantMap kept = item->data.toMap();
    // The mark of an uncertain send is restored before the text, because the keepDraft() fired by
    // setPlainText() would otherwise store the draft without it. The last field, confirmed, starts
    // as false, so sending this text again asks the user once more.
    if (const QString unknown = kept.value(u"unknownText"_qs).toString(); !unknown.isEmpty())
        m_unknownSend = UnknownSend{unknown, kept.value(u"unknownTarget"_qs).toString(),
                                    kept.value(u"unknownSentAt"_qs).toDateTime(),
                                    kept.value(u"unknownToCoordinator"_qs).toBool(), false};
    m_composer->setPlainText(kept.value(u"text"_qs).toString());
    halvo_pluggable_ui::markAsTyped(m_composer);
    m_composer->moveCursor(QTextCursor::End);
    keepDraft();
}

// Writes the composer's text to the register, or removes the entry when there is nothing worth
// keeping. It runs on each text change, and send() and setTarget() call it too, because the mark
// or the key can change while the text stays the same.
void TmuxPaneView::keepDraft()
{
    if (!m_composer)
        return;
    halvo_pluggable_ui::UnsavedWork *work = halvo_pluggable_ui::UnsavedWork::of(this);
    if (!work)
        return;
    const QString text = m_composer->toPlainText();
    // Text of spaces and line breaks counts as empty here, as it does in send(). Clearing the
    // composer therefore also removes the draft.
    if (text.trimmed().isEmpty()) {
        work->drop(draftKey());
        return;
    }
    halvo_pluggable_ui::UnsavedItem item;
    item.key = draftKey();
    item.pageName = objectName();
    item.pageTitle = halvo_pluggable_ui::pageTitle(this);
    // A page without a title is named after machine and target instead, so the entry can still be
    // told apart.
    if (item.pageTitle.isEmpty())
        item.pageTitle = m_machine + u" \u00b7 "_qs + target();
    item.language = halvo_pluggable_ui::pageLanguage(this);
    QVariantMap kept{{u"text"_qs, text}};
    // The mark travels with the draft, so a pane opened later still knows that this text may have
    // arrived.
    if (m_unknownSend) {
        kept.insert(u"unknownText"_qs, m_unknownSend->text);
        kept.insert(u"unknownTarget"_qs, m_unknownSend->target);
        kept.insert(u"unknownSentAt"_qs, m_unknownSend->sentAt);
        kept.insert(u"unknownToCoordinator"_qs, m_unknownSend->toCoordinator);
    }
    item.data = kept;
    item.shownIn = this;
    // The register can hold the item longer than the pane lives, hence the QPointer. Clearing the
    // composer fires keepDraft(), which then drops the item.
    item.discard = [self = QPointer(this)] {
        if (self && self->m_composer)
            self->m_composer->clear();
    };
    work->put(std::move(item));
}

// Both pollers are stopped while the members they work on still exist.
TmuxPaneView::~TmuxPaneView()
{
    m_autoReloads.stop();
    stopOverlayPoller();
}

// Fills the top row. A compact header makes neither m_targetLabel nor m_targetButton, and a full
// one makes exactly one of them, depending on onTargetTap; refreshHeader() tests both pointers for
// this reason.
void TmuxPaneView::buildHeader(QWidget *host)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *header = new QWidget(host);
    header->setObjectName(u"paneHeader"_qs);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 12, 12, 4);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    column->addLayout(row);

    // pixelSize() is -1 when the application font is set in points; 14 is used then.
    QFont targetFont = monospaceFont(QApplication::font().pixelSize() > 0 ? QApplication::font().pixelSize() : 14);
    targetFont.setWeight(QFont::DemiBold);
    if (m_options.compactHeader) {
        row->addStretch(1);
    } else {
        row->addWidget(makeIconLabel(MaterialIcon("terminal"), scheme.primary, 18, header));
        row->addSpacing(8);
        if (m_options.onTargetTap) {
            m_targetButton = new QToolButton(header);
            m_targetButton->setObjectName(u"targetButton"_qs);
            m_targetButton->setFont(targetFont);
            m_targetButton->setAutoRaise(true);
            m_targetButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // Right to left puts the arrow icon behind the text instead of in front of it.
            m_targetButton->setLayoutDirection(Qt::RightToLeft);
            m_targetButton->setIcon(materialQIcon(MaterialIcon("arrow_drop_down"), {}, 20));
            m_targetButton->setStyleSheet(u"QToolButton { border-radius: 4px; padding: 2px 4px; }"_qs);
            connect(m_targetButton, &QToolButton::clicked, this, [this] {
                if (m_options.onTargetTap)
                    m_options.onTargetTap();
            });
            row->addWidget(m_targetButton, 0);
            row->addStretch(1);
        } else {
            m_targetLabel = new QLabel(header);
            m_targetLabel->setObjectName(u"targetLabel"_qs);
            m_targetLabel->setTextFormat(Qt::PlainText);
            m_targetLabel->setFont(targetFont);
            m_targetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_targetLabel->setMinimumWidth(40);
            row->addWidget(m_targetLabel, 1);
        }
    }

    auto *styleButton = iconButton(u"styleButton"_qs, MaterialIcon("palette"), u"Darstellung (Schrift, Farben)"_qs,
                                   header);
    connect(styleButton, &QToolButton::clicked, this, &TmuxPaneView::openStyleSheet);
    row->addWidget(styleButton);
    row->addSpacing(8);
    m_autoBox = new QCheckBox(u"Auto"_qs, header);
    m_autoBox->setObjectName(u"autoReload"_qs);
    m_autoBox->setFont(smallFont(13));
    m_autoBox->setToolTip(u"Jede Sekunde neu laden"_qs);
    // The comparison stops a needless round: setAutoReload() is called when the box really differs
    // from m_autoReload.
    connect(m_autoBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_autoReload)
            setAutoReload(on);
    });
    row->addWidget(m_autoBox);
    row->addSpacing(4);

    m_reloadStack = new QStackedWidget(header);
    m_reload = iconButton(u"reloadButton"_qs, MaterialIcon("refresh"), u"Reload snapshot (keeps your input)"_qs,
                          m_reloadStack);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(loadSnapshot()); });
    m_reloadStack->addWidget(m_reload);
    auto *ringHost = new QWidget(m_reloadStack);
    auto *ringLayout = new QHBoxLayout(ringHost);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    m_reloadRing = new ProgressRing(16, 2.0, ringHost);
    m_reloadRing->setObjectName(u"reloadProgress"_qs);
    m_reloadRing->setColor(scheme.primary);
    ringLayout->addWidget(m_reloadRing, 0, Qt::AlignCenter);
    m_reloadStack->addWidget(ringHost);
    // The stack is fixed to the button's size, so swapping the button for the ring does not shift
    // the rest of the row.
    m_reloadStack->setFixedSize(m_reload->sizeHint());
    row->addWidget(m_reloadStack);

    if (!m_options.readOnly) {
        row->addSpacing(8);
        auto *upload = iconButton(u"uploadButton"_qs, MaterialIcon("attach_file"),
                                  u"Datei in /opt/projects/exchange/tmux/... hochladen"_qs, header);
        connect(upload, &QToolButton::clicked, this, &TmuxPaneView::openUploadMenu);
        row->addWidget(upload);
    }

    if (!m_options.compactHeader) {
        auto *lines = new QLabel(u"last %1 lines"_qs.arg(m_options.lines), header);
        lines->setObjectName(u"linesLabel"_qs);
        lines->setFont(smallFont(12));
        setTextColor(lines, scheme.outline);
        // 26 is the icon's 18 plus the 8 of spacing behind it, which puts this label under the
        // start of the target's text.
        lines->setContentsMargins(26, 0, 0, 0);
        column->addWidget(lines);
    }
    host->layout()->addWidget(header);
}

// Builds the input area of a pane that may be typed into. The button and Ctrl+Enter both lead to
// send(), which checks for itself whether it may run, so neither connection needs a guard.
void TmuxPaneView::buildComposer(QWidget *host)
{
    auto *composer = new QWidget(host);
    composer->setObjectName(u"composerArea"_qs);
    auto *column = new QVBoxLayout(composer);
    // The inset is added to the normal margin: an inset of 20 leaves 32 pixels below the buttons.
    column->setContentsMargins(12, 12, 12, 12 + m_options.bottomInset);
    column->setSpacing(8);
    m_composer = new TmuxComposerEdit(composer);
    m_composer->setAccessibleName(u"Kommando"_qs);
    column->addWidget(m_composer);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // Without a coordinator hook there is no box; send() tests the hook as well, so the flag alone
    // does not change the route.
    if (m_options.onSendToCoordinator) {
        m_coordinatorBox = new QCheckBox(u"send to coordinator"_qs, composer);
        m_coordinatorBox->setObjectName(u"sendToCoordinator"_qs);
        m_coordinatorBox->setFont(smallFont(13));
        connect(m_coordinatorBox, &QCheckBox::toggled, this, &TmuxPaneView::setSendToCoordinator);
        row->addWidget(m_coordinatorBox);
    }
    row->addStretch(1);
    m_specialKeys = iconButton(u"specialKeys"_qs, MaterialIcon("keyboard"), u"Spezialtasten"_qs, composer);
    m_specialKeys->setPopupMode(QToolButton::InstantPopup);
    auto *keys = new QMenu(m_specialKeys);
    keys->setObjectName(u"specialKeysMenu"_qs);
    // The key is copied into the lambda, since the action can be triggered long after this loop
    // has ended.
    for (const auto &[value, label] : kSpecialKeys) {
        QAction *action = keys->addAction(label);
        action->setData(value);
        connect(action, &QAction::triggered, this,
                [this, key = value] { halvo_log::runDetached(sendSpecialKey(key)); });
    }
    m_specialKeys->setMenu(keys);
    row->addWidget(m_specialKeys);
    row->addSpacing(4);

    m_send = makeTmuxFilledButton(u"sendButton"_qs, MaterialIcon("send"), u"Send"_qs, composer);
    m_sendRing = new ProgressRing(14, 2.0, m_send);
    m_sendRing->setObjectName(u"sendProgress"_qs);
    m_sendRing->setColor(Qt::white);
    m_sendRing->hide();
    m_send->setToolTip(u"Send (Ctrl+Enter)"_qs);
    connect(m_send, &QPushButton::clicked, this, [this] { halvo_log::runDetached(send()); });
    connect(m_composer, &TmuxComposerEdit::sendRequested, this, [this] { halvo_log::runDetached(send()); });
    // What is typed is kept as it is typed, past the pane.
    connect(m_composer, &QPlainTextEdit::textChanged, this, &TmuxPaneView::keepDraft);
    row->addWidget(m_send);
    column->addLayout(row);
    // Typed into as a form's field is: within the readable measure.
    host->layout()->addWidget(halvo_pluggable_ui::readableMeasure(composer, host));
}

// Brings the header in line with the target, m_autoReload and m_loading. It sets state and reads
// none back, so it may be called after any change.
void TmuxPaneView::refreshHeader()
{
    if (m_targetLabel)
        m_targetLabel->setText(target());
    if (m_targetButton)
        m_targetButton->setText(m_session);
    {
        // Without the blocker, setting the box would emit toggled as if the user had clicked it.
        const QSignalBlocker block(m_autoBox);
        m_autoBox->setChecked(m_autoReload);
    }
    m_reload->setEnabled(!m_loading);
    // The ring stands for a load without auto reload. With auto reload on, the button stays in
    // place and is merely disabled during a capture, so the header does not flicker with each
    // round.
    m_reloadStack->setCurrentIndex(m_loading && !m_autoReload ? 1 : 0);
}

// The old snapshot stays in its widget while the error page is shown, so it is there again as soon
// as the error is cleared.
void TmuxPaneView::refreshBody()
{
    m_body->setCurrentIndex(m_error ? 1 : 0);
    if (m_error)
        m_errorLabel->setText(*m_error);
}

// Brings the composer in line with the target, m_sendToCoordinator and m_sending. The text field
// itself stays enabled during a send.
void TmuxPaneView::refreshComposer()
{
    if (!m_composer)
        return;
    m_composer->setPlaceholderText(m_sendToCoordinator
                                       ? u"Message for the coordinator (with current UI context)"_qs
                                       : u"Text to send to %1 — pressed Enter ⏎ on submit"_qs.arg(target()));
    // The focus on a button that waits goes to the composer, where the
    // next command is typed: disabled with the focus, the button would hand
    // it on to the next control of the window (the back arrow).
    if (m_sending && (m_send->hasFocus() || m_specialKeys->hasFocus()))
        m_composer->setFocus(Qt::OtherFocusReason);
    m_specialKeys->setEnabled(!m_sending);
    m_send->setEnabled(!m_sending);
    m_send->setIcon(m_sending ? QIcon() : materialQIcon(MaterialIcon("send"), bubbleScheme().onPrimary, 18));
    if (m_sending) {
        // Centres the 14 pixel ring in the button's height: 34 gives (34 - 14) / 2 = 10. The icon
        // is taken away meanwhile to make room for it.
        m_sendRing->move(10, (m_send->height() - 14) / 2);
        m_sendRing->show();
    } else {
        m_sendRing->hide();
    }
}

// Moves the view to another pane of the same machine. Calling it with the current target does
// nothing, so it causes no extra capture and no poller restart.
void TmuxPaneView::setTarget(const QString &session, const QString &window)
{
    if (session == m_session && window == m_window)
        return;
    // The composer's text stays, and with it its draft, now of the new pane.
    if (halvo_pluggable_ui::UnsavedWork *work = halvo_pluggable_ui::UnsavedWork::of(this))
        work->drop(draftKey());
    m_session = session;
    m_window = window;
    keepDraft();
    // The line tells what was sent to the previous pane and would be wrong for the new one.
    m_lastSent->hide();
    refreshHeader();
    refreshComposer();
    m_overlayPanel->setPane(m_machine, m_session, m_window);
    halvo_log::runDetached(loadSnapshot());
    QTimer::singleShot(0, this, &TmuxPaneView::publishContext);
    // The old poller was made for the previous session and window. It goes at once, and its
    // successor reads the members when the timer fires, so after several quick changes the last
    // target counts.
    stopOverlayPoller();
    QTimer::singleShot(0, this, &TmuxPaneView::startOverlayPoller);
}

// Tells whether the view is at the end, or near enough, to be kept there when new text comes.
// Before the first snapshot the answer is yes, so a new pane opens at its end.
bool TmuxPaneView::followsBottom() const
{
    if (!m_snapshot)
        return true;
    const QScrollBar *bar = m_snapshotView->verticalScrollBar();
    // The plain text area scrolls by lines.
    const int slackLines = kFollowSlackPixels / std::max(1, m_snapshotView->fontMetrics().lineSpacing());
    return bar->maximum() - bar->value() <= slackLines;
}

// Puts m_snapshot into the text area without losing the user's place. Equal text is not set again,
// which keeps a selection alive across reloads that bring nothing new.
void TmuxPaneView::applySnapshot(bool followBottom)
{
    const QString text = m_snapshot.value_or(QString());
    if (text != m_snapshotView->toPlainText()) {
        QScrollBar *vertical = m_snapshotView->verticalScrollBar();
        QScrollBar *horizontal = m_snapshotView->horizontalScrollBar();
        // setPlainText() resets both scroll bars, so their positions are read before it and put
        // back after. If the new text is shorter, the bar limits the old value to its new maximum.
        const int top = vertical->value();
        const int left = horizontal->value();
        m_snapshotView->setPlainText(text);
        horizontal->setValue(left);
        vertical->setValue(followBottom ? vertical->maximum() : top);
    }
    if (followBottom) {
        // The maximum can still change once the layout has settled, so the jump to the end is
        // repeated from the event loop. The text area is the timer's context and is therefore
        // alive when the lambda runs.
        QTimer::singleShot(0, m_snapshotView, [view = m_snapshotView] {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        });
    }
    emit snapshotShown();
}

// The common entry for the first load, reload, retry, a change of target and the capture after a
// send. Going through m_autoReloads instead of calling capture() directly lets a newer load
// outdate an older one by its ticket.
QCoro::Task<void> TmuxPaneView::loadSnapshot()
{
    return m_autoReloads.refresh();
}

// Fetches the pane's text and shows it, or shows the error. Up to the first wait it changes the
// view; after it, it works on locals until the ticket has been checked, because the pane may have
// changed target or be gone by then.
QCoro::Task<void> TmuxPaneView::capture(const halvo_pluggable_ui::LoadTicket &ticket)
{
    // Read before the request goes out, while the scroll bar still belongs to the text the user is
    // looking at.
    const bool follow = followsBottom();
    m_loading = true;
    m_error.reset();
    // Counts captures as they start, including those that fail or are outdated later.
    ++m_loadCount;
    refreshHeader();
    refreshBody();

    // Client, machine and target are held in locals, so the request keeps its client and its
    // target even if the view is retargeted or destroyed.
    const std::shared_ptr<const KavraApiClient> client = m_services.client;
    const QString machine = m_machine;
    const QString paneTarget = target();
    std::optional<QString> output;
    std::optional<halvo_log::CaughtError> failure;
    try {
        const Json answer = co_await client->captureOutput(machine, paneTarget);
        const auto it = answer.find("output");
        // A missing or null "output" is taken as an empty pane. Another type, such as a number, is
        // thrown as an error and caught just below, so it takes the same way as a failed request.
        if (it == answer.end() || it->is_null())
            output = QString();
        else if (it->is_string())
            output = halvo_base::toQString(it->get<std::string>());
        else
            throw platform::WordedError("the capture's \"output\" is not text",
                                        {u"Der Server hat eine unerwartete Antwort geschickt."_qs,
                                         u"The server sent an unexpected answer."_qs});
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // A capture started later (a reload, a send) decides what is shown.
    if (!ticket) {
        if (failure)
            halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_pane"_qs);
        co_return;
    }
    m_loading = false;
    // Either output or failure is set at this point, so the else branch may read the failure
    // without a test. A failure leaves m_snapshot untouched.
    if (output) {
        m_snapshot = trimTrailingFiller(*output);
        applySnapshot(follow);
    } else {
        // In the words of the page the pane stands on, once it is sure to.
        m_error = halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_pane"_qs, {},
                                             halvo_pluggable_ui::screenLanguage(this));
    }
    refreshHeader();
    refreshBody();
}

// Sends the composer's text to the pane or the coordinator. Blank text and a send already under
// way end it at once. On success the text is cleared and a new capture is awaited; on failure the
// text stays for another try.
QCoro::Task<void> TmuxPaneView::send()
{
    if (!m_composer)
        co_return;
    const QString text = m_composer->toPlainText();
    if (text.trimmed().isEmpty() || m_sending)
        co_return;
    using halvo_pluggable_ui::inScreenLanguage;
    // The route is fixed here for the whole send, so switching the box while it runs changes
    // neither the call nor the message.
    const bool toCoordinator = m_sendToCoordinator && bool(m_options.onSendToCoordinator);
    const QString route = toCoordinator ? u"coordinator"_qs : u"tmux_direct"_qs;
    const QString paneTarget = target();
    // The same text to the same pane after a send that did not tell whether
    // it arrived: it may have run, so it goes again only once the user says
    // so (and to the coordinator it is looked up first).
    const bool sameAsUnknown = m_unknownSend && m_unknownSend->text == text && m_unknownSend->target == paneTarget
                               && m_unknownSend->toCoordinator == toCoordinator;
    if (sameAsUnknown && !m_unknownSend->confirmed) {
        QPointer self(this);
        m_status->showMessage(
            inScreenLanguage(this, u"Dieser Text ist vielleicht schon angekommen. Sieh im Fenster nach, bevor du ihn "
                                   u"noch einmal sendest."_qs,
                             u"This text may have arrived already. Look at the pane before you send it again."_qs),
            std::chrono::milliseconds(0), true,
            {inScreenLanguage(this, u"Trotzdem senden"_qs, u"Send anyway"_qs), [self] {
                 // The action sends what the composer holds when it is pressed. If the text was
                 // edited in the meantime, it no longer matches the mark and goes out as a new
                 // text.
                 if (!self || !self->m_unknownSend)
                     return;
                 self->m_unknownSend->confirmed = true;
                 halvo_log::runDetached(self->send());
             }});
        co_return;
    }
    // Set before the first wait, so a second press or Ctrl+Enter finds it and returns.
    m_sending = true;
    refreshComposer();
    m_status->dismiss();
    showLastSent(inScreenLanguage(this, u"Wird gesendet"_qs, u"Sending"_qs), text);

    const qsizetype length = text.size();
    // The entry carries sizes, not the text. Length counts UTF-16 units and runes count code
    // points, so an emoji outside the basic plane adds 2 to one and 1 to the other. Lines are the
    // line breaks plus one: "ls" is 1.
    halvo_log::ErrorReporter::info(kPaneSource, u"send_attempt"_qs, u"L1 composer: about to dispatch typed text"_qs,
                                   Json{{"route", toStdString(route)},
                                        {"machine", toStdString(m_machine)},
                                        {"session", toStdString(m_session)},
                                        {"window", toStdString(m_window)},
                                        {"target", toStdString(paneTarget)},
                                        {"content_length", length},
                                        {"content_runes", text.toUcs4().size()},
                                        {"content_lines", text.count(u'\n') + 1}});
    QPointer self(this);
    bool sent = false;
    bool alreadyArrived = false;
    bool mayHaveArrived = false;
    QString failure;
    // Taken before the call, so the time kept for an uncertain send is not later than the moment
    // the text could have arrived.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    // Hands the hook the time of the first uncertain try, so it can look for the text from then
    // on; empty for a text without such a mark.
    const std::optional<QDateTime> unknownSince =
        sameAsUnknown ? std::optional<QDateTime>(m_unknownSend->sentAt) : std::nullopt;
    try {
        if (toCoordinator) {
            // A copy of the function stays in the coroutine's frame, so it outlives the view if
            // that is destroyed during the wait.
            const auto hook = m_options.onSendToCoordinator;
            alreadyArrived =
                co_await hook(text, m_session, m_window, unknownSince) == CoordinatorSendResult::alreadyArrived;
        } else {
            const std::shared_ptr<const KavraApiClient> client = m_services.client;
            co_await client->sendCommand(m_machine, text, paneTarget, true);
        }
        sent = true;
        halvo_log::ErrorReporter::info(kPaneSource, u"send_ok"_qs, u"L1 composer: dispatch returned without error"_qs,
                                       Json{{"route", toStdString(route)}, {"content_length", length},
                                            {"already_arrived", alreadyArrived}});
    } catch (...) {
        const halvo_log::CaughtError caught = halvo_log::CaughtError::current();
        // A later try that surely failed says nothing about the earlier one, so the uncertainty is
        // carried over from it.
        mayHaveArrived = caught.outcomeUnknown || sameAsUnknown;
        if (self) {
            // On the status line's one line: what failed, then the words.
            failure = inScreenLanguage(self, u"Senden fehlgeschlagen. "_qs, u"Send failed. "_qs)
                      + halvo_log::reportedFailure(caught, u"kavra_admin.tmux_pane"_qs, {},
                                                   halvo_pluggable_ui::screenLanguage(self));
            // Once it may have arrived, it may have for every later try too:
            // the next one asks again.
            if (mayHaveArrived)
                self->m_unknownSend = UnknownSend{text, paneTarget,
                                                  sameAsUnknown ? self->m_unknownSend->sentAt : startedAt,
                                                  toCoordinator, false};
        }
    }
    if (!self)
        co_return;
    // The mark is lifted when its own text got through. Sending another text leaves it, since it
    // still holds for the first one.
    if (sent && sameAsUnknown)
        m_unknownSend.reset();
    // The mark of a send that may have run goes with the draft.
    keepDraft();
    if (sent) {
        showLastSent(alreadyArrived ? inScreenLanguage(this, u"Angekommen"_qs, u"Arrived"_qs)
                                    : inScreenLanguage(this, u"Gesendet"_qs, u"Sent"_qs),
                     text);
        // Clearing fires keepDraft(), which drops the draft of the text that was just sent.
        m_composer->clear();
        if (alreadyArrived)
            m_status->showMessage(inScreenLanguage(this,
                                                   u"Er war schon beim Coordinator angekommen; er wurde nicht noch "
                                                   u"einmal gesendet."_qs,
                                                   u"It had already reached the coordinator; it was not sent again."_qs));
        else if (toCoordinator)
            m_status->showMessage(inScreenLanguage(this, u"An den Coordinator gesendet"_qs, u"Sent to coordinator"_qs));
        else
            m_status->showMessage(inScreenLanguage(this, u"Gesendet an "_qs, u"Sent to "_qs) + paneTarget);
        // m_sending is still set here, so the buttons come back once the capture after the send is
        // through.
        co_await loadSnapshot();
        if (!self)
            co_return;
    } else {
        m_lastSent->hide();
        // It stays until the user acts on it: closes it, edits or sends.
        if (mayHaveArrived) {
            failure += u' '
                       + inScreenLanguage(this,
                                          u"Er ist vielleicht trotzdem angekommen: sieh im Fenster nach, bevor du ihn "
                                          u"noch einmal sendest."_qs,
                                          u"It may have arrived all the same: look at the pane before you send it "
                                          u"again."_qs);
        }
        m_status->showMessage(failure, std::chrono::milliseconds(0), true);
    }
    // Reached after success and failure alike. The earlier returns past the point where the flag
    // was set happen when the view is gone, so the buttons cannot stay disabled on a living view.
    m_sending = false;
    refreshComposer();
}

// Sends one named key to the pane. It shares m_sending with send(), so a key cannot overtake a
// text on its way. The composer's text, its draft and the mark of an uncertain send are left as
// they are.
QCoro::Task<void> TmuxPaneView::sendSpecialKey(QString key)
{
    if (m_sending)
        co_return;
    m_sending = true;
    refreshComposer();
    const QString paneTarget = target();
    halvo_log::ErrorReporter::info(kPaneSource, u"send_special_key"_qs, u"L1 composer: dispatching tmux-named key"_qs,
                                   Json{{"key", toStdString(key)},
                                        {"machine", toStdString(m_machine)},
                                        {"session", toStdString(m_session)},
                                        {"window", toStdString(m_window)},
                                        {"target", toStdString(paneTarget)}});
    QPointer self(this);
    // The error comes back as a value here, so no try block is needed; an empty optional means the
    // key was sent.
    const std::optional<halvo_log::CaughtError> failure =
        co_await typeIntoPane(m_services.client, m_machine, key, paneTarget, false);
    if (!self)
        co_return;
    using halvo_pluggable_ui::inScreenLanguage;
    if (!failure) {
        m_status->showMessage(inScreenLanguage(this, u"%1 an %2 gesendet"_qs, u"Sent %1 to %2"_qs).arg(key, paneTarget),
                              std::chrono::seconds(1));
        co_await loadSnapshot();
        if (!self)
            co_return;
    } else {
        // It stays until the user acts on it.
        m_status->showMessage(
            inScreenLanguage(this, u"%1 senden fehlgeschlagen. "_qs, u"Send %1 failed. "_qs).arg(key)
                + halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_send"_qs, {},
                                             halvo_pluggable_ui::screenLanguage(this)),
            std::chrono::milliseconds(0), true);
    }
    m_sending = false;
    refreshComposer();
}

// Opens the menu below the upload button without waiting for a choice. The menu deletes itself on
// closing, and the cursor's position is used if the button cannot be found.
void TmuxPaneView::openUploadMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"uploadMenu"_qs);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *file = menu->addAction(materialQIcon(MaterialIcon("insert_drive_file"), {}, 20),
                                    u"Datei (Dokumente, Cloud, …)"_qs);
    QAction *gallery = menu->addAction(materialQIcon(MaterialIcon("photo_library"), {}, 20), u"Bild aus Galerie"_qs);
    QAction *cancel = menu->addAction(materialQIcon(MaterialIcon("close"), {}, 20), u"Abbrechen"_qs);
    connect(file, &QAction::triggered, this, [this] { chooseUpload(TmuxUploadSource::File); });
    connect(gallery, &QAction::triggered, this, [this] { chooseUpload(TmuxUploadSource::Gallery); });
    connect(cancel, &QAction::triggered, menu, &QMenu::close);
    auto *button = findChild<QToolButton *>(u"uploadButton"_qs);
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

// The picker may answer long after this call has returned, so its callback holds the view by
// QPointer and drops the file if the view is gone.
void TmuxPaneView::chooseUpload(TmuxUploadSource source)
{
    QPointer self(this);
    m_services.pickFile(this, source, [self](TmuxPickedFile file) {
        if (self)
            halvo_log::runDetached(self->uploadPicked(std::move(file)));
    });
}

// Uploads a picked file into the exchange folder of this pane. The file is taken by value so that
// it lives in the coroutine's frame across the waits.
QCoro::Task<void> TmuxPaneView::uploadPicked(TmuxPickedFile file)
{
    QPointer self(this);
    std::optional<QByteArray> bytes = file.bytes;
    // Bytes that came with the pick are used as they are. Otherwise the path is read on a worker
    // thread, so a large file does not freeze the window; with neither bytes nor a path, the file
    // counts as unreadable.
    if (!bytes && !file.path.isEmpty())
        bytes = co_await QtConcurrent::run(readWholeFile, file.path);
    if (!self)
        co_return;
    if (!bytes) {
        m_status->showMessage(halvo_pluggable_ui::inScreenLanguage(this, u"Konnte Datei nicht lesen."_qs,
                                                                   u"Could not read the file."_qs),
                              std::chrono::seconds(4));
        co_return;
    }
    const std::shared_ptr<const KavraApiClient> client = m_services.client;
    const QString subPath = exchangeUploadSubPath(m_machine, m_session, m_window);
    std::optional<halvo_log::CaughtError> failure;
    Json answer;
    try {
        answer = co_await client->uploadExchangeFile(m_machine, *bytes, file.name, subPath);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (failure) {
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, u"Upload fehlgeschlagen."_qs, *failure,
                                                  u"tmux_pane.upload"_qs);
        co_return;
    }
    const auto path = answer.find("path");
    const QString shown =
        path != answer.end() && path->is_string() ? halvo_base::toQString(path->get<std::string>()) : u"(?)"_qs;
    // Duration 0 keeps the message in place, so the user has time to take the path over. The space
    // added behind the path lets typing go on directly after it.
    m_status->showMessage(u"Hochgeladen: "_qs + shown, std::chrono::milliseconds(0), false,
                          {u"Pfad kopieren in Kommando"_qs, [self, shown] {
                               if (self)
                                   self->insertIntoComposer(shown + u' ');
                           }});
}

// Inserts at the cursor and replaces a selection if there is one. The cursor is a copy, so it is
// set back to place the caret behind the new text. textChanged fires as with typing, so the draft
// follows.
void TmuxPaneView::insertIntoComposer(const QString &text)
{
    if (!m_composer)
        return;
    QTextCursor cursor = m_composer->textCursor();
    cursor.insertText(text);
    m_composer->setTextCursor(cursor);
    m_composer->setFocus(Qt::OtherFocusReason);
}

// Switches the repeated captures on or off, stores the choice and updates the box. refreshHeader()
// sets the box with its signals blocked, so this does not call itself again.
void TmuxPaneView::setAutoReload(bool on)
{
    m_autoReload = on;
    // Never a second capture while one is on its way.
    if (on)
        m_autoReloads.startWaiting();
    else
        m_autoReloads.stop();
    m_settings.setAutoReload(on);
    refreshHeader();
}

// Also serves callers other than the box, so it sets the box itself, with signals blocked to avoid
// a second call. The placeholder then names the new receiver.
void TmuxPaneView::setSendToCoordinator(bool on)
{
    m_sendToCoordinator = on;
    if (m_coordinatorBox) {
        const QSignalBlocker block(m_coordinatorBox);
        m_coordinatorBox->setChecked(on);
    }
    refreshComposer();
}

// Applies font and colours to the text area and the last-sent line, and makes the style current.
// It does not store it; that is saveStyle()'s part.
void TmuxPaneView::applyStyle(const TmuxDisplayStyle &style)
{
    m_style = style;
    m_snapshotView->setFont(monospaceFont(style.fontSize));
    QPalette palette = m_snapshotView->palette();
    const QColor background = QColor::fromRgba(style.bgColor);
    const QColor text = QColor::fromRgba(style.fontColor);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Text, text);
    // Selected text swaps the two style colours, so it stays readable with whatever pair is
    // chosen.
    palette.setColor(QPalette::Highlight, text);
    palette.setColor(QPalette::HighlightedText, background);
    m_snapshotView->setPalette(palette);
    m_snapshotView->viewport()->setPalette(palette);
    m_snapshotView->viewport()->setAutoFillBackground(true);
    // The sent line reads as part of the pane, a little dimmer.
    QPalette sentPalette = m_lastSent->palette();
    QColor dim = text;
    dim.setAlphaF(0.7f);
    sentPalette.setColor(QPalette::Window, background);
    sentPalette.setColor(QPalette::WindowText, dim);
    m_lastSent->setPalette(sentPalette);
    m_lastSent->setFont(monospaceFont(style.fontSize));
}

// isHidden() tells whether the label itself was hidden, so the text is also returned while the
// whole pane is off screen.
QString TmuxPaneView::lastSentText() const
{
    return m_lastSent->isHidden() ? QString() : m_lastSent->text();
}

// "Sent" with the text "make" and a second line "make test" reads "Sent: make …", while a single
// line "ls" reads "Sent: ls".
void TmuxPaneView::showLastSent(const QString &state, const QString &text)
{
    // The first line stands for the text; the rest is marked, not shown.
    const QString firstLine = text.section(u'\n', 0, 0);
    const bool more = text.contains(u'\n');
    m_lastSent->setText(state + u": "_qs + firstLine + (more ? u" \u2026"_qs : QString()));
    m_lastSent->show();
}

// Stores m_style, so the new style has to be applied before this is called, as openStyleSheet()
// does.
void TmuxPaneView::saveStyle(bool applyToAll)
{
    m_settings.save(m_style, m_session, applyToAll);
}

HALVO_DIALOG_WAY({"tmuxStyleSheet", "kavra-machines", "sessionRow / styleButton"});
void TmuxPaneView::openStyleSheet()
{
    // The sheet starts from the current style and deletes itself on closing. open() returns at
    // once, so the choice arrives through the signal.
    auto *sheet = new TmuxStyleSheet(m_style, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &TmuxStyleSheet::styleChosen, this, [this](const TmuxDisplayStyle &style, bool applyToAll) {
        applyStyle(style);
        saveStyle(applyToAll);
    });
    sheet->open();
}

// Tells the shared context which pane is in view. It runs again after a change of target, so the
// entries follow the pane; a view without a context skips it.
void TmuxPaneView::publishContext()
{
    if (!m_services.currentContext)
        return;
    m_services.currentContext->patch(QMap<QString, QString>{{u"kind"_qs, u"tmux_pane"_qs},
                                                            {u"tmux_machine"_qs, m_machine},
                                                            {u"tmux_session"_qs, m_session},
                                                            {u"tmux_window"_qs, m_window},
                                                            {u"tmux_target"_qs, target()}});
}

// Creates the poller for the current target. The first test makes repeated calls harmless: two
// quick changes of target queue two starts, and the second finds the poller of the first.
void TmuxPaneView::startOverlayPoller()
{
    if (m_poller || !m_services.client)
        return;
    m_poller = new TmuxOverlayPoller(m_services.client, m_services.overlayStore, m_machine, m_session, m_window,
                                     TmuxOverlayPoller::kInterval, this);
    m_poller->setObjectName(u"overlayPoller"_qs);
    // Not while the pane is hidden (under another page of the rail, a pushed
    // page or a hidden tab): what it polls is the shown pane's.
    halvo_pluggable_ui::pollWhileShown(m_poller->poll(), this);
    m_poller->start();
}

// Disposes of the poller before deleting it, and does nothing if there is none.
// startOverlayPoller() relies on m_poller being null afterwards, or it would not make a new one.
void TmuxPaneView::stopOverlayPoller()
{
    if (!m_poller)
        return;
    m_poller->dispose();
    delete m_poller.data();
}

} // namespace kavra_admin
