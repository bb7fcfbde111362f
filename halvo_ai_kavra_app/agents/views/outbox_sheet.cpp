/*
 * Lists the outbox messages of one machine, filtered by state and severity, and lets the user
 * read, answer and close them. OutboxSheet fetches the list, redraws it as a whole and stacks an
 * OutboxDetailPage over it when a row is tapped. The page fetches the full message itself and
 * shows either plain text with an answer footer or a question form; both end in
 * OutboxDetailPage::handle(), whose success signal makes the sheet drop the page and load the list
 * again. The requests are coroutines, so the code after an await checks that its page or load
 * still counts before it touches members.
 */
#include "halvo_ai_kavra_app/agents/views/outbox_sheet.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/agents/models/question.h"
#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_ai_kavra_app/agents/views/question_view.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Used for the confirmations "Kopiert." and "Erledigt." only; a failed request goes through
// MessageBar::showFailure, which is not given this time.
constexpr std::chrono::milliseconds kShortMessage{2000};

struct SeverityLook
{
    MaterialIcon icon;
    QColor color;
};

// Matching is exact and case-sensitive. Whatever is neither "blocker" nor "question", an unknown
// or empty severity included, falls through to the info look, so a new severity from the server
// still gets an icon and a color.
SeverityLook severityLook(const QString &severity)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    if (severity == u"blocker")
        return {MaterialIcon("error_outline"), scheme.error};
    // A scheme may come without a tertiary color; an invalid QColor would not give the icon and
    // the chip a usable color, so the secondary one steps in.
    if (severity == u"question")
        return {MaterialIcon("help_outline"), scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary};
    return {MaterialIcon("info_outline"), scheme.outline};
}

// The size is taken from the label's own font even when `mono` swaps the family, so both kinds
// come out equally small: a 10 pt label gives 8.5 pt either way.
QLabel *smallLabel(const QString &text, const QColor &color, bool mono, QWidget *parent)
{
    QLabel *label = tintedLabel(text, color, parent);
    label->setWordWrap(false);
    QFont font = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPointSizeF(label->font().pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// The text on at most `lines` lines at its width, the last cut with "…".
QLabel *clampedLabel(const QString &text, int lines, QWidget *parent)
{
    auto *label = new halvo_pluggable_ui::ElidedLabel(text, lines, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Calls `onTap` for a left click released on the watched widget.
class TapFilter final : public QObject
{
public:
    // The filter is a child of the widget it watches, so it needs no owner and dies with it;
    // callers can create it with a bare new. The callback may outlive other objects it refers to,
    // so it has to guard those itself.
    TapFilter(QWidget *target, std::function<void()> onTap)
        : QObject(target)
        , m_onTap(std::move(onTap))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Returning true ends the event here: the widget's own release handler does not see
            // this click.
            m_onTap();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

// Lays out a leading button, the title taking all spare width, and the actions at the right edge.
// It also changes the title's font, scaling its size by 1.25, so a caller that wants another font
// family sets it after this call.
QWidget *pageBar(QWidget *parent, QWidget *leading, QLabel *title, QList<QWidget *> actions)
{
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(leading);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    row->addWidget(title, 1);
    for (QWidget *action : actions)
        row->addWidget(action);
    return bar;
}

QString modifiedText(const OutboxMessage &message)
{
    return message.modifiedDateTime().toString(u"yyyy-MM-dd HH:mm"_qs);
}

} // namespace

// The detail page.

OutboxDetailPage::OutboxDetailPage(QString machine, OutboxMessage entry, OutboxServices services, QWidget *parent)
    : QWidget(parent)
    , m_machine(std::move(machine))
    , m_entry(std::move(entry))
    , m_services(std::move(services))
{
    setObjectName(u"outboxDetailPage"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *back = halvo_pluggable_ui::makeIconButton(u"outboxDetailBack"_qs, MaterialIcon("arrow_back"), u"Zurück"_qs,
                                                    {}, 22, this);
    connect(back, &QToolButton::clicked, this, &OutboxDetailPage::closeRequested);
    auto *title = new QLabel(m_entry.slug, this);
    title->setObjectName(u"outboxDetailTitle"_qs);
    title->setTextFormat(Qt::PlainText);
    m_copy = halvo_pluggable_ui::makeIconButton(u"outboxCopy"_qs, MaterialIcon("content_copy"), u"Kopieren"_qs, {}, 20,
                                                this);
    // Stays off until showDetail(), because the text to copy comes from the loaded detail and not
    // from the list entry.
    m_copy->setEnabled(false);
    connect(m_copy, &QToolButton::clicked, this, [this] {
        if (!m_detail || !m_services.clipboard)
            return;
        // Copied as Markdown: the subject as a heading line, an empty line, then the body. Without
        // a clipboard service the early return also leaves out the "Kopiert." message, so nothing
        // is confirmed that did not happen.
        m_services.clipboard->setText(u"# "_qs + m_detail->subject + u"\n\n"_qs + m_detail->body);
        halvo_pluggable_ui::MessageBar::show(this, u"Kopiert."_qs, kShortMessage);
    });
    QWidget *bar = pageBar(this, back, title, {m_copy});
    // Replaces the font pageBar() has just set and keeps only its size: a 10 pt title was scaled
    // to 12.5 pt there and becomes 12.5 pt fixed-pitch here. Run before pageBar(), this would read
    // the unscaled size.
    title->setFont([&] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(title->font().pointSizeF());
        return mono;
    }());
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_error = new QLabel(m_body);
    m_error->setObjectName(u"outboxDetailError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_error);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, scheme.error);
    m_error->setPalette(errorPalette);
    m_body->addWidget(m_error);
    auto *spinnerBox = new QWidget(m_body);
    auto *spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, spinnerBox), 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);
    // The index follows from the order of the addWidget calls above: 0 is the error label, 1 the
    // progress ring. showDetail() later appends the message page behind them.
    m_body->setCurrentIndex(1);
    column->addWidget(m_body, 1);
    // A QCoro task starts running at once, up to its first suspension, so load() is entered while
    // the constructor is still active. It has to come last, after the widgets it switches between
    // exist.
    halvo_log::runDetached(load());
}

// Fetches the message and ends in one of two views: the detail page, or the error label with
// either the reported failure or "Nicht gefunden.". It is started from the constructor and has no
// retry on this page.
QCoro::Task<void> OutboxDetailPage::load()
{
    QPointer self(this);
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await m_services.api->readOutboxMessage(m_machine, m_entry.slug, m_entry.id, m_entry.state);
        // The answer is parsed here just to check it, inside the try, so that a malformed message
        // takes the same path as a failed request. The parse further down can then rely on a
        // result.
        if (answer && !OutboxMessageDetail::fromJson(*answer))
            throw std::runtime_error("the message carries no slug or id");
    } catch (...) {
        failure = halvo_log::reportedFailure(u"screen_agent.outbox"_qs, u"Erledigen der Nachricht:"_qs);
    }
    // The page may have been closed during the request. The failure is reported before this check,
    // so it reaches the log even then; members are written only after it.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_errorText = failure;
    } else if (!answer) {
        // An empty answer without an exception means the request went through but brought no
        // message, which is told apart from a failure.
        m_errorText = u"Nicht gefunden."_qs;
    } else {
        m_detail = OutboxMessageDetail::fromJson(*answer);
        m_errorText.clear();
    }
    if (m_detail && m_errorText.isEmpty()) {
        showDetail();
    } else {
        m_error->setText(m_errorText);
        m_body->setCurrentWidget(m_error);
    }
}

// Builds the page for a loaded message. m_detail must be set, as it is dereferenced without a
// check; load() calls this only in that case.
void OutboxDetailPage::showDetail()
{
    m_copy->setEnabled(true);
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *page = new QWidget(m_body);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    const SeverityLook look = severityLook(m_detail->severity);
    auto *meta = new QHBoxLayout;
    auto *chip = new QLabel(m_detail->severity, content);
    chip->setObjectName(u"outboxSeverityChip"_qs);
    // The chip's background is its text color at 15 % opacity. HexArgb is needed to carry the
    // alpha into the style sheet: #b3261e becomes #26b3261e, while the plain name() would drop the
    // alpha and hide the text on a background of the same color.
    QColor chipBackground = look.color;
    chipBackground.setAlphaF(0.15);
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; font-weight: 600; }"_qs
                            .arg(look.color.name(), chipBackground.name(QColor::HexArgb)));
    meta->addWidget(chip);
    meta->addWidget(smallLabel(halvo_pluggable_ui::inScreenLanguage(this, u"Zielgruppe: "_qs, u"audience: "_qs) + m_detail->audience
                                  + halvo_pluggable_ui::inScreenLanguage(this, u"  ·  Status: "_qs, u"  ·  state: "_qs) + m_detail->state,
                               scheme.outline, false, content));
    meta->addStretch(1);
    column->addLayout(meta);
    auto *subject = new QLabel(m_detail->subject, content);
    subject->setObjectName(u"outboxSubject"_qs);
    subject->setWordWrap(true);
    subject->setTextFormat(Qt::PlainText);
    QFont titleFont = subject->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    subject->setFont(titleFont);
    column->addWidget(subject);

    // The raw body decides the layout. Without sections it is shown as selectable text, with the
    // footer below as the way to answer; with sections a QuestionView takes over and brings its
    // own submit, so the two ways of answering do not appear together.
    const Question parsed = Question::parse(m_detail->rawBody);
    if (parsed.sections().isEmpty()) {
        auto *body = new QLabel(m_detail->body, content);
        body->setObjectName(u"outboxBody"_qs);
        body->setWordWrap(true);
        body->setTextFormat(Qt::PlainText);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(body);
    } else {
        const KavraApiService *api = m_services.api;
        const QString machine = m_machine;
        // Captures the client pointer and a copy of the machine, but not the page. After the await
        // only `slug` is read, a parameter that lives in the coroutine's own frame; captures
        // belong to the lambda object, which may be gone by then.
        FormSchemaFetcher fetcher = [api, machine](QString slug) -> QCoro::Task<Json> {
            const std::optional<Json> schema = co_await api->fetchFormSchema(machine, slug);
            // A form needs its schema, so a missing one becomes an exception. It carries a
            // technical text naming the slug and a separate German sentence for the user.
            if (!schema)
                throw platform::WordedError((u"no schema returned for \""_qs + slug + u'"').toStdString(),
                                            u"Das Formular ist auf dem Server nicht hinterlegt."_qs);
            co_return *schema;
        };
        QuestionView::OnSubmit onSubmit;
        // For a message that is no longer open, onSubmit stays an empty function: the form is
        // shown, but there is nothing to send it with.
        if (isOpen()) {
            QPointer self(this);
            onSubmit = [self](QuestionSubmission submission) -> QCoro::Task<void> {
                if (!self)
                    co_return;
                // A form answer travels as fields plus form version, without a free-text response.
                // The await also ends normally after a failed request, since handle() catches the
                // exception and shows the failure itself.
                co_await self->handle(std::nullopt, submission.responseFields, submission.formVersion);
            };
        }
        m_question = new QuestionView(m_detail->rawBody, std::move(fetcher), std::move(onSubmit),
                                      u"Antwort senden + erledigen"_qs, content);
        column->addWidget(m_question);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    pageColumn->addWidget(scroll, 1);

    if (isOpen() && parsed.sections().isEmpty()) {
        auto *divider = new QFrame(page);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        pageColumn->addWidget(divider);
        auto *footer = new QWidget(page);
        footer->setObjectName(u"outboxFooter"_qs);
        auto *footerColumn = new QVBoxLayout(footer);
        footerColumn->setContentsMargins(16, 10, 16, 12);
        m_answer = new QPlainTextEdit(footer);
        m_answer->setObjectName(u"outboxAnswer"_qs);
        m_answer->setPlaceholderText(u"Antwort (optional) …"_qs);
        m_answer->setTabChangesFocus(true);
        const int line = m_answer->fontMetrics().lineSpacing();
        const int frame = 2 * m_answer->frameWidth() + 10;
        // The layout of a QPlainTextEdit measures its document height in lines, not pixels, hence
        // the multiplication. With a line spacing of 16 and a frame width of 1, `frame` is 12:
        // three lines give 60 pixels, and seven are clamped to four and give 76, after which the
        // field scrolls.
        auto fit = [this, line, frame] {
            const int lines = std::clamp(int(m_answer->document()->size().height()), 1, 4);
            m_answer->setFixedHeight(line * lines + frame);
        };
        fit();
        footerColumn->addWidget(m_answer);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_markDone = halvo_pluggable_ui::makeOutlinedButton(u"outboxMarkDone"_qs, MaterialIcon("check"),
                                                            u"Als erledigt markieren"_qs, footer);
        m_answerDone = halvo_pluggable_ui::makeFilledButton(u"outboxAnswerDone"_qs, MaterialIcon("send"),
                                                            u"Antworten + erledigen"_qs, footer);
        buttons->addWidget(m_markDone);
        buttons->addWidget(m_answerDone);
        footerColumn->addLayout(buttons);
        pageColumn->addWidget(footer);
        connect(m_answer, &QPlainTextEdit::textChanged, this, [this, fit] {
            fit();
            refreshFooter();
        });
        // Closes the message without an answer: text already typed into the field is not sent
        // along.
        connect(m_markDone, &QPushButton::clicked, this,
                [this] { halvo_log::runDetached(handle(std::nullopt, std::nullopt, std::nullopt)); });
        connect(m_answerDone, &QPushButton::clicked, this, [this] {
            // Sent without surrounding white space, and only if something is left: "  ok " goes
            // out as "ok", blanks alone send nothing. The test matches the one that enables the
            // button in refreshFooter().
            const QString answer = m_answer->toPlainText().trimmed();
            if (!answer.isEmpty())
                halvo_log::runDetached(handle(answer, std::nullopt, std::nullopt));
        });
        // Sets the starting state: marking as done is possible at once, answering only after text
        // has been typed.
        refreshFooter();
    }
    m_body->addWidget(page);
    m_body->setCurrentWidget(page);
}

void OutboxDetailPage::refreshFooter()
{
    // Only a page with the footer has these buttons, yet handle() calls this for question forms
    // too. The three footer widgets are created together, so testing one of them covers all.
    if (!m_markDone)
        return;
    m_markDone->setEnabled(!m_busy);
    m_answerDone->setEnabled(!m_busy && !m_answer->toPlainText().trimmed().isEmpty());
}

// The common end of all three ways to close a message: plain marking passes nothing, the footer
// answer passes `response`, the form passes `responseFields` and `formVersion`. On success it
// emits handled(); on failure the page stays with what was typed, so the user can try again.
QCoro::Task<void> OutboxDetailPage::handle(std::optional<QString> response, std::optional<Json> responseFields,
                                           std::optional<QString> formVersion)
{
    // One request at a time: a second call while the first is running returns without sending. The
    // disabled footer buttons do not cover a submit from the question form, so the check is needed
    // here.
    if (m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    refreshFooter();
    QString failure;
    try {
        // The form version comes before the response here, the other way round than in handle()'s
        // own parameters. Both are optional strings, so mixing them up would still compile.
        co_await m_services.api->handleOutboxMessage(m_machine, m_entry.slug, m_entry.id, formVersion, response,
                                                     responseFields);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"screen_agent.outbox"_qs);
    }
    if (!self)
        co_return;
    // Unlocked before the outcome is looked at, so that the buttons work again after a failure
    // too.
    m_busy = false;
    refreshFooter();
    if (failure.isEmpty()) {
        // Shown before the signal, because the sheet answers handled() by taking this page out of
        // its stack.
        halvo_pluggable_ui::MessageBar::show(this, u"Erledigt."_qs, kShortMessage);
        emit handled();
    } else {
        halvo_pluggable_ui::MessageBar::showFailure(this, failure);
    }
}

// The sheet.

HALVO_DIALOG_WAY({"outboxSheet", "kavra-machines", "outboxButton"});
// Creates the sheet without a parent and hands it to a BottomSheet, which opens at 0.9 and can be
// sized between 0.4 and 1.0. The returned pointer is not an owning one.
OutboxSheet *OutboxSheet::show(QWidget *context, const QString &machine, OutboxServices services)
{
    auto *sheet = new OutboxSheet(machine, std::move(services));
    halvo_pluggable_ui::BottomSheet::Size size;
    size.initial = 0.9;
    size.max = 1.0;
    size.min = 0.4;
    auto *bottom = halvo_pluggable_ui::BottomSheet::open(context, sheet, size);
    // The bottom sheet can be destroyed by other ways than this signal; the guarded pointer turns
    // a late close request into a no-op.
    QPointer<halvo_pluggable_ui::BottomSheet> guard(bottom);
    connect(sheet, &OutboxSheet::closeRequested, sheet, [guard] {
        if (guard)
            guard->close();
    });
    return sheet;
}

OutboxSheet::OutboxSheet(QString machine, OutboxServices services, QWidget *parent)
    : QWidget(parent)
    , m_machine(std::move(machine))
    , m_services(std::move(services))
{
    setObjectName(u"outboxSheet"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto *list = new QWidget(m_pages);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *close = halvo_pluggable_ui::makeIconButton(u"outboxClose"_qs, MaterialIcon("close"), u"Schließen"_qs, {}, 22,
                                                     list);
    connect(close, &QToolButton::clicked, this, &OutboxSheet::closeRequested);
    auto *refresh = halvo_pluggable_ui::makeIconButton(u"outboxRefresh"_qs, MaterialIcon("refresh"),
                                                       u"Aktualisieren"_qs, {}, 22, list);
    connect(refresh, &QToolButton::clicked, this, &OutboxSheet::reload);
    auto *title = new QLabel(u"Worker Outbox"_qs, list);
    title->setObjectName(u"outboxTitle"_qs);
    column->addWidget(pageBar(list, close, title, {refresh}));

    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(16, 0, 16, 8);
    filters->setSpacing(0);
    m_openButton = new QPushButton(u"Offen"_qs, list);
    m_openButton->setObjectName(u"outboxStateOpen"_qs);
    m_handledButton = new QPushButton(u"Erledigt"_qs, list);
    m_handledButton->setObjectName(u"outboxStateHandled"_qs);
    // Auto-exclusive buttons form a group through their common parent, here `list`. Clicking the
    // checked one does not uncheck it, so one of the two stays selected.
    for (QPushButton *button : {m_openButton, m_handledButton}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
        filters->addWidget(button);
    }
    m_openButton->setChecked(true);
    connect(m_openButton, &QPushButton::clicked, this, [this] { setStateFilter(u"open"_qs); });
    connect(m_handledButton, &QPushButton::clicked, this, [this] { setStateFilter(u"handled"_qs); });
    filters->addSpacing(12);
    m_severityBox = new halvo_pluggable_ui::FittingComboBox(list);
    m_severityBox->setObjectName(u"outboxSeverity"_qs);
    m_severityBox->setPlaceholderText(u"Alle Severities"_qs);
    // Carries no item data, unlike the severities after it. The handler below reads that as an
    // empty string and turns it into no filter: index 0 gives nullopt, index 2 gives "question".
    m_severityBox->addItem(u"Alle"_qs);
    for (const QString &severity : {u"info"_qs, u"question"_qs, u"blocker"_qs})
        m_severityBox->addItem(severity, severity);
    // No item is selected at first, so the placeholder is visible. The handler listens to
    // activated, which only a choice by the user emits, so this line starts no load.
    m_severityBox->setCurrentIndex(-1);
    connect(m_severityBox, &QComboBox::activated, this, [this](int index) {
        const QString value = m_severityBox->itemData(index).toString();
        setSeverityFilter(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    });
    filters->addWidget(m_severityBox);
    filters->addStretch(1);
    column->addLayout(filters);

    auto *bodyBox = new QWidget(list);
    m_body = new QVBoxLayout(bodyBox);
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyBox, 1);
    m_pages->addWidget(list);
    // Puts the first content into the body, so that something is on screen until the load started
    // next has its answer.
    showList();
    reload();
}

void OutboxSheet::reload()
{
    halvo_log::runDetached(load());
}

// Checks the buttons itself, so that a call from code shows the same state as a click. setChecked
// does not emit clicked and therefore does not lead back in here. m_state must be set before
// reload(), which reads it at once.
void OutboxSheet::setStateFilter(const QString &state)
{
    m_state = state;
    m_openButton->setChecked(state == u"open");
    m_handledButton->setChecked(state == u"handled");
    reload();
}

void OutboxSheet::setSeverityFilter(std::optional<QString> severity)
{
    m_severity = std::move(severity);
    reload();
}

QCoro::Task<void> OutboxSheet::load()
{
    // A filter changed while a list was on its way: only the newest counts.
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    // Only the stored error is dropped; the view is not redrawn until the answer is there, so the
    // old list or error stays visible meanwhile.
    m_error.reset();
    m_errorStack.reset();
    // Copies in the coroutine's frame: the request keeps the values it was started with, even if a
    // filter changes while it waits.
    const QString machine = m_machine;
    const std::optional<QString> severity = m_severity;
    const QString state = m_state;
    std::optional<QList<OutboxMessage>> loaded;
    std::optional<halvo_log::CaughtError> failure;
    std::optional<QString> stack;
    try {
        const QList<Json> answer = co_await m_services.api->listOutbox(machine, severity, state);
        QList<OutboxMessage> messages;
        // All or nothing: one entry that cannot be parsed fails the whole load, so the user sees
        // an error instead of a list that silently lacks a message.
        for (const Json &entry : answer) {
            std::optional<OutboxMessage> message = OutboxMessage::fromJson(entry);
            if (!message)
                throw std::runtime_error("an outbox entry carries no slug or id");
            messages.append(std::move(*message));
        }
        loaded = std::move(messages);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
        stack = halvo_log::stackForReport();
    }
    // An outdated load leaves before it writes a member. If "open" is still loading when the user
    // switches to "handled", the late "open" answer is dropped here, and so is its failure.
    if (!ticket)
        co_return;
    // After a failure the previous messages are kept, but showList() tests the error first and
    // shows that instead.
    if (loaded)
        m_messages = std::move(loaded);
    m_error = failure;
    m_errorStack = stack;
    showList();
}

// Rebuilds the body from the members, in this order of precedence: error, not loaded yet, empty,
// rows.
void OutboxSheet::showList()
{
    // Destroyed at once, with all rows and their tap filters. An event handler of one of those
    // widgets must therefore not call showList() directly, or it would delete the widget it is
    // running in.
    delete m_bodyContent;
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QWidget *parent = m_body->parentWidget();
    if (m_error) {
        halvo_log_views::InlineErrorView::Inputs inputs;
        inputs.message = u"Outbox konnte nicht geladen werden."_qs;
        inputs.error = *m_error;
        inputs.tag = u"outbox.load"_qs;
        inputs.stack = m_errorStack;
        QPointer self(this);
        inputs.onRetry = [self] {
            if (self)
                self->reload();
        };
        m_bodyContent = new halvo_log_views::InlineErrorView(std::move(inputs), m_services.clipboard, parent);
    } else if (!m_messages) {
        m_bodyContent = new QWidget(parent);
        auto *center = new QVBoxLayout(m_bodyContent);
        center->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, m_bodyContent), 0, Qt::AlignCenter);
    } else if (m_messages->isEmpty()) {
        // m_state still belongs to this answer: setStateFilter() starts a newer load whenever it
        // sets it, which makes the older one give up before it gets here.
        auto *empty = new QLabel(m_state == u"open" ? u"Kein offener Worker-Output."_qs : u"Noch nichts erledigt."_qs,
                                 parent);
        empty->setObjectName(u"outboxEmpty"_qs);
        empty->setAlignment(Qt::AlignCenter);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, scheme.outline);
        empty->setPalette(palette);
        m_bodyContent = empty;
    } else {
        auto [scroll, column] = scrollingColumn(parent, u"outboxList"_qs, 0, 0, 0);
        QWidget *rows = scroll->widget();
        for (qsizetype i = 0; i < m_messages->size(); ++i) {
            // A copy, which the tap handler below keeps as well, since the next load replaces
            // m_messages.
            const OutboxMessage message = m_messages->at(i);
            // Dividers stand between rows only: three messages get two.
            if (i > 0) {
                auto *divider = new QFrame(rows);
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Plain);
                divider->setStyleSheet(u"color: %1;"_qs.arg(scheme.outlineVariant.name()));
                column->addWidget(divider);
            }
            auto *row = new QWidget(rows);
            row->setObjectName(u"outboxRow"_qs);
            row->setCursor(Qt::PointingHandCursor);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(16, 10, 12, 10);
            line->setSpacing(12);
            const SeverityLook look = severityLook(message.severity);
            line->addWidget(iconLabel(look.icon, look.color, 22, row), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            QLabel *subject = clampedLabel(message.subject, 2, row);
            subject->setObjectName(u"outboxRowSubject"_qs);
            texts->addWidget(subject);
            texts->addWidget(
                smallLabel(message.slug + u"  ·  "_qs + modifiedText(message), scheme.outline, true, row));
            if (!message.bodyPreview.isEmpty()) {
                QLabel *preview = clampedLabel(message.previewText(), 2, row);
                preview->setObjectName(u"outboxRowPreview"_qs);
                texts->addWidget(preview);
            }
            line->addLayout(texts, 1);
            line->addWidget(iconLabel(MaterialIcon("chevron_right"), scheme.outline, 20, row), 0, Qt::AlignVCenter);
            QPointer self(this);
            new TapFilter(row, [self, message] {
                if (self)
                    self->openMessage(message);
            });
            column->addWidget(row);
        }
        // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
        column->addStretch(1);
        m_bodyContent = scroll;
    }
    m_body->addWidget(m_bodyContent);
}

// Stacks a detail page on top of the list, which stays alive underneath with its filters. The page
// belongs to m_pages until closePage() removes it; the returned pointer is valid only that long.
OutboxDetailPage *OutboxSheet::openMessage(const OutboxMessage &message)
{
    auto *page = new OutboxDetailPage(m_machine, message, m_services, m_pages);
    // Its back arrow drops a typed answer or a filled question form only
    // when the user says so; handled, it goes at once.
    connect(page, &OutboxDetailPage::closeRequested, this, [this, page] {
        // The answer may come later, when the sheet or the page is already gone, so both are held
        // as guarded pointers.
        halvo_pluggable_ui::closeAfterAsking(page, [self = QPointer(this), page = QPointer(page)] {
            if (self && page)
                self->closePage(page);
        });
    });
    connect(page, &OutboxDetailPage::handled, this, [this, page] { closePage(page); });
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    return page;
}

// Null while the list is in front, because the cast fails for a plain widget.
OutboxDetailPage *OutboxSheet::currentPage() const
{
    return qobject_cast<OutboxDetailPage *>(m_pages->currentWidget());
}

// Serves both the back arrow and a handled message. The reload at the end fetches the list anew,
// so that a message just handled appears with its current state.
void OutboxSheet::closePage(OutboxDetailPage *page)
{
    m_pages->removeWidget(page);
    // removeWidget() only takes the page out of the stack. Deleting is deferred because the call
    // can come from the page's own handled() signal, with handle() still running on it.
    page->deleteLater();
    // Shows what was opened before it: with the list and one page the count falls from 2 to 1, and
    // index 0 is the list.
    m_pages->setCurrentIndex(m_pages->count() - 1);
    reload();
}

} // namespace halvo_ai_kavra_app
