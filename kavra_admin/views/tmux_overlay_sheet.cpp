/*
 * Turns an overlay's markdown into question cards and types the answers into the tmux pane. The
 * constructor parses the content once and builds a card for each question. Option rows, the Return
 * key and the send button all lead to submitAnswer, while the menu entries go through
 * sendMenuRequest. The answers on their way and the last ones sent are kept under questionKey, and
 * refreshKey paints the cards from these two. The sheet can be closed during a request, so both
 * coroutines check that it still exists before they touch it again.
 */
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "kavra_admin/views/tmux_overlay_sheet.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "kavra_admin/views/tmux_view_helpers.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::toStdString;
using namespace halvo_pluggable_ui;

namespace {

// The text on at most `lines` lines at its width, the last cut with "…".
halvo_pluggable_ui::ElidedLabel *cutLabel(const QString &text, int lines, const QFont &font, const QColor &color,
                                          QWidget *parent)
{
    auto *label = new halvo_pluggable_ui::ElidedLabel(text, lines, parent);
    label->setFont(font);
    // An invalid colour means that the label keeps the one it has.
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text shows markup characters in a title as they are instead of rendering them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

// Text of the overlay rendered as markdown in the kit's bounded view; a
// tapped link is not opened but handed to `onLink`.
MarkdownView *markdownText(const QString &text, const QFont &font, const QColor &color,
                           std::function<void(const QUrl &)> onLink, QWidget *parent)
{
    auto *view = new MarkdownView(text, parent);
    view->setFont(font);
    view->setSelectable(true);
    view->setColors(color, bubbleScheme().surfaceContainerHigh);
    // Without a handler nothing is connected, since calling an empty std::function would throw.
    // The option texts pass none.
    if (onLink)
        QObject::connect(view, &MarkdownView::linkClicked, view, std::move(onLink));
    return view;
}

// Starts from the application's font, so the family follows it and only size, weight and slant
// change.
QFont sized(qreal pixelSize, int weight = QFont::Normal, bool italic = false)
{
    QFont font = QApplication::font();
    // Pixel sizes are whole numbers, so the size is rounded: 12.5 becomes 13, and 14 stays 14.
    font.setPixelSize(int(pixelSize + 0.5));
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// An option row: the whole row answers with the option's label.
class OptionRow final : public QFrame
{
public:
    explicit OptionRow(std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Lets the row take focus by Tab as well as by click; without focus keyPressEvent would
        // never be called.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row cancels the tap. The row is disabled while an answer to its
        // question is on its way, and then must not send another.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (isEnabled())
                m_onTap();
            // The key ends here even when the row is disabled, so Return does not travel on to the
            // dialog.
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// m_parsed is built from m_content, so m_content has to be declared before it in the class:
// members are initialised in the order of their declaration, not of this list.
TmuxOverlayInteractiveSheet::TmuxOverlayInteractiveSheet(TmuxOverlayContent content,
                                                         std::shared_ptr<const KavraApiClient> client,
                                                         std::shared_ptr<platform::Clipboard> clipboard,
                                                         QString machine, QString session, QString window,
                                                         QWidget *parent)
    : QDialog(parent)
    , m_content(std::move(content))
    , m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_window(std::move(window))
    , m_parsed(parseOverlayMarkdown(m_content.markdown))
    , m_menuRequests(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"overlaySheet"_qs);
    setWindowTitle(m_content.title);
    setModal(true);
    const ColorScheme &scheme = bubbleScheme();
    fillBackground(this, scheme.surface);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 16, 4);
    auto *close = makeTmuxIconButton(u"closeSheet"_qs, MaterialIcon("close"), halvo_pluggable_ui::inScreenLanguage(this, u"Schliessen"_qs, u"Close"_qs), scheme.onSurface, 24, bar);
    close->setMinimumSize(40, 40);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    barRow->addWidget(close);
    auto *title = cutLabel(m_content.title, 2, sized(16, QFont::DemiBold), scheme.onSurface, bar);
    title->setObjectName(u"sheetTitle"_qs);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    // Only the preamble and the cards scroll; the title bar above and the status line below stay
    // in view.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    fillBackground(list, scheme.surface);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 12, 16, 24);
    listColumn->setSpacing(0);
    // Without text before the cards, neither the view nor its gap is added.
    if (!m_parsed.markdown.isEmpty()) {
        auto *preamble = markdownText(m_parsed.markdown, QApplication::font(), scheme.onSurface, linkHandler(), list);
        preamble->setObjectName(u"overlayPreamble"_qs);
        listColumn->addWidget(preamble);
        listColumn->addSpacing(16);
    }
    // The position in m_parsed.questions identifies a card from here on. The handlers keep this
    // index, so the list must not change while the sheet lives.
    for (int i = 0; i < m_parsed.questions.size(); ++i) {
        listColumn->addWidget(buildCard(i, list));
        listColumn->addSpacing(12);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Created after the cards, so buildCard and the refreshKey it calls must not use m_status. The
    // handlers do, but they run only once the user acts.
    m_status = new TmuxStatusLine(this);
    column->addWidget(m_status);
    // A first size, which the opener may replace before it shows the sheet.
    halvo_pluggable_ui::resizeOnScreen(this, {720, 640});
}

// The key under which a question's state is kept: its own number, or its position plus 10000 when
// it has none. A question numbered 3 gets 3, an unnumbered one at index 2 gets 10002, so the two
// kinds stay apart while numbers are below 10000. Questions with the same number share one key,
// and with it their sending state and last answer.
qint64 TmuxOverlayInteractiveSheet::questionKey(int index) const
{
    const OverlayQuestion &question = m_parsed.questions.at(index);
    return question.number ? *question.number : qint64(index) + 10000;
}

// Empty until an answer to the question has gone through; a failed one is not recorded.
std::optional<QString> TmuxOverlayInteractiveSheet::lastAnswer(int index) const
{
    const auto it = m_lastAnswer.constFind(questionKey(index));
    if (it == m_lastAnswer.cend())
        return std::nullopt;
    return *it;
}

// Builds the card's widgets, with handlers that hold the index and not a reference to the
// question. Everything that depends on the sending state or the last answer is left to refreshKey,
// called at the end.
QWidget *TmuxOverlayInteractiveSheet::buildCard(int index, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    const OverlayQuestion &question = m_parsed.questions.at(index);
    // Collects pointers for refreshKey; the widgets themselves belong to their Qt parents.
    Card card;
    card.index = index;

    auto *box = makeBubbleBox(scheme.surfaceContainerLow, scheme.outlineVariant, 12, parent);
    box->setObjectName(u"questionCard-%1"_qs.arg(index));
    setBubbleBoxColors(box, scheme.surfaceContainerLow, scheme.outlineVariant, 12);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    if (question.number) {
        auto *circle = new QLabel(QString::number(*question.number), box);
        circle->setObjectName(u"questionNumber"_qs);
        circle->setAlignment(Qt::AlignCenter);
        circle->setFont(sized(13, QFont::DemiBold));
        // At least as wide as it is high, and wider for long numbers: text of 8 pixels gives 20
        // and so 28, a circle, while 24 pixels give 36, a pill. The radius of 14 is half the fixed
        // height.
        const int diameter = std::max(28, circle->fontMetrics().horizontalAdvance(circle->text()) + 12);
        circle->setFixedSize(diameter, 28);
        circle->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 14px; }"_qs.arg(
            cssColor(scheme.primaryContainer), cssColor(scheme.onPrimaryContainer)));
        header->addWidget(circle, 0, Qt::AlignTop);
        header->addSpacing(10);
    }
    auto *title = plainLabel(question.title, sized(16, QFont::Bold), scheme.onSurface, box);
    title->setObjectName(u"questionTitle"_qs);
    header->addWidget(title, 1);
    auto *menuButton =
        makeTmuxIconButton(u"questionMenu"_qs, MaterialIcon("keyboard"), inScreenLanguage(this, u"Optionen"_qs, u"Options"_qs), scheme.onSurfaceVariant, 20, box);
    // The button has no action of its own, so a press opens the menu directly.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    // A QMenu does not show its actions' tooltips unless told to, and here they explain what each
    // request asks for.
    menu->setToolTipsVisible(true);
    QAction *clarify = menu->addAction(materialQIcon(MaterialIcon("help_outline"), {}, 20), halvo_pluggable_ui::inScreenLanguage(this, u"Frage nicht klar genug"_qs, u"Question not clear enough"_qs));
    clarify->setData(u"clarify"_qs);
    clarify->setToolTip(halvo_pluggable_ui::inScreenLanguage(this, u"mehr Details · Beispiele · Pros/Cons"_qs, u"more details · examples · pros/cons"_qs));
    QAction *next = menu->addAction(materialQIcon(MaterialIcon("next_plan"), {}, 20), halvo_pluggable_ui::inScreenLanguage(this, u"Nächste Schritte vorschlagen"_qs, u"Suggest next steps"_qs));
    next->setData(u"next_steps"_qs);
    next->setToolTip(halvo_pluggable_ui::inScreenLanguage(this, u"neuer RFV mit konkreten Optionen"_qs, u"a new RFV with concrete options"_qs));
    // Both entries of all cards run through the same guard, so the menu requests of different
    // questions count as one action and not as one per card.
    connect(clarify, &QAction::triggered, this,
            [this, index] { m_menuRequests->run([this, index] { return requestClarification(index); }); });
    connect(next, &QAction::triggered, this,
            [this, index] { m_menuRequests->run([this, index] { return requestNextSteps(index); }); });
    menuButton->setMenu(menu);
    // Every card adds its button to the shared guard, not just the card whose request is running.
    m_menuRequests->addControl(menuButton);
    header->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(header);

    if (!question.body.isEmpty()) {
        column->addSpacing(8);
        auto *body = markdownText(question.body, QApplication::font(), scheme.onSurface, linkHandler(), box);
        body->setObjectName(u"questionBody"_qs);
        column->addWidget(body);
    }
    if (!question.options.isEmpty()) {
        column->addSpacing(12);
        for (int o = 0; o < question.options.size(); ++o) {
            const OverlayOption &option = question.options.at(o);
            // The label is copied into the handler and then passed by value, so the detached
            // coroutine does not depend on the row or on this loop's reference.
            auto *row = new OptionRow(
                [this, index, label = option.label] { halvo_log::runDetached(submitAnswer(index, label)); }, box);
            // Unique within the sheet, such as option-1-0 for the first option of the second
            // question. refreshKey builds the row's style rule from this name.
            row->setObjectName(u"option-%1-%2"_qs.arg(index).arg(o));
            // The row is a bare frame without text of its own, so assistive tools need the name
            // from here.
            row->setAccessibleName(option.label);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(12, 10, 12, 10);
            rowLayout->setSpacing(10);
            auto *icon = new QLabel(row);
            icon->setObjectName(u"optionIcon"_qs);
            rowLayout->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // The row takes the taps: the texts only show.
            auto *label = markdownText(option.label, sized(14, QFont::DemiBold), {}, {}, row);
            // refreshKey finds the text by this name and colours it, which is why no colour was
            // passed above.
            label->setObjectName(u"optionLabel"_qs);
            // markdownText made the text selectable, and a selectable label would keep clicks from
            // reaching the row.
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            texts->addWidget(label);
            if (!option.description.isEmpty()) {
                auto *description = markdownText(option.description, sized(12.5), {}, {}, row);
                description->setObjectName(u"optionDescription"_qs);
                description->setTextInteractionFlags(Qt::NoTextInteraction);
                texts->addWidget(description);
            }
            rowLayout->addLayout(texts, 1);
            column->addWidget(row);
            column->addSpacing(6);
            // The label is kept beside the row so that refreshKey can compare it with the last
            // answer.
            card.options.append({row, option.label});
        }
    }

    column->addSpacing(10);
    auto *answerRow = new QHBoxLayout;
    answerRow->setSpacing(6);
    card.field = new QLineEdit(box);
    card.field->setObjectName(u"freeAnswer"_qs);
    card.field->setPlaceholderText(halvo_pluggable_ui::inScreenLanguage(this, u"Eigene Antwort…"_qs, u"Your own answer…"_qs));
    card.field->setClearButtonEnabled(false);
    answerRow->addWidget(card.field, 1);
    card.send = makeTmuxIconButton(u"sendAnswer"_qs, MaterialIcon("send"), halvo_pluggable_ui::inScreenLanguage(this, u"Senden"_qs, u"Send"_qs), scheme.primary, 20, box);
    card.send->setMinimumSize(36, 36);
    // A child of the button, so it lies on top of it. In a button of 36 pixels a ring of 18 leaves
    // 9 on each side, hence the position.
    card.ring = new ProgressRing(18, 2.0, card.send);
    card.ring->setColor(scheme.primary);
    card.ring->move(9, 9);
    card.ring->hide();
    answerRow->addWidget(card.send);
    column->addLayout(answerRow);
    // The handlers copy this pointer, because the local card is gone once the method returns.
    QLineEdit *field = card.field;
    // The text is read when Return is pressed, not when the handler is connected; the send button
    // does the same.
    connect(field, &QLineEdit::returnPressed, this,
            [this, index, field] { halvo_log::runDetached(submitAnswer(index, field->text())); });
    connect(card.send, &QToolButton::clicked, this,
            [this, index, field] { halvo_log::runDetached(submitAnswer(index, field->text())); });
    // Questions that share a key share their free answer.
    connect(field, &QLineEdit::textEdited, this, [this, index, field](const QString &text) {
        // setText does not emit textEdited, so copying the text to the other fields cannot start
        // this handler again. The list is read on each edit and so includes cards built after this
        // one.
        for (const Card &other : std::as_const(m_cards)) {
            if (other.field != field && questionKey(other.index) == questionKey(index))
                other.field->setText(text);
        }
    });

    card.sentRow = new QWidget(box);
    auto *sentLayout = new QHBoxLayout(card.sentRow);
    sentLayout->setContentsMargins(0, 8, 0, 0);
    sentLayout->setSpacing(6);
    sentLayout->addWidget(makeIconLabel(MaterialIcon("check_circle"), scheme.primary, 16, card.sentRow));
    // Stays empty and hidden until refreshKey has an answer to show.
    card.sentText = cutLabel({}, 2, sized(12, QFont::Normal, true), scheme.primary, card.sentRow);
    card.sentText->setObjectName(u"sentAnswer"_qs);
    sentLayout->addWidget(card.sentText, 1);
    card.sentRow->hide();
    column->addWidget(card.sentRow);

    // The card must be in the list before refreshKey runs, since that walks m_cards; otherwise its
    // options would start without icon, background and colours.
    m_cards.append(card);
    refreshKey(questionKey(index));
    return box;
}

// Brings all cards with this key in line with m_sending and m_lastAnswer. It changes neither, so
// callers update them first and then call it.
void TmuxOverlayInteractiveSheet::refreshKey(qint64 key)
{
    const ColorScheme &scheme = bubbleScheme();
    const bool sending = m_sending.contains(key);
    const auto last = m_lastAnswer.constFind(key);
    for (const Card &card : std::as_const(m_cards)) {
        if (questionKey(card.index) != key)
            continue;
        for (const auto &[row, label] : card.options) {
            // Compares texts, so a typed answer that equals an option's label marks that option
            // too.
            const bool chosen = last != m_lastAnswer.cend() && *last == label;
            // All options of the question are blocked during a send, not only the one tapped.
            row->setEnabled(!sending);
            row->setProperty("chosen", chosen);
            QColor description = chosen ? scheme.onPrimary : scheme.onSurfaceVariant;
            if (chosen)
                description.setAlphaF(0.85f);
            // The rule names the row by its object name because QLabel is a QFrame as well: a
            // plain QFrame rule would also paint the icon and texts inside.
            row->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 10px; }"_qs.arg(
                row->objectName(), cssColor(chosen ? scheme.primary : scheme.surfaceContainerHighest)));
            if (auto *icon = row->findChild<QLabel *>(u"optionIcon"_qs))
                setIconLabel(icon, chosen ? MaterialIcon("check_circle") : MaterialIcon("radio_button_unchecked"),
                             chosen ? scheme.onPrimary : scheme.outline, 20);
            if (auto *text = row->findChild<QLabel *>(u"optionLabel"_qs))
                setTextColor(text, chosen ? scheme.onPrimary : scheme.onSurface);
            // Options without a description have no such label, so the lookup may find nothing.
            if (auto *text = row->findChild<QLabel *>(u"optionDescription"_qs))
                setTextColor(text, description);
        }
        card.send->setEnabled(!sending);
        // The icon is removed during a send because the ring is drawn in its place.
        card.send->setIcon(sending ? QIcon() : materialQIcon(MaterialIcon("send"), scheme.primary, 20));
        card.ring->setVisible(sending);
        // Follows the last answer that went through, so the row stays visible while another is
        // being sent or after that one fails.
        card.sentRow->setVisible(last != m_lastAnswer.cend());
        if (last != m_lastAnswer.cend()) {
            card.sentText->setFullText(halvo_pluggable_ui::inScreenLanguage(this, u"Gesendet: "_qs, u"Sent: "_qs) + *last);
        }
    }
}

// Sends one answer, whether tapped or typed. The text is taken by value because the callers do not
// wait and their strings may be gone before the coroutine ends.
QCoro::Task<void> TmuxOverlayInteractiveSheet::submitAnswer(int index, QString text)
{
    const qint64 key = questionKey(index);
    const OverlayQuestion question = m_parsed.questions.at(index);
    // Cleaned before the empty check, so input of nothing but spaces is dropped without a message.
    const QString answer = stripOverlayMarkdown(text.trimmed());
    // Return and a click in quick succession send once, and so do two cards that share a key.
    if (answer.isEmpty() || m_sending.contains(key))
        co_return;
    // Marked before the first wait, so that a second call arriving meanwhile finds the key. Past
    // this point the key is taken out again at the end, after success and failure alike.
    m_sending.insert(key);
    refreshKey(key);
    const QString line = overlayAnswerLine(question, answer);
    halvo_log::ErrorReporter::info(u"kavra_admin.tmux_overlay"_qs, u"answer_submit"_qs,
                                   u"overlay sheet: dispatching answer to target pane"_qs,
                                   Json{{"machine", toStdString(m_machine)},
                                        {"target", toStdString(target())},
                                        {"question", question.number ? Json(*question.number) : Json(nullptr)},
                                        {"answer", toStdString(answer)}});
    // Closing the sheet can delete it during the wait below. The pointer then turns null, and no
    // member may be used any more.
    QPointer self(this);
    // A failure comes back as a value; an empty result means that the answer was typed.
    const std::optional<halvo_log::CaughtError> failure = co_await typeIntoPane(m_client, m_machine, line, target(), true);
    if (!self)
        co_return;
    if (!failure) {
        // Stored only on success, so a failure keeps the earlier choice marked. The field is not
        // cleared, and its text can be sent again.
        m_lastAnswer.insert(key, answer);
        // Reads "↪ Question 3: Yes" for a numbered question and "↪ Yes" for one without a number.
        // The answer is appended after arg has run, so a percent sign in it is not taken for a
        // placeholder.
        m_status->showMessage(u"↪ "_qs
                                  + (question.number ? halvo_pluggable_ui::inScreenLanguage(this, u"Frage %1: "_qs,
                                                                                            u"Question %1: "_qs)
                                                           .arg(*question.number)
                                                     : QString())
                                  + answer,
                              std::chrono::seconds(1));
    } else {
        // Shown for four seconds instead of one, as a reason for failure takes longer to read than
        // a confirmation.
        m_status->showMessage(halvo_pluggable_ui::inScreenLanguage(this, u"Senden fehlgeschlagen: "_qs, u"Send failed: "_qs)
                                  + halvo_log::reportedFailure(*failure, u"kavra_admin.tmux_overlay"_qs, {},
                                                               halvo_pluggable_ui::screenLanguage(this)),
                              std::chrono::seconds(4), true);
    }
    // Removed before the refresh, which would otherwise leave the options and the send button
    // disabled.
    m_sending.remove(key);
    refreshKey(key);
}

// Not a coroutine itself: it builds the request and both messages at once and hands on the task of
// sendMenuRequest. The messages are therefore in the screen's language at the time of the click.
QCoro::Task<void> TmuxOverlayInteractiveSheet::requestClarification(int index)
{
    return sendMenuRequest(overlayClarifyRequest(m_content.slotId, m_parsed.questions.at(index)),
                           halvo_pluggable_ui::inScreenLanguage(this, u"Clarify-Anforderung konnte nicht gesendet werden."_qs,
                                                                u"The clarify request could not be sent."_qs),
                           u"overlay.clarify"_qs,
                           halvo_pluggable_ui::inScreenLanguage(this, u"Frage wird erweitert — bleib dran."_qs,
                                                                u"The question is being expanded — stay tuned."_qs));
}

// Works like requestClarification, with its own request line, messages and log tag.
QCoro::Task<void> TmuxOverlayInteractiveSheet::requestNextSteps(int index)
{
    return sendMenuRequest(overlayNextStepsRequest(m_content.slotId, m_parsed.questions.at(index)),
                           halvo_pluggable_ui::inScreenLanguage(this, u"Nächste-Schritte-RFV konnte nicht gesendet werden."_qs,
                                                                u"The next-steps RFV could not be sent."_qs),
                           u"overlay.next_steps"_qs,
                           halvo_pluggable_ui::inScreenLanguage(this, u"Nächste-Schritte-RFV wird vorbereitet…"_qs,
                                                                u"Preparing the next-steps RFV…"_qs));
}

// Types a menu request into the pane. The strings are taken by value because callers pass
// temporaries that end before the task does. Neither m_sending nor m_lastAnswer is touched, so the
// question can still be answered meanwhile and no option is marked.
QCoro::Task<void> TmuxOverlayInteractiveSheet::sendMenuRequest(QString line, QString failureMessage, QString tag,
                                                                QString confirmation)
{
    QPointer self(this);
    const std::optional<halvo_log::CaughtError> failure = co_await typeIntoPane(m_client, m_machine, line, target(), true);
    if (!self)
        co_return;
    if (failure) {
        // Awaited, so the request does not count as finished before the failure has been dealt
        // with.
        co_await halvo_log_views::logAndShowError(this, m_clipboard, failureMessage, *failure, tag);
        co_return;
    }
    // Confirms only that the request was typed into the pane; the result of it is not awaited
    // here.
    m_status->showMessage(confirmation, std::chrono::seconds(4));
}

std::function<void(const QUrl &)> TmuxOverlayInteractiveSheet::linkHandler()
{
    // A link is shown, never opened.
    return [self = QPointer<TmuxOverlayInteractiveSheet>(this)](const QUrl &url) {
        // Holds the sheet weakly, so a handler that outlives it does nothing. An address without
        // text shows no message either.
        const QString target = url.toString();
        if (self && !target.isEmpty())
            self->m_status->showMessage(u"Link: "_qs + target);
    };
}

} // namespace kavra_admin
