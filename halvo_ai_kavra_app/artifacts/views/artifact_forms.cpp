/*
 * Builds the two pages on which a user adds a sub-artifact or a requirement, and sends the entries
 * through the API client. Both share the scrolling column, the context strip and the button row,
 * whose submitting state locks the buttons while a request runs. A submit checks the fields,
 * copies what it sends into locals, runs the create through CreateOnce and then looks whether the
 * page still exists. Success shows a message, calls the creation callback and pops the page;
 * failure unlocks the buttons and keeps the entries. In the sub-artifact form the slug follows the
 * title until the user types another one.
 */
#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_ai_kavra_app/artifacts/views/artifact_creates.h"

#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

// Cancel, spinner and submit in one row. The members are public because the screens connect the
// two buttons themselves and read the submitting flag; the row itself starts no request.
class ArtifactFormButtons final : public QWidget
{
public:
    ArtifactFormButtons(const QString &submitName, const QString &submitLabel, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 0);
        row->addStretch(1);
        cancel = new QPushButton(u"Abbrechen"_s, this);
        cancel->setObjectName(u"formCancel"_s);
        row->addWidget(cancel);
        spinner = new halvo_pluggable_ui::ProgressRing(16, 2.0, this);
        spinner->hide();
        row->addWidget(spinner);
        submit = halvo_pluggable_ui::makeFilledButton(submitName, MaterialIcon("add"), submitLabel, this);
        row->addWidget(submit);
    }

    // Flag, buttons and spinner change together here, so they cannot disagree. Cancel is locked
    // too, which keeps the user from leaving through it while a create is under way.
    void setSubmitting(bool on)
    {
        submitting = on;
        cancel->setEnabled(!on);
        submit->setEnabled(!on);
        spinner->setVisible(on);
    }

    // Back to editing with the entered values, and the error dialog.
    QCoro::Task<void> failed(QWidget *form, std::shared_ptr<platform::Clipboard> clipboard, const QString &message,
                             const halvo_log::CaughtError &failure, const QString &tag)
    {
        // This is an ordinary function that returns a task, not a coroutine, so the buttons are
        // unlocked at the call itself, before the caller awaits the dialog.
        setSubmitting(false);
        return halvo_log_views::logAndShowError(form, std::move(clipboard), message, failure, tag);
    }

    // Read by the submit() of both screens as the guard against a second run; change it only
    // through setSubmitting().
    bool submitting = false;

    QPushButton *cancel = nullptr;
    QPushButton *submit = nullptr;
    QWidget *spinner = nullptr;
};

namespace {

// The scrolling column of a form page, below its bar.
QVBoxLayout *formColumn(QWidget *page)
{
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(6);
    // The content has no parent until the scroll area takes over the wrapped widget. The column
    // was built on the content, so callers get the content back through column->parentWidget().
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    // The page must already have a layout, which is why both constructors call setUpPage() before
    // formColumn().
    page->layout()->addWidget(scroll);
    return column;
}

// The tinted line that tells where the new record will go. A trailing key is added in a monospaced
// font only if it is not empty; the requirement form passes none.
QWidget *contextStrip(MaterialIcon icon, const QString &text, const QString &trailing, QWidget *parent)
{
    const auto &scheme = planningScheme();
    auto *strip = new QFrame(parent);
    strip->setObjectName(u"formContextStrip"_s);
    // The selector names the strip itself, so the background and the rounded corners do not spread
    // to the labels inside it.
    strip->setStyleSheet(u"#formContextStrip { background: %1; border-radius: 8px; }"_s.arg(
        scheme.surfaceContainerLow.name()));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(planningIcon(icon, scheme.primary, 18, strip));
    auto *label = planningText(text, strip, 13, scheme.onSurface);
    label->setObjectName(u"formContextText"_s);
    // The ignored width hint keeps a long title from widening the whole form; the stretch of 1
    // then gives the label whatever space the icon and the key leave.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    if (!trailing.isEmpty()) {
        auto *key = planningText(trailing, strip, 0, scheme.outline);
        key->setFont(planningMonoFont(11));
        row->addWidget(key);
    }
    return strip;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = planningText(text, parent, 12, planningScheme().onSurfaceVariant, true);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

// Returns an empty string if the answer is acceptable, otherwise what is wrong with it. A missing
// or null id passes, and so does an answer that is no object; only an id of another type fails. So
// {} and {"id": "r1"} pass, while {"id": 7} gives the message.
QString failureOfAnswer(const Json &answer)
{
    if (!answer.is_object() || !answer.contains("id") || answer["id"].is_null())
        return {};
    return answer["id"].is_string() ? QString() : u"the answer's \"id\" is not text"_s;
}

} // namespace

SubArtifactAddScreen::SubArtifactAddScreen(ArtifactScreenServices services, QString tenant, QString parentSlug,
                                           QString parentTitle, std::function<void(QString)> onCreated,
                                           QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
    , m_parentSlug(std::move(parentSlug))
    , m_onCreated(std::move(onCreated))
{
    setObjectName(u"subArtifactAddScreen"_s);
    halvo_pluggable_ui::setUpPage(this, u"+ Sub-Artifact"_s);
    QVBoxLayout *column = formColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(contextStrip(MaterialIcon("account_tree"), u"unter "_s + parentTitle,
                                   m_tenant + u'/' + m_parentSlug, content));

    column->addWidget(fieldLabel(u"Title *"_s, content));
    m_title = new QLineEdit(content);
    m_title->setObjectName(u"subArtifactTitle"_s);
    m_title->setPlaceholderText(u"z.B. \"Online Academy\""_s);
    column->addWidget(m_title);
    m_titleError = planningFieldError(u"subArtifactTitleError"_s, content);
    column->addWidget(m_titleError);

    column->addWidget(fieldLabel(u"Description"_s, content));
    m_description = planningTextArea(u"subArtifactDescription"_s, u"Kurze Erklärung (≤ 280 Zeichen)"_s, 3, content);
    column->addWidget(m_description);
    auto *counter = planningText(u"0/280"_s, content, 11, planningScheme().outline);
    counter->setObjectName(u"subArtifactDescriptionCounter"_s);
    column->addWidget(counter, 0, Qt::AlignRight);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this, counter] {
        QString text = m_description->toPlainText();
        // The limit counts UTF-16 units, as QString does. Pasting 300 of them leaves the first 280
        // and the counter at 280/280.
        if (text.size() > 280) {
            text.truncate(280);
            // Without the blocker, setPlainText() would emit textChanged and enter this handler
            // again. It also puts the cursor at the start, hence the move to the end so that
            // typing can go on.
            const QSignalBlocker block(m_description);
            m_description->setPlainText(text);
            m_description->moveCursor(QTextCursor::End);
        }
        counter->setText(u"%1/280"_s.arg(text.size()));
    });

    column->addWidget(fieldLabel(u"Slug (auto)"_s, content));
    m_slug = new QLineEdit(content);
    m_slug->setObjectName(u"subArtifactSlug"_s);
    m_slug->setPlaceholderText(u"wird aus Title abgeleitet"_s);
    column->addWidget(m_slug);
    m_slugError = planningFieldError(u"subArtifactSlugError"_s, content);
    column->addWidget(m_slugError);
    m_slugHelp = planningText(QString(), content, 12, planningScheme().onSurfaceVariant);
    m_slugHelp->setObjectName(u"subArtifactSlugHelp"_s);
    m_slugHelp->setWordWrap(true);
    column->addWidget(m_slugHelp);

    m_buttons = new ArtifactFormButtons(u"subArtifactSubmit"_s, u"Anlegen"_s, content);
    column->addWidget(m_buttons);
    column->addStretch(1);

    // Connected before the re-check below, and Qt calls slots in the order of connection: the slug
    // is already derived from the new title when validate() looks at both fields.
    connect(m_title, &QLineEdit::textChanged, this, [this] { onTitleChanged(); });
    connect(m_title, &QLineEdit::returnPressed, m_description, qOverload<>(&QWidget::setFocus));
    connect(m_slug, &QLineEdit::textChanged, this, [this] { onSlugChanged(); });
    // Once the checks have spoken, they follow what is typed: a message
    // goes as soon as its field holds what it asked for.
    for (QLineEdit *field : {m_title, m_slug}) {
        // Nothing is checked while both messages are hidden, so a fresh form does not complain
        // during the first typing. Once either one shows, an edit in one field checks both.
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_titleError->isHidden() || !m_slugError->isHidden())
                validate();
        });
    }
    // Cancel drops what was typed only once the user said so.
    connect(m_buttons->cancel, &QPushButton::clicked, this,
            [this] { halvo_pluggable_ui::closeAfterAsking(this, [this] { halvo_pluggable_ui::popPage(this); }); });
    connect(m_buttons->submit, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    // The slug is still empty and no signal has been sent, so this call puts the first help text
    // in place.
    onSlugChanged();
    // Runs once control is back in the event loop, after the constructor has finished. The field
    // is the timer's context, so nothing happens if it is gone by then.
    QTimer::singleShot(0, m_title, qOverload<>(&QWidget::setFocus));
}

bool SubArtifactAddScreen::submitting() const
{
    return m_buttons->submitting;
}

// Rewrites the slug on each title change until it is overridden. Setting the text triggers
// onSlugChanged(), which finds it equal to the derived value and leaves the flag alone.
void SubArtifactAddScreen::onTitleChanged()
{
    if (m_slugOverridden)
        return;
    const QString derived = autoSlugify(m_title->text());
    if (derived != m_slug->text())
        m_slug->setText(derived);
}

// Tells typed slugs from derived ones by comparing with autoSlugify() of the title. Emptying the
// field clears the override, but the slug is filled again only at the next title change. Typing
// the derived value by hand after an override keeps the override, since neither branch applies.
void SubArtifactAddScreen::onSlugChanged()
{
    const QString text = m_slug->text();
    if (text.isEmpty())
        m_slugOverridden = false;
    else if (text != autoSlugify(m_title->text()))
        m_slugOverridden = true;
    m_slugHelp->setText(m_slugOverridden ? u"Manuell überschrieben — Feld leeren, um wieder automatisch abzuleiten"_s
                                         : u"Automatisch abgeleitet. Antippen, um zu überschreiben."_s);
}

// Sets or clears both messages on every call, so the user sees all problems at once. Lengths are
// taken after trimming: "A " counts as one character and is refused.
bool SubArtifactAddScreen::validate()
{
    const QString title = m_title->text().trimmed();
    showFieldError(m_titleError, title.size() < 2 ? u"mindestens 2 Zeichen"_s : QString());
    const QString slug = m_slug->text().trimmed();
    QString slugError;
    if (slug.isEmpty())
        slugError = u"darf nicht leer sein"_s;
    else if (!isValidSlug(slug))
        slugError = u"nur a-z, 0-9, -; Start mit alphanum"_s;
    showFieldError(m_slugError, slugError);
    return m_titleError->isHidden() && slugError.isEmpty();
}

HALVO_SUBMISSION_WAY("sub-artifact");
// Sends the form once. Returns without effect if a run is under way or a field is invalid; from
// then on it works with trimmed copies of the fields.
QCoro::Task<void> SubArtifactAddScreen::submit()
{
    if (m_buttons->submitting || !validate())
        co_return;
    // The page may be destroyed while the request is awaited. The pointer turns null then, and the
    // values used by the lambdas are copies that do not depend on the page.
    QPointer self(this);
    const QString title = m_title->text().trimmed();
    const QString description = m_description->toPlainText().trimmed();
    const QString slug = m_slug->text().trimmed();
    m_buttons->setSubmitting(true);
    auto client = m_services.client;
    const std::optional<QString> sentDescription =
        description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    // Kept for later because C++ does not allow co_await inside a catch block, and showing the
    // error has to be awaited.
    std::optional<halvo_log::CaughtError> failure;
    const QString tenant = m_tenant;
    const QString parent = m_parentSlug;
    halvo_pluggable_ui::CreateOnce creates(this, u"artifacts/"_s + tenant);
    try {
        co_await createArtifactRecordOnce(
            creates, QStringList{parent, slug, title, description}.join(u'\n'),
            [client, slug, title, parent](QDateTime) { return subArtifactStored(client, slug, title, parent); },
            [client, tenant, parent, slug, title, sentDescription]() -> QCoro::Task<void> {
                co_await client->createSubArtifact(tenant, parent, slug, title, sentDescription);
            });
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // Must come before any use of a member, the button row included.
    if (!self)
        co_return;
    if (failure) {
        co_await m_buttons->failed(this, m_services.clipboard, u"Sub-Artifact anlegen fehlgeschlagen."_s, *failure, u"sub_artifact_add.save"_s);
        co_return;
    }
    halvo_pluggable_ui::MessageBar::show(this, u"+ sub: "_s + slug);
    // The callback gets the slug that was sent, and runs before the page is popped, which comes
    // last because nothing of the form is used after it.
    if (m_onCreated)
        m_onCreated(slug);
    halvo_pluggable_ui::popPage(this);
}

RequirementAddScreen::RequirementAddScreen(ArtifactScreenServices services, QString artifactSlug,
                                           QString artifactTitle, std::function<void(QString, QString)> onCreated,
                                           QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_artifactSlug(std::move(artifactSlug))
    , m_onCreated(std::move(onCreated))
{
    setObjectName(u"requirementAddScreen"_s);
    halvo_pluggable_ui::setUpPage(this, u"+ Requirement"_s);
    QVBoxLayout *column = formColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(contextStrip(MaterialIcon("checklist"), u"zu "_s + artifactTitle, QString(), content));

    column->addWidget(fieldLabel(u"Aussage *"_s, content));
    m_statement = planningTextArea(u"requirementStatement"_s,
                            u"Was muss erfüllt sein? z.B. \"Die App muss Voice-Input via Mic-Button bieten\""_s, 4,
                            content);
    column->addWidget(m_statement);
    m_statementError = planningFieldError(u"requirementStatementError"_s, content);
    column->addWidget(m_statementError);
    // The check's message goes as soon as the statement is long enough.
    connect(m_statement, &QPlainTextEdit::textChanged, m_statementError, [this] {
        // Only takes the message away; a statement that is too short is reported by submit()
        // alone. With four characters the message stays, with the fifth it goes.
        if (!m_statementError->isHidden() && m_statement->toPlainText().trimmed().size() >= 5)
            showFieldError(m_statementError, QString());
    });

    column->addWidget(fieldLabel(u"Priority *"_s, content));
    m_priority = new halvo_pluggable_ui::FittingComboBox(content);
    m_priority->setObjectName(u"requirementPriority"_s);
    // The text is for the user; the second argument is the value that submit() reads through
    // currentData() and sends.
    m_priority->addItem(u"P1 — must (sofort)"_s, u"P1"_s);
    m_priority->addItem(u"P2 — soon (kurz/mittel)"_s, u"P2"_s);
    m_priority->addItem(u"P3 — later"_s, u"P3"_s);
    m_priority->addItem(u"P4 — captured"_s, u"P4"_s);
    // Index 1 is the second entry, so P2 is preselected.
    m_priority->setCurrentIndex(1);
    column->addWidget(m_priority);

    column->addWidget(fieldLabel(u"Rationale (optional)"_s, content));
    m_rationale = planningTextArea(u"requirementRationale"_s, u"Warum brauchen wir das? Kontext oder Trigger-Incident"_s, 3,
                            content);
    column->addWidget(m_rationale);

    m_buttons = new ArtifactFormButtons(u"requirementSubmit"_s, u"Hinzufügen"_s, content);
    column->addWidget(m_buttons);
    column->addStretch(1);
    // Cancel drops what was typed only once the user said so.
    connect(m_buttons->cancel, &QPushButton::clicked, this,
            [this] { halvo_pluggable_ui::closeAfterAsking(this, [this] { halvo_pluggable_ui::popPage(this); }); });
    connect(m_buttons->submit, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    QTimer::singleShot(0, m_statement, qOverload<>(&QWidget::setFocus));
}

bool RequirementAddScreen::submitting() const
{
    return m_buttons->submitting;
}

HALVO_SUBMISSION_WAY("+ Requirement");
// Follows the same course as the sub-artifact's submit, with two differences: the lookup compares
// with an earlier reading, and the answer is checked because its id is shown and passed on.
QCoro::Task<void> RequirementAddScreen::submit()
{
    if (m_buttons->submitting)
        co_return;
    const QString statement = m_statement->toPlainText().trimmed();
    showFieldError(m_statementError, statement.size() < 5 ? u"min. 5 Zeichen"_s : QString());
    if (statement.size() < 5)
        co_return;
    QPointer self(this);
    const QString rationale = m_rationale->toPlainText().trimmed();
    const QString priority = m_priority->currentData().toString();
    m_buttons->setSubmitting(true);
    auto client = m_services.client;
    const std::optional<QString> sentRationale = rationale.isEmpty() ? std::nullopt : std::optional<QString>(rationale);
    std::optional<halvo_log::CaughtError> failure;
    // Filled only by the create step. If the record is found stored instead, it stays null, which
    // failureOfAnswer() accepts and which later gives "?" as the id.
    Json answer;
    bool foundStored = false;
    const QString artifact = m_artifactSlug;
    halvo_pluggable_ui::CreateOnce creates(this, u"requirements/"_s + artifact);
    // A requirement is looked up by statement and priority, which an older one may share. This
    // reading provides the earlier state against which anyNew() judges a later match.
    creates.readingBefore([client, artifact, statement, priority] {
        return requirementsMatching(client, artifact, statement, priority);
    });
    try {
        // Found stored after an unknown outcome: its id is not known here.
        foundStored = co_await createArtifactRecordOnce(
            creates, QStringList{statement, priority, rationale}.join(u'\n'),
            [client, artifact, statement, priority](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                co_return earlier.anyNew(co_await requirementsMatching(client, artifact, statement, priority));
            },
            [client, artifact, statement, priority, sentRationale, &answer]() -> QCoro::Task<void> {
                answer = co_await client->addArtifactRequirement(artifact, statement, priority, sentRationale);
            }) == halvo_pluggable_ui::CreateOnce::Result::foundStored;
        // An answer with an unusable id takes the same path as an exception: dialog, unlocked
        // buttons, page still open.
        if (const QString wrong = failureOfAnswer(answer); !wrong.isEmpty())
            failure = halvo_log::CaughtError{u"TypeError"_s, wrong};
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (failure) {
        co_await m_buttons->failed(this, m_services.clipboard, u"Requirement anlegen fehlgeschlagen."_s, *failure, u"requirement_add.save"_s);
        co_return;
    }
    // With the id "r1" and P2 the message reads "+ r1 (P2)"; without an id in the answer it reads
    // "+ ? (P2)". The callback receives the same "?", so it must not take the value for a real id.
    const QString id = answer.is_object() && answer.contains("id") && answer["id"].is_string()
                           ? QString::fromStdString(answer["id"].get<std::string>())
                           : u"?"_s;
    halvo_pluggable_ui::MessageBar::show(this, foundStored ? u"Das Requirement war schon angelegt; es wurde nicht "
                                                             u"noch einmal gespeichert."_s
                                                           : u"+ %1 (%2)"_s.arg(id, priority));
    if (m_onCreated)
        m_onCreated(id, priority);
    halvo_pluggable_ui::popPage(this);
}

} // namespace halvo_ai_kavra_app::artifacts
