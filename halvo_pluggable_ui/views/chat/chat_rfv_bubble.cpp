/*
 * Shows one question from the chat and collects the operator's answer, either to a single question
 * or to a form of several fields. Each new message is parsed into m_question and the content is
 * built afresh from it. The controls write what is entered into m_selection, m_answer or
 * m_formValues and then call updateSubmit(), which arms or clears the button; a press runs
 * submit(), which forms the answer from those same members and hands it to the notifier. As
 * entries live in the bubble and not in its controls, they survive a rebuild. A locked question
 * shows its answer and has no button.
 */
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/question_fields.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_pluggable_ui {
namespace {

QLabel *bodyLabel(const QString &text, int weight, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    QFont font = QApplication::font();
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

// Takes the smallest index, so {3, 1} gives 1 whatever order the list is in; this matters for
// lists made from a QSet, whose order is not defined. An empty list must return early, because
// min_element would then yield end(), which may not be dereferenced.
std::optional<int> firstOf(QList<int> indexes)
{
    if (indexes.isEmpty())
        return std::nullopt;
    return *std::min_element(indexes.begin(), indexes.end());
}

QSet<int> setOf(const QList<int> &indexes)
{
    return QSet<int>(indexes.begin(), indexes.end());
}

// Choice controls that show each change at once and hand it to `store`.
SingleSelectField *liveSingle(const QList<FieldOption> &options, std::optional<int> chosen,
                              std::function<void(int)> store, QWidget *parent)
{
    // The callback is passed to the constructor before the field's address is known, so it
    // captures a shared holder that is filled by the assignment. The QPointer inside turns null
    // when the widget is deleted, and the holder does not own the widget.
    auto field = std::make_shared<QPointer<SingleSelectField>>();
    *field = new SingleSelectField(
        options, chosen,
        [field, store = std::move(store)](int index) {
            if (*field)
                (*field)->setSelectedIndex(index);
            store(index);
        },
        true, parent);
    return *field;
}

MultiSelectField *liveMulti(const QList<FieldOption> &options, const QSet<int> &chosen,
                            std::function<void(QSet<int>)> store, QWidget *parent)
{
    // Same holder as in liveSingle(), but the callback receives the complete new set rather than
    // the one index that changed, so `store` can replace its old value outright.
    auto field = std::make_shared<QPointer<MultiSelectField>>();
    *field = new MultiSelectField(
        options, chosen,
        [field, store = std::move(store)](QSet<int> next) {
            if (*field)
                (*field)->setSelected(next);
            store(next);
        },
        true, parent);
    return *field;
}

} // namespace

// The box and its layout are made once here; rebuild() only swaps the content widget inside them.
ChatRfvBubble::ChatRfvBubble(const ChatMessage &message, ChatNotifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_notifier(notifier)
{
    setObjectName(u"rfvBubble"_qs);
    const ColorScheme &scheme = bubbleScheme();
    m_box = makeAgentBubbleRow(this, MaterialIcon("help_outline"), scheme.primaryContainer, scheme.onPrimaryContainer,
                               scheme.surfaceContainerHighest, {});
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(12, 10, 12, 10);
    rebuild();
}

void ChatRfvBubble::setMessage(const ChatMessage &message)
{
    m_message = message;
    rebuild();
}

void ChatRfvBubble::rebuild()
{
    // Parsed again on every rebuild, so whether the question is locked always follows from the
    // current message.
    m_question = RfvQuestion::fromMessage(m_message.content, metadataOf(m_message));
    const ColorScheme &scheme = bubbleScheme();
    setBubbleBoxColors(m_box, scheme.surfaceContainerHighest,
                       m_question.locked() ? QColor() : withAlpha(scheme.primary, 0.3), 12);
    // The old content may hold the button whose tap led here.
    if (m_content) {
        // deleteLater() acts only once control is back in the event loop, so the old content is
        // hidden to keep it from showing beside the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // The old button goes with the old content, and the locked layouts create no new one. Without
    // this reset updateSubmit() would work on a button that is about to be deleted.
    m_submit = nullptr;
    m_content = m_question.isForm() ? buildForm(m_box) : buildSingle(m_box);
    m_boxLayout->addWidget(m_content);
    // Entries kept from before the rebuild may already make a full answer, so the new button is
    // brought in line at once instead of at the next change.
    updateSubmit();
}

// A content column that starts with the question.
QVBoxLayout *ChatRfvBubble::startContent(QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(bodyLabel(m_question.question, QFont::DemiBold, content));
    return column;
}

QWidget *ChatRfvBubble::buildSingle(QWidget *parent)
{
    QVBoxLayout *column = startContent(parent);
    // startContent() returns the layout; the widget it is installed on is the content to hand
    // back.
    QWidget *content = column->parentWidget();
    const bool locked = m_question.locked();
    const bool isText = m_question.inputType == u"text";

    if (!isText) {
        if (locked) {
            // A locked question shows the indexes recorded in the message, not m_selection, and
            // its fields get an empty callback.
            const QList<int> chosen = m_question.submittedIndexes();
            if (m_question.multi)
                column->addWidget(new MultiSelectField(m_question.options, setOf(chosen), {}, true, content));
            else
                column->addWidget(new SingleSelectField(m_question.options, firstOf(chosen), {}, true, content));
        } else if (m_question.multi) {
            column->addWidget(liveMulti(m_question.options, m_selection,
                                        [this](QSet<int> next) {
                                            m_selection = next;
                                            updateSubmit();
                                        },
                                        content));
        } else {
            column->addWidget(liveSingle(m_question.options, firstOf(m_selection.values()),
                                         [this](int index) {
                                             // m_selection is a set for both kinds of choice. A
                                             // single choice replaces it whole: picking 2 after 0
                                             // leaves {2}, not {0, 2}.
                                             m_selection = {index};
                                             updateSubmit();
                                         },
                                         content));
        }
    }

    // A text question gets its answer line even when that is empty, while a choice question gets
    // one only if there is text besides the options. Returning here leaves m_submit null.
    if (locked) {
        if (isText)
            column->addWidget(bodyLabel(m_question.answerText.value_or(QString()), QFont::Normal, content));
        else if (!m_question.answerText.value_or(QString()).isEmpty())
            column->addWidget(bodyLabel(*m_question.answerText, QFont::Normal, content));
        column->addWidget(answeredFooter(content));
        return content;
    }

    // A choice question also takes a free answer, so m_selection and m_answer can both be filled;
    // both are passed on when the answer is checked and formed.
    if (!isText) {
        auto *hint = new QLabel(u"oder eigene Antwort:"_qs, content);
        hint->setFont(labelFont());
        QPalette p = hint->palette();
        p.setColor(QPalette::WindowText, bubbleScheme().onSurfaceVariant);
        hint->setPalette(p);
        column->addWidget(hint);
    }
    auto *input = new FreeTextInputField(isText ? u"Antwort eingeben …"_qs : u"Freie Antwort tippen …"_qs, 1, 4, true,
                                         [this](const QString &text) {
                                             m_answer = text;
                                             updateSubmit();
                                         },
                                         content);
    input->setText(m_answer);
    column->addWidget(input);
    m_submit = new SubmitButton({}, content);
    column->addWidget(m_submit);
    return content;
}

QWidget *ChatRfvBubble::buildForm(QWidget *parent)
{
    QVBoxLayout *column = startContent(parent);
    QWidget *content = column->parentWidget();

    if (m_question.locked()) {
        // A locked form shows its answer as one text, or a dash when there is none, instead of its
        // separate fields.
        const QString answer = m_question.answerText.value_or(QString());
        column->addWidget(bodyLabel(answer.isEmpty() ? u"—"_qs : answer, QFont::Normal, content));
        column->addWidget(answeredFooter(content));
        return content;
    }

    for (const RfvField &field : m_question.fields) {
        auto *caption = new PlainLabel(field.caption(), content);
        caption->setFont(labelFont(QFont::Medium));
        column->addWidget(caption);
        // Copied for the callbacks, which outlive this loop; `field` refers into m_question, which
        // the next rebuild replaces.
        const QString key = field.key;
        if (field.isText()) {
            auto *input = new FreeTextInputField(u"Antwort eingeben …"_qs, 1, 4, true,
                                                 [this, key](const QString &text) {
                                                     m_formValues.text[key] = text;
                                                     updateSubmit();
                                                 },
                                                 content);
            input->setText(m_formValues.text.value(key));
            input->setObjectName(u"field:"_qs + key);
            column->addWidget(input);
        } else if (field.isMulti()) {
            column->addWidget(liveMulti(field.options, m_formValues.multi.value(key),
                                        [this, key](QSet<int> next) {
                                            m_formValues.multi[key] = next;
                                            updateSubmit();
                                        },
                                        content));
        } else {
            std::optional<int> chosen;
            // value() would return 0 for a missing key and so show the first option as chosen; the
            // check keeps an untouched field without a choice.
            if (m_formValues.single.contains(key))
                chosen = m_formValues.single.value(key);
            column->addWidget(liveSingle(field.options, chosen,
                                         [this, key](int index) {
                                             m_formValues.single[key] = index;
                                             updateSubmit();
                                         },
                                         content));
        }
    }
    // Starts without a press handler; rebuild() calls updateSubmit() after the content is built.
    m_submit = new SubmitButton({}, content);
    column->addWidget(m_submit);
    return content;
}

QWidget *ChatRfvBubble::answeredFooter(QWidget *parent)
{
    auto *footer = new QWidget(parent);
    footer->setObjectName(u"answeredFooter"_qs);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(makeIconLabel(MaterialIcon("check_circle"), bubbleScheme().primary, 16, footer));
    auto *label = new QLabel(u"Beantwortet"_qs, footer);
    label->setFont(smallBodyFont());
    row->addWidget(label);
    row->addStretch(1);
    return footer;
}

// Runs after every change of an entry and at the end of rebuild(). The button has a handler only
// while the entries make a full answer; otherwise it is given an empty function.
void ChatRfvBubble::updateSubmit()
{
    if (!m_submit)
        return;
    const bool ready = m_question.isForm() ? canSubmitForm(m_question, m_formValues)
                                           : canSubmitSingle(m_question, m_answer, m_selection);
    m_submit->setOnPressed(ready ? std::function<void()>([this] { submit(); }) : std::function<void()>());
}

// Does not alter the bubble itself: the locked view appears once setMessage() brings a message
// whose question is locked. Nothing is sent when the notifier is null or no answer can be formed
// from the entries.
void ChatRfvBubble::submit()
{
    if (!m_notifier)
        return;
    const std::optional<RfvAnswer> answer = m_question.isForm()
                                                ? formAnswer(m_message.id, m_question, m_formValues)
                                                : singleAnswer(m_message.id, m_question, m_answer, m_selection);
    if (answer)
        m_notifier->submitRfv(*answer);
}

} // namespace halvo_pluggable_ui
