/*
 * Shows the form for a new goal and passes what was entered to a callback supplied by the caller,
 * which does the actual saving. The constructor builds the fields and connects them, so that the
 * slug follows the title until it is overridden and shown errors follow the typing. submit()
 * checks the input, collects it into a GoalFormResult and awaits the callback; success closes the
 * page, while a failure or a refusal leaves the form open as typed. m_slugOverridden ties the
 * title and slug handlers together, and m_saving bars a second submission.
 */
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

namespace {

// Measured with QString::size(), which counts UTF-16 units: a character outside the basic plane,
// such as many emoji, uses up two.
constexpr int kGoalDescriptionLimit = 1000;

// Makes optional fields left blank arrive as absent rather than as empty strings: "  2030-Q1 "
// gives "2030-Q1", while three spaces give no value.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// With tenantFixed there is no choice box, and m_tenant keeps the value passed in. The captions'
// asterisks mark the required fields.
GoalAddScreen::GoalAddScreen(const QString &title, const QString &tenant, const QStringList &tenants,
                             bool tenantFixed, GoalSubmit submit, std::shared_ptr<platform::Clipboard> clipboard,
                             QWidget *parent)
    : QWidget(parent)
    , m_submit(std::move(submit))
    , m_clipboard(std::move(clipboard))
    , m_tenant(tenant)
{
    setObjectName(u"goalAddScreen"_s);
    const auto &scheme = planningScheme();
    halvo_pluggable_ui::setUpPage(this, title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(6);
    const auto caption = [&](const QString &text) {
        form->addSpacing(6);
        form->addWidget(planningText(text, content, 12, scheme.onSurfaceVariant, true));
    };

    if (!tenantFixed) {
        caption(u"Tenant *"_s);
        auto *choice = new halvo_pluggable_ui::FittingComboBox(content);
        choice->setObjectName(u"goalTenant"_s);
        choice->addItems(tenants);
        choice->setCurrentText(m_tenant);
        // Connected after the list is filled and preset. addItems() makes the first entry current,
        // and a connection made earlier would let that overwrite m_tenant.
        connect(choice, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_tenant = text; });
        form->addWidget(choice);
    }
    caption(u"Title (Outcome-Satz) *"_s);
    m_title = new QLineEdit(content);
    m_title->setObjectName(u"goalTitle"_s);
    m_title->setPlaceholderText(u"\"Ich will dass X erreicht ist\""_s);
    form->addWidget(m_title);
    m_titleError = planningFieldError(u"goalTitleError"_s, content);
    form->addWidget(m_titleError);

    caption(u"Beschreibung"_s);
    m_description = planningTextArea(u"goalDescription"_s, u"optional — was bedeutet das Goal?"_s, 3, content);
    form->addWidget(m_description);
    auto *counter = planningText(u"0/%1"_s.arg(kGoalDescriptionLimit), content, 11, scheme.outline);
    counter->setObjectName(u"goalDescriptionCounter"_s);
    form->addWidget(counter, 0, Qt::AlignRight);
    // Enforces the limit after the fact, since QPlainTextEdit has no maximum length: a paste that
    // brings the text to 1005 units is cut back to 1000 and the counter shows 1000/1000.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this, counter] {
        const QString text = m_description->toPlainText();
        if (text.size() > kGoalDescriptionLimit) {
            // setPlainText() emits textChanged itself; without the blocker this handler would call
            // itself again from within.
            QSignalBlocker block(m_description);
            m_description->setPlainText(text.left(kGoalDescriptionLimit));
            // Replacing the text puts the cursor at the start, so it is moved back to the end,
            // where typing can go on.
            m_description->moveCursor(QTextCursor::End);
        }
        // Reads the field again, because `text` still holds the uncut input.
        counter->setText(u"%1/%2"_s.arg(m_description->toPlainText().size()).arg(kGoalDescriptionLimit));
    });

    caption(u"Success-Criteria"_s);
    m_criteria = planningTextArea(u"goalCriteria"_s, u"Wie misst du dass das Goal erreicht ist? Konkret, observable."_s, 3,
                              content);
    form->addWidget(m_criteria);
    caption(u"Warum (Motivation)"_s);
    m_why = planningTextArea(u"goalWhy"_s, u"Warum verfolgst du das? Wert für Operator."_s, 2, content);
    form->addWidget(m_why);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *targetColumn = new QVBoxLayout;
    targetColumn->addWidget(planningText(u"Ziel"_s, content, 12, scheme.onSurfaceVariant, true));
    m_target = new QLineEdit(content);
    m_target->setObjectName(u"goalTarget"_s);
    m_target->setPlaceholderText(u"YYYY-MM-DD oder YYYY-Q[1-4]"_s);
    targetColumn->addWidget(m_target);
    auto *priorityColumn = new QVBoxLayout;
    priorityColumn->addWidget(planningText(u"Priorität"_s, content, 12, scheme.onSurfaceVariant, true));
    m_priorityChoice = new halvo_pluggable_ui::FittingComboBox(content);
    m_priorityChoice->setObjectName(u"goalPriority"_s);
    m_priorityChoice->addItems({u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s});
    m_priorityChoice->setCurrentText(m_priority);
    // As with the tenant, connected after the preset, so that filling the list cannot replace the
    // initial m_priority with P1.
    connect(m_priorityChoice, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_priority = text; });
    priorityColumn->addWidget(m_priorityChoice);
    row->addLayout(targetColumn, 3);
    row->addLayout(priorityColumn, 2);
    form->addSpacing(6);
    form->addLayout(row);

    caption(u"Slug (auto)"_s);
    m_slug = new QLineEdit(content);
    m_slug->setObjectName(u"goalSlug"_s);
    m_slug->setPlaceholderText(u"wird aus Title abgeleitet"_s);
    form->addWidget(m_slug);
    m_slugError = planningFieldError(u"goalSlugError"_s, content);
    form->addWidget(m_slugError);
    m_slugNote = planningText(u"Automatisch abgeleitet. Antippen zum Überschreiben."_s, content, 11, scheme.outline);
    m_slugNote->setObjectName(u"goalSlugNote"_s);
    m_slugNote->setWordWrap(true);
    form->addWidget(m_slugNote);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(u"Abbrechen"_s, content);
    m_cancel->setObjectName(u"goalCancel"_s);
    // Cancel drops what was typed only once the user said so.
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { halvo_pluggable_ui::closeAfterAsking(this, [this] { halvo_pluggable_ui::popPage(this); }); });
    buttons->addWidget(m_cancel);
    m_spinner = new halvo_pluggable_ui::ProgressRing(16, 2.0, content);
    m_spinner->hide();
    buttons->addWidget(m_spinner);
    m_create = halvo_pluggable_ui::makeFilledButton(u"goalCreate"_s, MaterialIcon("add"), u"Anlegen"_s, content);
    // The this-> is needed: the constructor's parameter `submit` hides the method of the same
    // name.
    connect(m_create, &QPushButton::clicked, this, [this] { halvo_log::runDetached(this->submit()); });
    buttons->addWidget(m_create);
    form->addSpacing(12);
    form->addLayout(buttons);
    form->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    // Uses the layout already installed on the page; the constructor creates none for it, so
    // setUpPage() has to run first.
    layout()->addWidget(scroll);

    // These two connections come before the validating ones below. Qt calls slots in the order
    // they were connected, so validate() sees a slug that already matches the new title.
    connect(m_title, &QLineEdit::textChanged, this, [this] { onTitleChanged(); });
    connect(m_slug, &QLineEdit::textChanged, this, [this] { onSlugChanged(); });
    // Once the checks have spoken, they follow what is typed: a message
    // goes as soon as its field holds what it asked for.
    for (QLineEdit *field : {m_title, m_slug}) {
        // Either visible message triggers a check of both fields, because a new title can change
        // the slug as well.
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_titleError->isHidden() || !m_slugError->isHidden())
                validate();
        });
    }
    // Waits for the event loop, by which time the caller can have put the page on screen. With
    // m_title as the timer's context, nothing runs if the field is gone.
    QTimer::singleShot(0, m_title, [title = QPointer(m_title)] {
        if (title)
            title->setFocus();
    });
}

// closed() is emitted before the base class handles the event, so listeners run while the page
// still exists.
void GoalAddScreen::closeEvent(QCloseEvent *event)
{
    emit closed();
    QWidget::closeEvent(event);
}

// Setting the slug here triggers onSlugChanged(). That handler compares the text with the slug of
// the same title, finds them equal and does not take the change for an override.
void GoalAddScreen::onTitleChanged()
{
    if (m_slugOverridden)
        return;
    const QString folded = autoSlugify(m_title->text());
    if (folded != m_slug->text())
        m_slug->setText(folded);
}

// Tells the user's typing from the automatic slug by comparing the two. Typing the automatic value
// back by hand does not lift an override; emptying the field does. The field then stays empty
// until the next title change fills it.
void GoalAddScreen::onSlugChanged()
{
    const QString text = m_slug->text();
    if (text.isEmpty())
        m_slugOverridden = false;
    else if (text != autoSlugify(m_title->text()))
        m_slugOverridden = true;
    m_slugNote->setText(m_slugOverridden ? u"Manuell überschrieben — Feld leeren für automatisch"_s
                                         : u"Automatisch abgeleitet. Antippen zum Überschreiben."_s);
}

// Checks both fields before showing anything, so both messages can appear at once. A field that
// passes gets an empty text, which replaces its earlier message.
bool GoalAddScreen::validate()
{
    std::optional<QString> titleError;
    // Counted after trimming: " ab " has two characters left and is refused, "abc" passes.
    if (m_title->text().trimmed().size() < 3)
        titleError = u"min. 3 Zeichen"_s;
    std::optional<QString> slugError;
    const QString slug = m_slug->text().trimmed();
    // Tested ahead of the pattern, so an empty slug gets its own message instead of the one about
    // permitted characters.
    if (slug.isEmpty())
        slugError = u"darf nicht leer sein"_s;
    else if (!isValidSlug(slug))
        slugError = u"nur a-z, 0-9, -; Start mit alphanum"_s;
    showFieldError(m_titleError, titleError.value_or(QString()));
    showFieldError(m_slugError, slugError.value_or(QString()));
    return !titleError && !slugError;
}

// Keeps the flag, both buttons and the spinner in step; m_saving is what submit() tests, so change
// it through here.
void GoalAddScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_create->setEnabled(!saving);
    m_spinner->setVisible(saving);
}

QCoro::Task<void> GoalAddScreen::submit()
{
    // The flag is tested as well as the button disabled, since submit() can also be called
    // directly.
    if (m_saving || !validate())
        co_return;
    setSaving(true);
    // The values are matched by position. The last four have the same type, so swapping two of
    // them, or reordering the struct's fields, would still compile and store text under the wrong
    // heading.
    GoalFormResult result{m_tenant,
                          m_slug->text().trimmed(),
                          m_title->text().trimmed(),
                          m_priority,
                          trimmedOrNone(m_target->text()),
                          trimmedOrNone(m_criteria->toPlainText()),
                          trimmedOrNone(m_why->toPlainText()),
                          trimmedOrNone(m_description->toPlainText())};
    // The page may be destroyed during the wait, so no member may be touched afterwards until this
    // pointer has been checked.
    QPointer self(this);
    // A copy in the coroutine's own frame keeps the callable and its captures alive during the
    // wait, even if the page and m_submit go.
    auto submitter = m_submit;
    // C++ does not allow co_await inside a catch block, so the error is kept here and shown
    // further down.
    std::optional<halvo_log::CaughtError> failure;
    bool created = false;
    try {
        created = co_await submitter(std::move(result));
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    // A caller that closed the page itself has taken the user elsewhere.
    if (!self || !halvo_pluggable_ui::isOnOpenPage(self))
        co_return;
    // Released before the error is shown, so the buttons work again and the user can retry with
    // the text still in place.
    setSaving(false);
    if (failure) {
        co_await halvo_log_views::logAndShowError(this, m_clipboard, u"Goal speichern fehlgeschlagen."_s, *failure,
                                                  u"goal_add.save"_s);
        co_return;
    }
    // A false result without an exception means nothing was created: the page stays open and shows
    // no message of its own.
    if (created)
        halvo_pluggable_ui::popPage(this);
}

} // namespace halvo_ai_kavra_app::artifacts
