/*
 * Shows the locally stored transcripts in a bottom sheet, each with its thread's answer when there
 * is one, and lets the user copy texts, hear answers or empty the history. Two sources meet here:
 * the entries that load reads from the history service, and the thread states that answerFor looks
 * up while rows are being built. Both paths end in rebuild, which discards the whole list and
 * draws it again from m_entries and m_error. A change in the threads therefore redraws the rows
 * without reading the history again. Asking before clearing and speaking an answer are coroutines,
 * so the sheet can be destroyed while they wait.
 */
#include "halvo_ai_kavra_app/voice/views/transcript_history_sheet.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_ai_kavra_app/coordinator/models/transcript_entry.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/platform_services.h"
#include "platform/interfaces/text_to_speech.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Applies to the short confirmations shown through note; failure messages do not use it.
constexpr std::chrono::milliseconds kNoteDuration{2000};

// Used for both the spoken text and the answer, so that a part of either can be marked and copied
// without the buttons.
QLabel *selectableText(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default; with plain text forced, a transcript containing
    // something like "<b>" shows those characters instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

} // namespace

HALVO_DIALOG_WAY({"transcriptHistorySheet", "driving-mode", "drivingHistory"});
// The content knows nothing of the sheet around it: it only emits closeRequested, which is tied to
// the sheet's close here. The caller gets the content, not the sheet.
TranscriptHistorySheet *TranscriptHistorySheet::show(QWidget *context, halvo_pluggable_ui::ProviderContainer &providers)
{
    auto *content = new TranscriptHistorySheet(providers);
    halvo_pluggable_ui::BottomSheet *sheet =
        halvo_pluggable_ui::BottomSheet::open(context, content, halvo_pluggable_ui::BottomSheet::Size{0.9, 0.3, 1.0, false, true});
    connect(content, &TranscriptHistorySheet::closeRequested, sheet, &halvo_pluggable_ui::BottomSheet::close);
    return content;
}

// The container is kept by reference and read again on every rebuild, so it must outlive this
// widget. Speech and clipboard may be null, and each use checks for that.
TranscriptHistorySheet::TranscriptHistorySheet(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
{
    setObjectName(u"transcriptHistorySheet"_qs);
    const platform::PlatformServices &platform = providers.read(platformServicesProvider);
    // The user id is asked for once, here; the history service keeps working with that id for as
    // long as this sheet exists.
    m_history = std::make_unique<TranscriptHistoryService>(platform.preferences, providers.read(currentUserIdProvider)());
    m_speech = platform.textToSpeech;
    m_clipboard = platform.clipboard;
    // A speech set-up that fails is silent: the first refused setting ends it.
    if (m_speech && m_speech->setLanguage(u"de-DE"_qs))
        m_speech->setRate(0.5);

    const auto &scheme = voicePageScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 8);
    auto *bar = new QHBoxLayout;
    auto *close = halvo_pluggable_ui::makeIconButton(u"transcriptsClose"_qs, MaterialIcon("close"), u"Schliessen"_qs,
                                                     scheme.onSurface, 24, this);
    bar->addWidget(close);
    auto *title = new QLabel(u"Transkripte"_qs, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    m_copyAll = halvo_pluggable_ui::makeIconButton(u"transcriptsCopyAll"_qs, MaterialIcon("copy_all"),
                                                   u"Alles kopieren"_qs, scheme.onSurface, 24, this);
    bar->addWidget(m_copyAll);
    auto *more = halvo_pluggable_ui::makeIconButton(u"transcriptsMenu"_qs, MaterialIcon("more_vert"), u"Mehr"_qs,
                                                    scheme.onSurface, 24, this);
    auto *menu = new QMenu(more);
    QAction *clear = menu->addAction(u"Historie leeren"_qs);
    clear->setObjectName(u"transcriptsClear"_qs);
    more->setMenu(menu);
    // A plain click opens the menu at once, since the button has no action of its own; the style
    // sheet below then removes the arrow Qt would draw beside the icon.
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_qs);
    bar->addWidget(more);
    column->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(scroll);
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(8, 0, 8, 0);
    // QScrollArea::setWidget switches the widget's background fill on, so switching it off has to
    // come after this call.
    scroll->setWidget(m_content);
    // The rows stand on the sheet's own colour.
    m_content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    connect(close, &QToolButton::clicked, this, &TranscriptHistorySheet::closeRequested);
    connect(m_copyAll, &QToolButton::clicked, this, &TranscriptHistorySheet::copyAll);
    // clearAll returns a task that nobody here can await, so it is handed to runDetached.
    connect(clear, &QAction::triggered, this, [this] { halvo_log::runDetached(clearAll()); });
    // The answers come from the thread state, so a result that arrives while the sheet is open
    // appears in its row. With this as the receiver, Qt drops the connection when the sheet is
    // destroyed.
    connect(&providers.read(threadProvider), &ThreadNotifier::changed, this, &TranscriptHistorySheet::rebuild);
    // Has to stay last: load calls rebuild, which uses m_copyAll, m_body, m_content and
    // m_clipboard.
    load();
}

// The speech object is shared and can live longer than the sheet, so an answer still being read
// out is stopped here.
TranscriptHistorySheet::~TranscriptHistorySheet()
{
    if (m_speech)
        m_speech->stop();
}

// Gives local time with month, day, hour and minute padded to two digits: 5 March 2024, 9:07 local
// time, becomes "2024-03-05 09:07".
QString TranscriptHistorySheet::formatDate(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return u"%1-%2-%3 %4:%5"_qs.arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Each entry becomes a line with date and receiver, then its text after "> ", then a blank line.
// Only the first line of a text with several lines gets the "> ". An empty list gives an empty
// string.
QString TranscriptHistorySheet::copyAllText(const QList<TranscriptEntry> &entries)
{
    QString text;
    for (const TranscriptEntry &entry : entries)
        text += formatDate(entry.at) + u"  "_qs + entry.receiverLabel() + u"\n> "_qs + entry.text + u"\n\n"_qs;
    // Removes the blank line after the last entry, along with any white space that entry's own
    // text ended with.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// A failure leaves the entries of an earlier successful load in m_entries and sets m_error beside
// them; the next success clears the error. The list is redrawn in both cases.
void TranscriptHistorySheet::load()
{
    try {
        m_entries = m_history->getAll();
        m_error.reset();
    } catch (...) {
        m_error = halvo_log::reportedFailure(u"transcript_history.load"_qs);
    }
    rebuild();
}

// The first thread with this id decides. While it has no result the answer is nullopt, and rebuild
// leaves out the answer box.
std::optional<QString> TranscriptHistorySheet::answerFor(const QString &threadId) const
{
    for (const VoiceThread &thread : m_providers.read(threadProvider).state().threads) {
        if (thread.threadId != threadId)
            continue;
        if (!thread.result)
            return std::nullopt;
        return halvo_base::readOptionalString(*thread.result, "summary");
    }
    return std::nullopt;
}

void TranscriptHistorySheet::rebuild()
{
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // rebuild can be running inside a signal or callback of one of these widgets, as with
            // the retry of the error view, so they are detached now but deleted only once control
            // is back in the event loop.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the item, and deleting it does not delete its widget. The stretches
        // have no widget, so for them this is all there is to do.
        delete item;
    }
    m_copyAll->setEnabled(m_entries && !m_entries->isEmpty());
    const auto &scheme = voicePageScheme();
    // Checked before the entries, because m_entries may still hold an older list after a failed
    // reload.
    if (m_error) {
        halvo_log_views::InlineErrorView::Inputs inputs;
        inputs.message = u"Transkript-Historie konnte nicht geladen werden."_qs;
        inputs.error = halvo_log::CaughtError{u"std::runtime_error"_qs, *m_error};
        inputs.tag = u"transcript_history.load"_qs;
        inputs.onRetry = [this] { load(); };
        m_body->addWidget(new halvo_log_views::InlineErrorView(std::move(inputs), m_clipboard, m_content));
        m_body->addStretch();
        return;
    }
    if (!m_entries) {
        auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0, m_content);
        m_body->addWidget(ring, 0, Qt::AlignCenter);
        return;
    }
    if (m_entries->isEmpty()) {
        auto *empty = new QLabel(u"Noch keine Transkripte aufgezeichnet."_qs, m_content);
        empty->setObjectName(u"transcriptsEmpty"_qs);
        empty->setAlignment(Qt::AlignCenter);
        m_body->addStretch();
        m_body->addWidget(empty);
        m_body->addStretch();
        return;
    }
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bool first = true;
    for (const TranscriptEntry &entry : *m_entries) {
        if (!first)
            m_body->addWidget(divider(m_content));
        first = false;
        auto *row = new QWidget(m_content);
        row->setObjectName(u"transcriptRow"_qs);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 8, 0, 8);
        auto *header = new QLabel(formatDate(entry.at) + u"  ·  "_qs + entry.receiverLabel(), row);
        QFont headerFont = mono;
        headerFont.setPixelSize(11);
        header->setFont(headerFont);
        header->setStyleSheet(u"color: %1;"_qs.arg(scheme.outline.name()));
        rowColumn->addWidget(header);
        auto *textRow = new QHBoxLayout;
        textRow->addWidget(selectableText(entry.text, 14, row), 1);
        auto *copy = halvo_pluggable_ui::makeIconButton(u"transcriptCopy"_qs, MaterialIcon("content_copy"),
                                                        u"Diesen Text kopieren"_qs, scheme.onSurfaceVariant, 18, row);
        connect(copy, &QToolButton::clicked, this, [this, text = entry.text] { copyOne(text); });
        textRow->addWidget(copy, 0, Qt::AlignTop);
        rowColumn->addLayout(textRow);
        if (const std::optional<QString> answer = answerFor(entry.id)) {
            auto *box = new QFrame(row);
            box->setObjectName(u"transcriptAnswer"_qs);
            QColor tint = scheme.primaryContainer;
            tint.setAlphaF(0.45);
            // The id in the selector keeps the tint on the box: QLabel is a QFrame too, so a bare
            // QFrame rule would also colour the labels inside. HexArgb is needed to carry the
            // opacity; 0.45 becomes the leading 73 in "#73rrggbb".
            box->setStyleSheet(u"QFrame#transcriptAnswer { background: %1; border-radius: 8px; }"_qs.arg(
                tint.name(QColor::HexArgb)));
            auto *boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(8, 6, 4, 6);
            auto *robot = new QLabel(halvo_pluggable_ui::materialIconText(MaterialIcon("smart_toy")), box);
            robot->setFont(halvo_pluggable_ui::materialIconFont(18));
            robot->setStyleSheet(u"color: %1;"_qs.arg(scheme.primary.name()));
            boxRow->addWidget(robot, 0, Qt::AlignTop);
            boxRow->addWidget(selectableText(*answer, 12, box), 1);
            auto *play = halvo_pluggable_ui::makeIconButton(u"transcriptPlay"_qs, MaterialIcon("play_arrow"),
                                                            u"Antwort abspielen"_qs, scheme.primary, 20, box);
            // The text is captured by value, since answer ends with this block while the button
            // can be clicked much later.
            connect(play, &QToolButton::clicked, this,
                    [this, text = *answer] { halvo_log::runDetached(speakAnswer(text)); });
            boxRow->addWidget(play, 0, Qt::AlignTop);
            auto *copyAnswerButton = halvo_pluggable_ui::makeIconButton(
                u"transcriptCopyAnswer"_qs, MaterialIcon("content_copy"), u"Antwort kopieren"_qs,
                scheme.onSurfaceVariant, 18, box);
            connect(copyAnswerButton, &QToolButton::clicked, this, [this, text = *answer] { copyAnswer(text); });
            boxRow->addWidget(copyAnswerButton, 0, Qt::AlignTop);
            auto *indent = new QHBoxLayout;
            indent->setContentsMargins(16, 4, 0, 0);
            indent->addWidget(box);
            rowColumn->addLayout(indent);
        }
        m_body->addWidget(row);
    }
    m_body->addStretch();
}

void TranscriptHistorySheet::note(const QString &text)
{
    halvo_pluggable_ui::MessageBar::show(this, text, kNoteDuration);
}

void TranscriptHistorySheet::copyOne(const QString &text)
{
    if (m_clipboard)
        m_clipboard->setText(text);
    note(u"Kopiert."_qs);
}

void TranscriptHistorySheet::copyAnswer(const QString &answer)
{
    if (m_clipboard)
        m_clipboard->setText(answer);
    note(u"Antwort kopiert."_qs);
}

// The answer is taken by value because the coroutine goes on after the caller's string may be
// gone. Without a usable speech output it shows the reason and ends before anything is stopped or
// announced.
QCoro::Task<void> TranscriptHistorySheet::speakAnswer(QString answer)
{
    if (!m_speech || !m_speech->isAvailable()) {
        halvo_pluggable_ui::MessageBar::showFailure(this, u"Abspielen fehlgeschlagen: "_qs + (m_speech ? m_speech->problem() : u"keine Sprachausgabe"_qs));
        co_return;
    }
    // Both are taken before the wait: self tells afterwards whether the sheet still exists, and
    // the local speech pointer keeps the object alive even when the sheet has released its own.
    QPointer<TranscriptHistorySheet> self(this);
    const std::shared_ptr<platform::TextToSpeech> speech = m_speech;
    // Ends an answer that is still being read, so that the new one takes its place.
    speech->stop();
    note(u"Spreche …"_qs);
    const bool spoken = co_await speech->speak(std::move(answer));
    if (self && !spoken)
        halvo_pluggable_ui::MessageBar::showFailure(this, u"Abspielen fehlgeschlagen: "_qs + speech->problem());
}

// Copies the entries in the order they are listed and reports their number; three entries give "3
// Transkripte kopiert."
void TranscriptHistorySheet::copyAll()
{
    if (!m_entries || m_entries->isEmpty())
        return;
    if (m_clipboard)
        m_clipboard->setText(copyAllText(*m_entries));
    note(u"%1 Transkripte kopiert."_qs.arg(m_entries->size()));
}

HALVO_DIALOG_WAY({"clearTranscripts", "page:transcriptHistorySheet", "transcriptsMenu>transcriptsClear"});
// Asks first, and empties the stored history only after "Löschen". The window owns the dialog, so
// either the dialog or the sheet may be gone when the wait ends; both are held in a QPointer and
// checked separately.
QCoro::Task<void> TranscriptHistorySheet::clearAll()
{
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(u"clearTranscripts"_qs);
    dialog->setWindowTitle(u"Alle Transkripte löschen?"_qs);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(u"Alle Transkripte löschen?"_qs, dialog);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    column->addWidget(title);
    auto *text = new QLabel(u"Lokale Historie wird entfernt. Auf der Gateway-Seite bleiben die Threads erhalten."_qs,
                            dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole)->setObjectName(u"cancelButton"_qs);
    QPushButton *remove = buttons->addButton(u"Löschen"_qs, QDialogButtonBox::AcceptRole);
    remove->setObjectName(u"deleteButton"_qs);
    remove->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    QPointer<TranscriptHistorySheet> self(this);
    // open returns at once, so the signal goes out with the dialog already showing and before the
    // coroutine starts waiting for its result.
    dialog->open();
    emit confirmationShown(dialog);
    // The dialog is released before the sheet is checked, so it goes away even if the sheet no
    // longer exists. An empty result differs from Accepted and so counts as a cancel.
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    // The entries are read again after clearing, so the list shows what the store now holds.
    m_history->clear();
    load();
    note(u"Historie geleert."_qs);
}

} // namespace halvo_ai_kavra_app
