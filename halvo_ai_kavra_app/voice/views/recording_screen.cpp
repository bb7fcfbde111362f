/*
 * Shows the voice notes of a RecordingService as tiles under a record button and lets the user
 * transcribe, compare, send or delete them. A button starts a coroutine that calls the service;
 * the screen then redraws from the service's state when its signals arrive, so the tiles hold no
 * state of their own. A coroutine may outlive the screen, so it guards `this` with a QPointer and
 * looks at it after a wait before touching a member. Errors are stored in the catch block and
 * shown after it, since C++ allows no co_await inside a handler. The plug-in at the end gathers
 * the services from the providers and builds the screen.
 */
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"

#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/voice/state/recording_providers.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "platform/interfaces/platform_services.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using namespace halvo_pluggable_ui;
using Millis = std::chrono::milliseconds;

namespace {

// Plain text is forced because QLabel otherwise guesses the format: a transcript or an engine's
// error that looks like HTML would be rendered as markup instead of shown as it is.
QLabel *wrappedLabel(const QString &text, QWidget *parent, const QString &objectName = {})
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}


// Gives a value for a JSON string and nothing for a missing key, null or another type. An empty
// string is still a value, so an engine that answers with "" counts as having a transcript.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return halvo_base::toQString(it->get<std::string>());
}

// A missing or mistyped engine result counts as empty.
Json engineResult(const Json &result, const char *engine)
{
    // A result that is not an object takes the end() branch too, so the dialog can build both
    // cards from whatever came back; a card made from the empty object says that there is no
    // transcript.
    const auto it = result.is_object() ? result.find(engine) : result.end();
    return it != result.end() && it->is_object() ? *it : Json::object();
}

// A transcript shown in at most five lines, the last cut with "…" where
// the text goes on; the whole text is its tooltip.
class TranscriptBox final : public QLabel
{
public:
    // Starts with the whole text, because the width that decides where to cut is not known before
    // the layout has sized the label; resizeEvent() does the cutting.
    TranscriptBox(QString text, QWidget *parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setToolTip(plainToolTip(m_full));
        setText(m_full);
    }
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The contents margins are outside this width. With the 8 pixels that tile() sets on each
        // side, a box 300 pixels wide breaks its lines at 284.
        const int room = contentsRect().width();
        if (room > 0) {
            // Cuts from m_full and not from the text on show, so words come back when the box
            // grows wider again.
            const QString shown = elideToLines(m_full, font(), room, 5);
            // Setting a text asks the layout for another pass, which can resize the label again.
            // Leaving an equal text alone lets that settle.
            if (shown != text())
                setText(shown);
        }
    }

private:
    // The uncut transcript. After a resize text() may hold the shortened one, so it is no source
    // for the note's content.
    QString m_full;
};

} // namespace

// ---- the comparison dialog ----

CompareTranscriptsDialog::CompareTranscriptsDialog(const Json &result, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"compareTranscriptsDialog"_qs);
    setWindowTitle(u"Compare transcripts"_qs);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"Compare transcripts"_qs, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    column->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumWidth(600);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    // Each engine has its own object under its key, and the two are read independently: one may
    // carry a transcript while the other carries an error.
    const Json deepgram = engineResult(result, "deepgram");
    const Json whisper = engineResult(result, "whisper");
    cards->addWidget(card(u"Deepgram"_qs, deepgram));
    cards->addWidget(card(u"Whisper"_qs, whisper));
    // One error is enough for the hint, even when the other engine delivered a transcript.
    if (optionalText(deepgram, "error") || optionalText(whisper, "error")) {
        QLabel *hint = mutedLabel(u"Note: an engine error mostly means that its API key is not set on the "
                                  u"mac-agent. Operator: pwd-cli env DEEPGRAM_API_KEY "
                                  u"OPENAI_API_KEY -- launchctl reload …"_qs,
                                  content);
        hint->setObjectName(u"compareHint"_qs);
        hint->setWordWrap(true);
        cards->addWidget(hint);
    }
    cards->addStretch(1);
    scroll->setWidget(content);
    // Wide enough for the cards and the hint without a sideways scroll; as
    // high as the content wants, up to a limit, then it scrolls.
    constexpr int kWidth = 560;
    QLayout *layout = content->layout();
    // The labels wrap, so the height depends on the width and has to be asked for at the width the
    // cards will get: 560 - 24 = 536. The same 24 is added to the height below. Content that wants
    // 300 gives an area 324 high without a bar; content that wants 450 would need 474, so the area
    // stops at 460 and has the bar.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth - 24)
                                                   : content->sizeHint().height();
    constexpr int kMostHeight = 460;
    // The bar is there from the start or not at all, so that the cards never
    // lose their right edge to it.
    scroll->setVerticalScrollBarPolicy(wanted + 24 > kMostHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroll->setMinimumSize(kWidth, qMin(wanted + 24, kMostHeight));
    column->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(u"Cancel"_qs, QDialogButtonBox::RejectRole);
    // showComparePicker() finds the button by this name to hand it to openLateDialog(), so the two
    // strings must stay equal.
    cancel->setObjectName(u"compareCancel"_qs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

// Builds the card of one engine. The engine's name is both the heading and the end of the object
// names, and one of these is used as a style sheet selector, so it must stay a single word without
// spaces or punctuation.
QWidget *CompareTranscriptsDialog::card(const QString &engine, const Json &result)
{
    const ColorScheme &s = voicePageScheme();
    const std::optional<QString> transcript = optionalText(result, "transcript");
    const std::optional<QString> error = optionalText(result, "error");
    std::optional<double> durationMs;
    if (const auto it = result.find("duration_ms"); it != result.end() && it->is_number())
        durationMs = it->get<double>();

    auto *frame = new QFrame(this);
    frame->setObjectName(u"compareCard_"_qs + engine);
    // The rule is tied to the object name because QLabel is derived from QFrame: a rule for plain
    // QFrame would draw the border around the labels inside the card as well.
    frame->setStyleSheet(u"QFrame#compareCard_%1 { border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        engine, cssColor(s.outlineVariant)));
    auto *column = new QVBoxLayout(frame);
    auto *head = new QHBoxLayout;
    auto *name = wrappedLabel(engine, frame);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    name->setWordWrap(false);
    head->addWidget(name);
    if (durationMs) {
        // Fractions are dropped, not rounded: 1234.9 becomes "1234 ms".
        QLabel *duration = mutedLabel(u"%1 ms"_qs.arg(static_cast<qint64>(std::trunc(*durationMs))), frame);
        duration->setObjectName(u"compareDuration_"_qs + engine);
        head->addWidget(duration);
    }
    head->addStretch(1);
    if (transcript) {
        auto *use = new QPushButton(u"Use this"_qs, frame);
        use->setObjectName(u"compareUse_"_qs + engine);
        // The click comes long after this method has returned, so the lambda needs its own copy of
        // the text.
        const QString text = *transcript;
        connect(use, &QPushButton::clicked, this, [this, text] {
            // The choice is stored before accept(), since accepting ends the wait in
            // showComparePicker(), which then reads it.
            m_chosen = text;
            accept();
        });
        head->addWidget(use);
    }
    column->addLayout(head);
    QLabel *body = nullptr;
    // A transcript takes precedence: if the engine sent an error as well, the card shows the
    // transcript. The error colour is for cards without one.
    if (transcript) {
        body = wrappedLabel(*transcript, frame);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        body = wrappedLabel(error ? *error : u"This service returned no transcript."_qs, frame);
        body->setStyleSheet(u"color: %1;"_qs.arg(cssColor(s.error)));
    }
    body->setObjectName(u"compareText_"_qs + engine);
    column->addWidget(body);
    return frame;
}

// ---- the screen ----

RecordingScreen::RecordingScreen(RecordingScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"recordingScreen"_qs);
    setAutoFillBackground(true);
    // Callers may bring their own picker. Filling in the default here lets sendNoteToAgent() call
    // it without asking whether it is set.
    if (!m_services.picker)
        m_services.picker = &showMachineAgentPicker;
    const ColorScheme &s = voicePageScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The record control: elapsed time, the round button, its label.
    auto *control = new QWidget(this);
    auto *controlColumn = new QVBoxLayout(control);
    controlColumn->setContentsMargins(16, 20, 16, 16);
    controlColumn->setSpacing(10);
    m_elapsed = new QLabel(control);
    m_elapsed->setObjectName(u"recordingElapsed"_qs);
    m_elapsed->setAlignment(Qt::AlignCenter);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(44);
    digits.setWeight(QFont::Light);
    m_elapsed->setFont(digits);
    QPalette digitsPalette = m_elapsed->palette();
    digitsPalette.setColor(QPalette::WindowText, s.onSurfaceVariant);
    m_elapsed->setPalette(digitsPalette);
    // The label is empty while nothing is recorded. The fixed height keeps its room, so the button
    // below does not jump when a recording starts or stops.
    m_elapsed->setFixedHeight(QFontMetrics(digits).height());
    controlColumn->addWidget(m_elapsed);
    m_recordButton = new QToolButton(control);
    m_recordButton->setObjectName(u"recordButton"_qs);
    m_recordButton->setFixedSize(72, 72);
    m_recordButton->setIconSize(QSize(36, 36));
    m_recordButton->setCursor(Qt::PointingHandCursor);
    // A slot cannot wait for a coroutine, so the task is handed to runDetached(). The tile buttons
    // do the same.
    connect(m_recordButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(toggleRecording()); });
    controlColumn->addWidget(m_recordButton, 0, Qt::AlignHCenter);
    m_recordLabel = new QLabel(control);
    m_recordLabel->setObjectName(u"recordLabel"_qs);
    m_recordLabel->setAlignment(Qt::AlignCenter);
    QPalette muted = m_recordLabel->palette();
    muted.setColor(QPalette::WindowText, s.onSurfaceVariant);
    m_recordLabel->setPalette(muted);
    controlColumn->addWidget(m_recordLabel);
    column->addWidget(control);
    column->addWidget(divider(this));

    // The notes, or the empty state.
    m_stack = new QStackedWidget(this);
    // This page must be added first and the list second: rebuildList() switches between them by
    // index, 0 for the empty state and 1 for the notes.
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    QLabel *emptyIcon = voiceIcon(MaterialIcon("fiber_manual_record"), 64, s.outlineVariant, empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    QLabel *emptyText =
        wrappedLabel(u"No recordings yet.\nTap the record button to start."_qs, empty, u"recordingsEmpty"_qs);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setPalette(muted);
    emptyColumn->addWidget(emptyText);
    m_emptyText = emptyText;
    // Shares the empty page with the "No recordings yet" text. rebuildList() shows one of the two,
    // depending on whether m_loadFailure holds a message.
    m_failureText = wrappedLabel(QString(), empty, u"recordingsFailed"_qs);
    m_failureText->setAlignment(Qt::AlignCenter);
    QPalette failed = m_failureText->palette();
    failed.setColor(QPalette::WindowText, s.error);
    m_failureText->setPalette(failed);
    halvo_pluggable_ui::markAsFailureDisplay(m_failureText);
    m_failureText->hide();
    emptyColumn->addWidget(m_failureText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(u"recordingsList"_qs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    // The tiles are created as children of this layout's widget, which rebuildList() gets through
    // parentWidget(). The layout therefore has to stay installed on `list`.
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(16, 12, 16, 12);
    m_listLayout->setSpacing(10);
    // The notes at most the readable measure wide: a note's menu stays by
    // its name in a wide window.
    scroll->setWidget(readableMeasure(list, scroll));
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    RecordingService *service = m_services.service.get();
    connect(service, &RecordingService::recordingsChanged, this, &RecordingScreen::rebuildList);
    connect(service, &RecordingService::recordingChanged, this, &RecordingScreen::refreshRecordButton);
    connect(service, &RecordingService::elapsedChanged, this, &RecordingScreen::refreshRecordButton);
    // The signals tell of changes from now on, so the present state is drawn once by hand. Notes
    // the service already holds appear before the folder has been read.
    refreshRecordButton();
    rebuildList();

    // After the first frame: the folder's notes.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(loadNotes()); });
}

// Reads the folder and remembers a failure as text, so that later rebuilds go on showing it on the
// empty page. A load that succeeds clears it again.
QCoro::Task<void> RecordingScreen::loadNotes()
{
    QPointer self(this);
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await m_services.service->loadRecordings();
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // The screen may have been closed during the wait. From here on members are used, so a
    // destroyed screen ends the task.
    if (!self)
        co_return;
    // A list that could not be read is never "No recordings yet".
    m_loadFailure = failure ? halvo_log::failureMessage(u"Failed to load recordings."_qs, *failure,
                                                          halvo_pluggable_ui::screenLanguage(this))
                            : QString();
    // Called directly because m_loadFailure belongs to the screen, and no signal of the service
    // announces its change.
    rebuildList();
    co_await showFailure(failure, u"Failed to load recordings"_qs, u"kavra_app.recordings.load"_qs);
}

// The path is taken by value: the parameter is moved into the coroutine's frame, while a reference
// could dangle once the menu action's lambda is gone. The tile is not removed here; that is left
// to the rebuild on recordingsChanged.
QCoro::Task<void> RecordingScreen::deleteNote(QString path)
{
    QPointer self(this);
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await m_services.service->deleteRecording(path);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (self)
        co_await showFailure(failure, u"Failed to delete recording"_qs, u"kavra_app.recordings.delete"_qs);
}

// The common end of the tasks: it can be called without a failure and then does nothing, as it
// does when the screen is not on the open page. It uses `this` at once, so callers must have made
// sure that the screen still exists. The arguments are copies because the task waits while it
// shows the error.
QCoro::Task<void> RecordingScreen::showFailure(std::optional<halvo_log::CaughtError> failure, QString message,
                                               QString tag, halvo_base::Json extra)
{
    if (failure && isShown())
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, message, *failure, tag, std::nullopt,
                                                  extra);
}

RecordingScreen::~RecordingScreen() = default;

// Whole seconds, cut off and never below zero. The hours appear once there are any: 65000 ms gives
// "01:05", 3661000 ms gives "01:01:01". From 100 hours on the first part simply grows to three
// digits.
QString RecordingScreen::formatDuration(Millis elapsed)
{
    const qint64 total = std::max<qint64>(0, elapsed.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    if (hours > 0)
        return two(hours) + u':' + two(minutes) + u':' + two(seconds);
    return two(minutes) + u':' + two(seconds);
}

// Minutes are not turned into hours: 3661000 ms gives "61m 1s". A note shorter than a second reads
// "0m 0s".
QString RecordingScreen::formatNoteDuration(Millis duration)
{
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    return u"%1m %2s"_qs.arg(total / 60).arg(total % 60);
}

bool RecordingScreen::isShown() const
{
    return halvo_pluggable_ui::isOnOpenPage(this);
}

// Runs when a recording starts or stops and whenever the elapsed time changes. It takes everything
// from the service, so the order in which the two signals arrive does not matter.
void RecordingScreen::refreshRecordButton()
{
    const bool recording = m_services.service->isRecording();
    m_elapsed->setText(recording ? formatDuration(m_services.service->elapsed()) : QString());
    const QColor background = recording ? QColor(0xe5, 0x39, 0x35) : QColor(0xef, 0x9a, 0x9a);
    m_recordButton->setIcon(
        materialQIcon(recording ? MaterialIcon("stop") : MaterialIcon("fiber_manual_record"), Qt::white, 36));
    // The radius is half of the button's fixed size of 72, which makes it round; change both
    // together.
    m_recordButton->setStyleSheet(u"QToolButton#recordButton { background-color: %1; border: none; border-radius: 36px; }"_qs
                                      .arg(cssColor(background)));
    const QString action = recording ? u"Tap to stop"_qs : u"Tap to record"_qs;
    // The button has an icon and no text, so a screen reader depends on this name. It follows the
    // state, as the action does.
    m_recordButton->setAccessibleName(action);
    m_recordButton->setToolTip(action);
    m_recordLabel->setText(action);
}

// Throws all tiles away and builds them anew, so no pointer to a tile or to a widget in it may be
// kept beyond a change of the notes.
void RecordingScreen::rebuildList()
{
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the screen at once; deleted once its own signal is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // A layout item does not own its widget, so the two are released separately. The stretch
        // at the end is an item without a widget, and this is all it needs.
        delete item;
    }
    // A reference into the service, valid while its list stays as it is. Nothing in the loop may
    // therefore start a change of the recordings; tile() merely connects actions for later.
    const QList<RecordingInfo> &notes = m_services.service->recordings();
    for (const RecordingInfo &info : notes)
        m_listLayout->addWidget(tile(info, m_listLayout->parentWidget()));
    m_listLayout->addStretch(1);
    // With notes in the list the failure text stays out of sight on the other page, even if the
    // last load failed; the user then learns of it through showFailure().
    m_stack->setCurrentIndex(notes.isEmpty() ? 0 : 1);
    m_failureText->setText(m_loadFailure);
    m_failureText->setVisible(!m_loadFailure.isEmpty());
    m_emptyText->setVisible(m_loadFailure.isEmpty());
}

// Builds one note's card in one of three forms: a progress ring while it is being transcribed, a
// Transcribe button without a transcript, or the text with a Send button. Transcribing is tested
// first, so a note that already has a text shows the ring while a new one is made.
QWidget *RecordingScreen::tile(const RecordingInfo &info, QWidget *parent)
{
    const ColorScheme &s = voicePageScheme();
    auto *card = new QFrame(parent);
    card->setObjectName(u"recordingTile"_qs);
    card->setProperty("path", info.path);
    card->setStyleSheet(u"QFrame#recordingTile { background-color: %1; border-radius: 12px; }"_qs.arg(
        cssColor(s.surfaceContainerLow)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->addWidget(voiceIcon(MaterialIcon("audio_file"), 22, s.primary, card));
    // Cut with an ellipsis to the width it gets.
    auto *name = new kavra_admin::FleetElidedLabel(info.fileName(), card);
    name->setObjectName(u"recordingName"_qs);
    head->addWidget(name, 1);
    // A duration of zero is left out instead of being shown as "0m 0s".
    if (info.duration > Millis(0)) {
        QLabel *duration = mutedLabel(formatNoteDuration(info.duration), card);
        duration->setObjectName(u"recordingDuration"_qs);
        head->addWidget(duration);
    }
    auto *more = new QToolButton(card);
    more->setObjectName(u"recordingMenu"_qs);
    more->setAccessibleName(u"More"_qs);
    more->setAutoRaise(true);
    more->setIcon(materialQIcon(MaterialIcon("more_vert"), s.onSurfaceVariant, 20));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_qs);
    // setMenu() does not take ownership of the menu. As a child of the button it is deleted
    // together with the card.
    auto *menu = new QMenu(more);
    QAction *remove = menu->addAction(u"Delete"_qs);
    remove->setObjectName(u"recordingDelete"_qs);
    // The actions keep the path and not `info`, which refers to an entry of the service's list and
    // may be gone by the time of the click. The path is what identifies a note in the methods
    // below.
    const QString path = info.path;
    connect(remove, &QAction::triggered, this, [this, path] { halvo_log::runDetached(deleteNote(path)); });
    more->setMenu(menu);
    head->addWidget(more);
    column->addLayout(head);

    if (info.isTranscribing) {
        auto *row = new QHBoxLayout;
        auto *ring = new ProgressRing(18, 2.0, card);
        row->addWidget(ring);
        QLabel *busy = mutedLabel(u"Transcribing with Deepgram..."_qs, card);
        busy->setObjectName(u"recordingTranscribing"_qs);
        row->addWidget(busy, 1);
        column->addLayout(row);
    } else if (!info.transcript) {
        auto *button = new QPushButton(materialQIcon(MaterialIcon("text_fields"), s.primary, 18), u"Transcribe"_qs, card);
        button->setObjectName(u"recordingTranscribe"_qs);
        connect(button, &QPushButton::clicked, this, [this, path] { halvo_log::runDetached(transcribeNote(path)); });
        column->addWidget(button, 0, Qt::AlignLeft);
    } else {
        auto *box = new TranscriptBox(*info.transcript, card);
        box->setObjectName(u"recordingTranscript"_qs);
        box->setStyleSheet(u"QLabel#recordingTranscript { background-color: %1; color: %2; border-radius: 8px; }"_qs
                               .arg(cssColor(s.surfaceContainerHighest), cssColor(s.onSurface)));
        box->setContentsMargins(8, 8, 8, 8);
        column->addWidget(box);
        auto *send = new QPushButton(materialQIcon(MaterialIcon("send"), s.primary, 18), u"Send to Agent"_qs, card);
        send->setObjectName(u"recordingSend"_qs);
        connect(send, &QPushButton::clicked, this, [this, path] { halvo_log::runDetached(sendNoteToAgent(path)); });
        column->addWidget(send, 0, Qt::AlignLeft);
    }
    return card;
}

// Decides between start and stop when the tap is handled, from the service's own state. The
// button's look is not touched here; refreshRecordButton() follows the service's signals.
QCoro::Task<void> RecordingScreen::toggleRecording()
{
    QPointer self(this);
    // The copy in the coroutine's frame keeps the service alive until the call has ended, even if
    // the screen is closed meanwhile.
    std::shared_ptr<RecordingService> service = m_services.service;
    std::optional<halvo_log::CaughtError> failure;
    try {
        if (service->isRecording())
            co_await service->stopRecording();
        else
            co_await service->startRecording();
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (self)
        co_await showFailure(failure, u"Recording failed"_qs, u"kavra_app.recording"_qs);
}

// Takes one of three ways by the engine in the settings: Deepgram is called with its own key,
// while Whisper and the comparison go through the agent of a machine with the AI-Kavra key. A
// missing key ends in a message and no call. The first two leave the new transcript to the
// service; the comparison brings back a result for the user to choose from.
QCoro::Task<void> RecordingScreen::transcribeNote(QString path)
{
    QPointer self(this);
    // Read at each press, so a key entered in the settings counts from the next press on. Without
    // a settings function the defaults apply.
    const SettingsState settings = m_services.settings ? m_services.settings() : SettingsState{};
    std::shared_ptr<RecordingService> service = m_services.service;
    const TranscriptionEngine engine = settings.transcriptionEngine;
    QString message;
    QString tag;
    std::optional<halvo_log::CaughtError> failure;
    try {
        if (engine == TranscriptionEngine::deepgram) {
            // The message and the tag are set before anything that can throw, so the shared
            // handler at the end reports the failure under the right engine.
            message = u"Transcription failed"_qs;
            tag = u"kavra_app.transcribe"_qs;
            const QString key = settings.deepgramApiKey.value_or(QString());
            if (key.isEmpty()) {
                MessageBar::show(this, u"Configure Deepgram API key in Settings first."_qs, Millis(4000));
                co_return;
            }
            co_await service->transcribe(path, key);
            co_return;
        }
        const bool compare = engine == TranscriptionEngine::both;
        message = compare ? u"Compare transcription failed"_qs : u"Whisper transcription failed"_qs;
        tag = compare ? u"kavra_app.transcribe.compare"_qs : u"kavra_app.transcribe.whisper"_qs;
        const QString key = settings.apiKey.value_or(QString());
        if (key.isEmpty()) {
            MessageBar::show(this, u"Configure AI-Kavra API key in Settings first."_qs, Millis(4000));
            co_return;
        }
        // The fallback when there is no fleet or its list is empty. Otherwise the first machine of
        // the list as it stands is taken; the fleet is not refreshed here.
        QString machine = QString::fromLatin1(RecordingService::kDefaultMachine);
        if (m_services.fleet && !m_services.fleet->state().machines.isEmpty())
            machine = m_services.fleet->state().machines.front().machine.name;
        if (!compare) {
            co_await service->transcribeWhisperViaAgent(path, key, machine);
            co_return;
        }
        Json result = co_await service->transcribeCompareViaAgent(path, key, machine);
        // Both transcriptions may take a while. If the user has left the page by then, no dialog
        // comes up and the result is dropped, leaving the note's transcript to be made anew.
        if (self && isShown())
            co_await showComparePicker(path, std::move(result));
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (self)
        co_await showFailure(failure, message, tag);
}

HALVO_DIALOG_WAY({"compareTranscriptsDialog", "anywhere", ""});
// Lets the user pick one of the two transcripts and stores it on the note; cancelling leaves the
// note as it was. The dialog is a child of the window and not of the screen, so either can vanish
// without the other, and each has its own guard.
QCoro::Task<void> RecordingScreen::showComparePicker(QString path, Json result)
{
    QPointer self(this);
    QPointer<CompareTranscriptsDialog> dialog = new CompareTranscriptsDialog(result, window());
    // It comes up when the transcriptions are done, not at a click of the user's.
    halvo_pluggable_ui::openLateDialog(dialog, dialog->findChild<QPushButton *>(u"compareCancel"_qs));
    co_await DialogFinished{dialog.data()};
    if (!dialog)
        co_return;
    // The choice is copied out before the dialog is given up for deletion.
    const std::optional<QString> chosen = dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    // Deletion is deferred because this code may be running inside the dialog's own finished
    // signal. It comes before the look at `self`, so the dialog is cleaned up even when the screen
    // is gone.
    dialog->deleteLater();
    if (chosen && self)
        m_services.service->setTranscript(path, *chosen);
}

HALVO_SUBMISSION_WAY("voice note to an agent");
// Sends a note in three steps: find its transcript, settle the target machine and agent, submit.
// It can stop at each wait before the submission: when the page is left during the refresh, when
// the machines cannot be listed, or when the picker is cancelled.
QCoro::Task<void> RecordingScreen::sendNoteToAgent(QString path)
{
    QPointer self(this);
    std::optional<QString> transcript;
    // Looked up by path at the time of the press and copied, since the service's list may change
    // during the waits below. A note that is no longer there has no transcript, and nothing is
    // sent.
    for (const RecordingInfo &info : m_services.service->recordings()) {
        if (info.path == path) {
            transcript = info.transcript;
            break;
        }
    }
    const SettingsState settings = m_services.settings ? m_services.settings() : SettingsState{};
    const QString key = settings.apiKey.value_or(QString());
    if (!transcript || key.isEmpty())
        co_return;
    std::shared_ptr<KavraNotifier> fleet = m_services.fleet;
    // The default target stands when there is no fleet, or when the fleet was listed without an
    // error but has no machine that qualifies.
    QString machine = QString::fromLatin1(RecordingService::kDefaultMachine);
    QString agent = QString::fromLatin1(kDefaultAgent);
    if (fleet) {
        fleet->configure(key);
        // The list is refreshed first, so the choice rests on the machines as they are now. A
        // problem with listing them is read from the fleet's state further down.
        co_await fleet->refresh();
        if (!self || !isShown())
            co_return;
        QList<MachineWithAgents> eligible;
        for (const MachineWithAgents &entry : fleet->state().machines) {
            // A machine counts if it is online and has an agent: one that is offline with three
            // agents is left out, and so is one that is online with none.
            if (entry.machine.online && !entry.agents.isEmpty())
                eligible.append(entry);
        }
        // The machines could not be listed: the note stays for the user to
        // send once they can be, never to a target the user did not choose.
        if (eligible.isEmpty() && fleet->state().error) {
            co_await showFailure(fleet->state().error, u"The fleet's machines could not be listed; the note was not sent"_qs,
                                 u"kavra_app.send_transcript.machines"_qs);
            co_return;
        }
        // One machine with one agent leaves nothing to choose, so the picker is skipped. One
        // machine with two agents, or two machines, opens it.
        if (eligible.size() == 1 && eligible.front().agents.size() == 1) {
            machine = eligible.front().machine.name;
            agent = eligible.front().agents.front().name;
        } else if (!eligible.isEmpty()) {
            const std::optional<MachineAgentSelection> picked = co_await m_services.picker(this, *fleet, key);
            if (!self || !picked)
                co_return;
            machine = picked->machine;
            agent = picked->agent;
        }
    }
    // Once, as every submission to the coordinator: pressed again while it
    // goes nothing is sent, and after a send whose answer did not come the
    // coordinator's activity is looked at before it goes again.
    std::shared_ptr<ThreadNotifier> threads = m_services.threads;
    // Collects either kind of failure, the missing pipeline or a failed submission, so that both
    // are reported in one place below, with the target attached.
    std::optional<halvo_log::CaughtError> failure;
    if (!threads) {
        failure = halvo_log::CaughtError{u"StateError"_qs, u"no thread pipeline"_qs,
                                         platform::Words(u"Die Notiz wurde nicht gesendet."_qs,
                                                         u"The note was not sent."_qs)};
    } else {
        try {
            const SendAgainResult result =
                co_await threads->submitOnce(machine, agent, *transcript, std::nullopt, u"voice_note"_qs);
            // The submission is not bound to the screen: the frame holds the pipeline, and the
            // send runs to its end if the page is closed. Just the message about it is skipped
            // then.
            if (self) {
                if (result == SendAgainResult::underway)
                    MessageBar::show(this, u"This note is on its way to %1 already"_qs.arg(agent));
                else if (result == SendAgainResult::alreadyTaken)
                    MessageBar::show(this, u"The note had arrived at %1 on %2 after all"_qs.arg(agent, machine));
                else
                    MessageBar::show(this, u"Sent to %1 on %2"_qs.arg(agent, machine));
            }
        } catch (...) {
            failure = halvo_log::CaughtError::current();
        }
    }
    if (self) {
        Json extra = Json::object();
        // The target goes along as extra data, because the picker or the fallback may have set it
        // and the message alone does not name it.
        extra["target_agent"] = agent.toStdString();
        extra["target_machine"] = machine.toStdString();
        co_await showFailure(failure, u"Failed to send transcript"_qs, u"kavra_app.send_transcript"_qs, extra);
    }
}

// ---- the plug-in ----

KavraRecordingPlugin::KavraRecordingPlugin(std::function<SettingsState()> settings, std::optional<QString> group)
    : m_settings(std::move(settings))
    , m_group(std::move(group))
{
}

QList<NavigationItem> KavraRecordingPlugin::navigationItems() const
{
    NavigationItem item{u"kavra-recording"_qs, u"Record"_qs, MaterialIcon("fiber_manual_record"),
                        MaterialIcon("fiber_manual_record"), u"/kavra-recording"_qs};
    item.group = m_group;
    return {item};
}

QWidget *KavraRecordingPlugin::build(const BuildContext &context) const
{
    RecordingScreenServices services;
    // Outside the try blocks on purpose of the contract: the screen connects to this service at
    // once and cannot work without it, so a failure here goes to the caller. The coordinator
    // client and the thread pipeline may be missing, and then stay null.
    services.service = context.providers.readShared(recordingServiceProvider);
    services.settings = m_settings;
    try {
        services.fleet = context.providers.readShared(kavraProvider);
    } catch (...) {
        // Without a coordinator client the note goes to the default target.
    }
    try {
        services.threads = context.providers.readShared(threadProvider);
    } catch (...) {
        // Without the thread pipeline a note is not sent, and the screen says so.
    }
    services.clipboard = context.providers.read(platformServicesProvider).clipboard;
    // The parent owns the screen in the usual Qt way; the services are moved in and shared with
    // the providers.
    return new RecordingScreen(std::move(services), context.parent);
}

} // namespace halvo_ai_kavra_app
