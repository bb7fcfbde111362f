/*
 * Runs a page that fetches the form schema for one entity type, shows the form and stores what the
 * user entered as a new entity. The constructor builds the bar and starts reloadSchema(), and
 * showSchemaState() then draws whichever state the schema is in: loading, failed, missing or
 * ready. While the user types, the form hands its output to m_values, and the bar's button passes
 * that to submit(). There the title yields the slug, CreateOnce guards the write, and the page
 * either emits created() and closes or reports the error and offers the button again. m_submitting
 * and the schema together decide what updateAction() shows.
 */
#include "halvo_ai_kavra_app/studio/views/entity_create_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "platform/net/failure_words.h"
#include "halvo_base/json/json_reader.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

// The order matters: setUpStudioPage() comes before layout() is used, and m_busy, m_create and
// m_bodyColumn must exist before reloadSchema(), which goes through showSchemaState() and touches
// all three.
EntityCreateScreen::EntityCreateScreen(StudioServices services, StudioTenantRef tenant, QString entityType,
                                       QString typeLabel, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
    , m_entityType(std::move(entityType))
    , m_typeLabel(std::move(typeLabel))
{
    setObjectName(u"entityCreateScreen"_qs);
    auto *bar = setUpStudioPage(this, u"+ "_qs + m_typeLabel + u" · "_qs + m_tenant.tenantName);
    m_busy = new halvo_pluggable_ui::ProgressRing(16, 2.0, bar);
    m_busy->setObjectName(u"entityCreateBusy"_qs);
    m_busy->setColor(shellScheme().primary);
    m_busy->hide();
    bar->addAction(m_busy);
    m_create = new QPushButton(u"Anlegen"_qs, bar);
    m_create->setObjectName(u"entityCreateAction"_qs);
    m_create->setFlat(true);
    m_create->setCursor(Qt::PointingHandCursor);
    // submit() takes its values by value, so the running write keeps its own copy and later edits
    // in the form don't reach it.
    connect(m_create, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit(m_values)); });
    bar->addAction(m_create);
    auto *host = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(host);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(host);
    reloadSchema();
}

void EntityCreateScreen::reloadSchema()
{
    // The loader carries copies of the fetch function, the machine and the slug and reads no
    // member of the page.
    m_schema.start(
        this,
        [fetch = m_services.fetchFormSchema, machine = m_services.machine,
         slug = entityFormSlug(m_entityType)]() -> QCoro::Task<std::optional<Json>> {
            // Without a fetch function the answer is "no schema" rather than an error, so the page
            // shows the missing-form message and not the one with a retry.
            if (!fetch)
                co_return std::nullopt;
            co_return co_await fetch(machine, slug);
        },
        [this] {
            showSchemaState();
            emit schemaSettled();
        });
    // Draws the running state straight away; the callback above draws again once the load has
    // settled.
    showSchemaState();
}

void EntityCreateScreen::updateAction()
{
    // Two levels of optional: the outer one says that a load delivered an answer, the inner one
    // that this answer holds a schema. Creating needs both.
    const bool hasSchema = m_schema.value() && m_schema.value()->has_value();
    m_create->setEnabled(!m_submitting && hasSchema);
    m_create->setVisible(!m_submitting);
    m_busy->setVisible(m_submitting);
}

// Rebuilds the body from the state of m_schema. reloadSchema() has to have started a load first,
// because the last part reads the value without testing that there is one.
void EntityCreateScreen::showSchemaState()
{
    updateAction();
    clearStudioLayout(m_bodyColumn);
    // The form sits inside the body that was just cleared, so the pointer is reset here; form()
    // then gives null in every state but the ready one.
    m_form = nullptr;
    const QString slug = entityFormSlug(m_entityType);
    if (m_schema.isRunning()) {
        m_bodyColumn->addStretch(1);
        m_bodyColumn->addWidget(studioSpinner(this));
        m_bodyColumn->addStretch(1);
        return;
    }
    if (const auto *error = m_schema.failure()) {
        m_bodyColumn->addWidget(studioInlineError(
            u"Das Formular für „%1“ konnte nicht geladen werden."_qs.arg(m_typeLabel), *error,
            u"entity_create.schema_fetch"_qs,
            Json{{"entity_type", halvo_base::toStdString(m_entityType)}, {"form_slug", halvo_base::toStdString(slug)}},
            [this] { reloadSchema(); }, m_services.clipboard, this));
        return;
    }
    // Neither running nor failed, so the load has delivered and the outer level can be read; the
    // inner one may still be empty.
    const std::optional<Json> &schema = *m_schema.value();
    if (!schema) {
        // The form's name goes to the log and the details, not to the words.
        m_bodyColumn->addWidget(studioInlineError(
            u"Für „%1“ ist kein Formular hinterlegt."_qs.arg(m_typeLabel),
            halvo_log::CaughtError{u"StateError"_qs, u"no form schema registered for "_qs + slug,
                                   platform::Words(u"Ohne Formular lässt sich hier nichts anlegen; bitte die "
                                                   u"Verwaltung der Formulare fragen."_qs,
                                                   u"Without a form nothing can be created here; ask whoever "
                                                   u"keeps the forms."_qs)},
            u"entity_create.schema_missing"_qs, Json{{"form_slug", halvo_base::toStdString(slug)}}, {},
            m_services.clipboard, this));
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    // The Studio's pages are German, and so are the form's messages.
    halvo_smart_forms::SmartFormConfig config = halvo_smart_forms::SmartFormConfig::standard();
    config.messageLanguage = u"de"_qs;
    m_form = new halvo_smart_forms::SmartForm(*schema, Json::object(), std::move(config), m_services.fileDialogs,
                                              content);
    m_form->setObjectName(u"entityCreateForm"_qs);
    // The button in the page bar submits, so the form shows none of its own.
    m_form->setShowSubmitButton(false);
    // Each change replaces m_values as a whole. Until the first change it is the empty object it
    // was initialised with, and submit() would stop at the missing title.
    m_form->setOnChanged([this](const Json &output) { m_values = output; });
    column->addWidget(m_form);
    column->addStretch(1);
    // In the readable measure on a wide window, as the detail page is.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    m_bodyColumn->addWidget(scroll);
    findChild<halvo_pluggable_ui::PageBar *>()->putActionsAfterContent();
}

HALVO_SUBMISSION_WAY("studio entity");
// Ends in one of four ways: ignored because a write is running, stopped for want of a title,
// closed after success, or back to the editable form after an error. Only the last two emit
// submitSettled().
QCoro::Task<void> EntityCreateScreen::submit(Json values)
{
    if (m_submitting)
        co_return;
    // Taken before the first suspension: the page can be destroyed while the write or the error
    // dialog is pending, and `this` may be used afterwards only if this pointer still holds.
    QPointer self(this);
    QString title;
    // A title that is absent or not a string leaves the text empty, and so does one of blanks
    // only, thanks to the trimming.
    if (const auto it = values.find("title"); it != values.end() && it->is_string())
        title = halvo_base::toQString(it->get<std::string>()).trimmed();
    if (title.isEmpty()) {
        // What the user left out, said as such: no failure with a code.
        halvo_pluggable_ui::MessageBar::show(
            this, u"Bitte einen Titel eingeben: ohne Titel lässt sich „%1“ nicht anlegen."_qs.arg(m_typeLabel),
            std::chrono::seconds(6));
        co_return;
    }
    const QString slug = slugifyTitle(title);
    // Set only after the title check, so the early return above has nothing to undo.
    m_submitting = true;
    updateAction();
    const Json body = entityWriteBody(values);
    // Local copies for the part that runs across suspensions; the lambdas below capture these and
    // not the page.
    auto client = m_services.client;
    const QString type = m_entityType;
    const QString tenant = m_tenant.tenant;
    std::optional<Json> answer;
    std::optional<halvo_log::CaughtError> failure;
    // After a create that may have stored it, the entity of this key with
    // this title is the one this form stored.
    const QString key = type + u'/' + tenant + u'/' + slug;
    halvo_pluggable_ui::CreateOnce creates(this, u"studio/"_qs + type + u'/' + tenant);
    bool foundStored = false;
    try {
        // The first lambda looks for an entity already stored, the second creates it. Both put the
        // entity into `answer`, so the code below needs `foundStored` only to choose the message.
        foundStored = co_await creates.run(
                          QString::fromStdString(body.dump()),
                          [client, key, title, &answer](QDateTime) -> QCoro::Task<bool> {
                              Json entity;
                              try {
                                  entity = co_await client->getEntity(key);
                              } catch (const kavra_admin::KavraApiException &error) {
                                  // Only the fleet's own "not there" means it
                                  // was not stored; a 404 page is a failure.
                                  if (error.saysNotThere())
                                      co_return false;
                                  throw;
                              }
                              const Json data = halvo_base::readObject(entity, "data");
                              // Both sides are trimmed: a stored " Plan " matches the entered
                              // "Plan". Another title under the same key means the entity is not
                              // this form's, so it counts as not stored.
                              if (halvo_base::readString(data, "title").trimmed() != title)
                                  co_return false;
                              answer = entity;
                              co_return true;
                          },
                          [client, type, tenant, slug, body, &answer]() -> QCoro::Task<void> {
                              try {
                                  answer = co_await client->createEntity(type, tenant, slug, body);
                              } catch (const kavra_admin::KavraApiException &error) {
                                  // Only a conflict gets words of its own, since the user can
                                  // solve it with another title; every other status is passed on
                                  // unchanged.
                                  if (error.statusCode() != 409)
                                      throw;
                                  throw platform::WordedError(
                                      error.what(), platform::Words(u"Einen Eintrag mit diesem Titel gibt es hier "
                                                                    u"schon; bitte einen anderen Titel wählen."_qs,
                                                                    u"An entry of this title exists here already; "
                                                                    u"choose another title."_qs));
                              }
                          })
                      == halvo_pluggable_ui::CreateOnce::Result::foundStored;
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a catch handler, and the error
        // dialog below is awaited.
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (answer) {
        halvo_pluggable_ui::MessageBar::show(this, foundStored ? m_typeLabel + u" war schon angelegt; es wurde nicht "
                                                                               u"noch einmal gespeichert."_qs
                                                               : u"+ "_qs + m_typeLabel + u": "_qs + slug);
        // Cleared before the signals, so a receiver that asks isSubmitting() gets false. The page
        // closes last, after both signals have gone out.
        m_submitting = false;
        emit created(*answer);
        emit submitSettled();
        closeStudioPage(this);
        co_return;
    }
    const Json extra{{"entity_type", halvo_base::toStdString(type)},
                     {"tenant", halvo_base::toStdString(tenant)},
                     {"slug", halvo_base::toStdString(slug)}};
    // m_submitting stays true while the dialog is open, so the button remains hidden and a second
    // submit() returns at once.
    auto dialog = halvo_log_views::logAndShowError(this, m_services.clipboard,
                                                   m_typeLabel + u" konnte nicht angelegt werden."_qs, *failure,
                                                   u"entity_create.submit"_qs, std::nullopt, extra);
    co_await std::move(dialog);
    // The page may have gone while the dialog was open, so it is tested a second time.
    if (!self)
        co_return;
    m_submitting = false;
    updateAction();
    emit submitSettled();
}

} // namespace halvo_ai_kavra_app::studio
