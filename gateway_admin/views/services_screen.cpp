/*
 * Lists the gateway's services as tiles that open, and lets them be added, edited, deleted, and
 * created or updated from JSON on the clipboard. Writes go through ServicesContract and then
 * invalidate servicesProvider; the screen watches that provider and rebuilds its tiles from the
 * state that comes back, so no tile is edited in place. The edit form gets masked header values,
 * and serviceEditValues puts the stored ones back before saving. Several actions are coroutines
 * that can outlast their dialog or screen, so they copy the providers before waiting and check a
 * QPointer before touching widgets.
 */
#include "gateway_admin/views/services_screen.h"
#include "halvo_base/json/json_reader.h"

#include "gateway_admin/models/gateway_formats.h"
#include "gateway_admin/models/gateway_schemas.h"
#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_base/text/count_text.h"
#include "halvo_log/models/caught_error.h"
#include "platform/net/failure_words.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::LoadStateView;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::RowList;

namespace {

// Reads a field as text whatever its type: a string comes as it is, the number 5 as "5", true as
// "true". A missing key, a null and an empty string all give an empty text, which is what the
// check for required fields relies on.
QString clipText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The clipboard's text as a JSON object, or the message why not.
std::optional<Json> clipboardObject(const platform::Clipboard *clipboard, QString &message)
{
    // A missing clipboard is handled like an empty one, and trimming makes text of nothing but
    // spaces or line breaks count as empty too.
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        message = u"Clipboard is empty"_qs;
        return std::nullopt;
    }
    std::optional<Json> json = halvo_base::parseJson(text.toUtf8());
    // Text such as [1] or 42 parses but is refused with the same message, since the callers look
    // up fields by name and need an object.
    if (!json || !json->is_object()) {
        message = u"Clipboard does not contain valid JSON"_qs;
        return std::nullopt;
    }
    return json;
}

// Headers come as an object or, as the service form writes them, as JSON
// text holding one.
bool hasMaskedHeader(const Json &json)
{
    // One masked value is enough for true. The caller then drops the whole field, so plain values
    // beside the masked one are not sent either.
    const auto it = json.find("upstream_headers");
    if (it == json.end())
        return false;
    std::optional<Json> headers;
    if (it->is_object())
        headers = *it;
    else if (it->is_string())
        headers = halvo_base::parseJson(it->get<std::string>());
    // Text that does not parse, or that holds something other than an object, has no header to
    // look at and counts as not masked.
    if (!headers || !headers->is_object())
        return false;
    for (const auto &[name, value] : headers->items()) {
        if (value.is_string() && isMaskedHeaderValue(QString::fromStdString(value.get<std::string>())))
            return true;
    }
    return false;
}

// The one place where headers become text. serviceEditValues compares the form's text with a
// freshly made one, so the same headers have to give the same text each time.
QString headersText(const Json &headers)
{
    return QString::fromStdString(headers.dump());
}


// There is no default branch, so a compiler that checks enum switches can point out a mode added
// later. Rate-limited shares the last return with values outside the enum.
QString protectionLongText(ProtectionMode mode)
{
    switch (mode) {
    case ProtectionMode::token:
        return u"Token-based"_qs;
    case ProtectionMode::grant:
        return u"Grant-based (approval required)"_qs;
    case ProtectionMode::rateLimited:
        break;
    }
    return u"Rate-limited"_qs;
}

} // namespace

// The JSON the edit form starts from: the service's own, but with the headers as text and each
// value masked. The field in the form therefore holds the masks and not the stored values. A
// service without headers keeps what toJson wrote.
Json serviceFormStart(const Service &service)
{
    Json start = service.toJson();
    if (service.upstreamHeaders && !service.upstreamHeaders->isEmpty()) {
        Json masked = Json::object();
        for (auto it = service.upstreamHeaders->cbegin(); it != service.upstreamHeaders->cend(); ++it)
            masked[it.key().toStdString()] = maskHeaderValue(it.value()).toStdString();
        start["upstream_headers"] = headersText(masked).toStdString();
    }
    return start;
}

// The counterpart of serviceFormStart: turns what the form returns into what the update sends. An
// untouched header text is left out of the update, and in an edited one the masks that still match
// are replaced by the stored values.
Json serviceEditValues(const Service &service, Json values)
{
    // Without stored headers there is no mask to undo, and without the field there is nothing to
    // look at.
    if (!service.upstreamHeaders || service.upstreamHeaders->isEmpty() || !values.contains("upstream_headers"))
        return values;
    const Json start = serviceFormStart(service);
    // The text is just what the form was given, so the user did not change the headers. Erasing
    // the field keeps the masks from being sent as if they were values.
    if (values["upstream_headers"] == start["upstream_headers"]) {
        values.erase("upstream_headers");
        return values;
    }
    if (!values["upstream_headers"].is_string())
        return values;
    std::optional<Json> headers = halvo_base::parseJson(QByteArray::fromStdString(values["upstream_headers"].get<std::string>()));
    if (!headers || !headers->is_object())
        return values;
    // A value is put back when its name is stored and its text equals the mask of that stored
    // value. With A and B stored, a text that keeps A's mask and gives B the value "new" is sent
    // with A's stored value and "new" for B; a header the user removed stays removed. The name has
    // to match exactly.
    for (auto &[name, value] : headers->items()) {
        const QString key = QString::fromStdString(name);
        const auto stored = service.upstreamHeaders->constFind(key);
        if (stored != service.upstreamHeaders->cend() && value.is_string()
            && QString::fromStdString(value.get<std::string>()) == maskHeaderValue(*stored))
            value = stored->toStdString();
    }
    // Back to text, the shape in which the form handed the field over.
    values["upstream_headers"] = headersText(*headers).toStdString();
    return values;
}

namespace {

// Creates the service once: after a create that may have stored it, the
// same values saved again look for its id in the list first.
QCoro::Task<void> createService(halvo_pluggable_ui::CreateOnce creates, std::shared_ptr<ServicesContract> contract,
                                Json values)
{
    // Taken out before the lambdas are made, so the lookup needs only the id. The parameters and
    // captures are copies, because the work goes on after the caller has returned to the event
    // loop.
    const QString id = halvo_base::readString(values, "id");
    // The dumped values are the key that tells whether a save repeats an earlier one. The lookup
    // answers true if the id is in the list, which means that the earlier create did store the
    // service.
    co_await creates.run(
        QString::fromStdString(values.dump()),
        [contract, id](QDateTime) -> QCoro::Task<bool> {
            for (const Service &service : co_await contract->getAll()) {
                if (service.id == id)
                    co_return true;
            }
            co_return false;
        },
        [contract, values]() -> QCoro::Task<void> { co_await contract->create(values); });
}

} // namespace

// One dialog for both uses: with a service it edits, without one it adds. m_service picks the
// title, schema, start values, button label and failure text here, and the call to make in submit.
ServiceFormDialog::ServiceFormDialog(std::shared_ptr<GatewayProviders> providers, std::optional<Service> service,
                                     QWidget *parent)
    : QDialog(parent)
    , m_providers(std::move(providers))
    , m_service(std::move(service))
{
    setObjectName(u"serviceFormDialog"_qs);
    const QString heading = m_service ? u"Edit Service"_qs : u"Add Service"_qs;
    setWindowTitle(heading);
    setMaximumWidth(600);
    halvo_pluggable_ui::resizeOnScreen(this, {600, 700});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(gatewayHeading(heading, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An edit starts from the masked JSON, an add from an empty object.
    m_form = new halvo_smart_forms::SmartForm(m_service ? serviceEditSchema() : serviceSchema,
                                              m_service ? serviceFormStart(*m_service) : Json::object(),
                                              halvo_smart_forms::SmartFormConfig::standard(), nullptr, scroll);
    m_form->setSubmitLabel(m_service ? u"Update Service"_qs : u"Create Service"_qs);
    m_form->setShowSubmitButton(true);
    m_form->setSubmitAction([this](Json values) { return submit(std::move(values)); });
    m_form->addCancelButton(u"Cancel"_qs, [this] { reject(); });
    // Works with the submit guard of the form, so it has to come after the form is made.
    auto *save = new halvo_pluggable_ui::DialogSave(this, m_form->submitGuard());
    scroll->setWidget(m_form);
    column->addWidget(scroll, 1);
    addSaveFailureLine(save, column, m_service ? u"Could not update the service."_qs : u"Could not create the service."_qs,
                       u"gateway_admin.services"_qs);
    // As it shows, the dialog takes the height of the whole form where its
    // screen has the room; it scrolls only where it has not.
    halvo_pluggable_ui::fitScrolledHeightSoon(scroll);
}

HALVO_SUBMISSION_WAY("Add Service");
// Failures are not caught here: an exception leaves the coroutine before the invalidation and
// accept, so the dialog is not closed and its failure line can show the text.
QCoro::Task<void> ServiceFormDialog::submit(Json values)
{
    QPointer<ServiceFormDialog> self(this);
    std::shared_ptr<GatewayProviders> providers = m_providers;
    auto contract = getIt().get<ServicesContract>();
    if (m_service)
        co_await contract->update(m_service->id, serviceEditValues(*m_service, std::move(values)));
    else
        co_await createService(m_creates, contract, std::move(values));
    // Uses the local copy and comes before the check of self, so the list is refreshed even if the
    // dialog went away during the request.
    providers->servicesProvider.invalidate(Unit{});
    if (self)
        self->accept();
}

// Builds the page and both sets of buttons, then starts watching. The watch comes last because
// redraw uses m_count, m_list and m_state.
ServicesScreen::ServicesScreen(std::shared_ptr<GatewayProviders> providers,
                               std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"gatewayServicesScreen"_qs);
    QVBoxLayout *column = gatewayScreenColumn(this);
    QPointer<ServicesScreen> self(this);
    // Both paste buttons say that a create is on its way and take no second
    // press meanwhile.
    m_pasting = new halvo_pluggable_ui::SubmitGuard(this);
    // Wires a paste button; used for the one in the header and the one in the empty state. Both
    // join the same guard, so a create started from one also holds back the other. self needs no
    // check in the outer part, which runs inside the constructor; the click comes later and does
    // check it.
    const auto clipboardButton = [self](QPushButton *button) {
        self->m_pasting->addButton(button, u"Creating…"_qs);
        QObject::connect(button, &QPushButton::clicked, button, [self] {
            if (self)
                self->m_pasting->run([self] { return self->createFromClipboard(); });
        });
    };
    // Opens the form without a service, which makes it an add. The button is the connection's
    // context, so the connection ends with it.
    const auto addButton = [self](QPushButton *button) {
        QObject::connect(button, &QPushButton::clicked, button, [self] {
            if (self)
                self->showFormDialog(std::nullopt);
        });
    };

    // The header with its buttons sits inside the content given to m_state, next to the list. The
    // empty state therefore needs a pair of buttons of its own, added below.
    auto *content = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 0);
    m_count = gatewayText(QString(), content, 15);
    m_count->setObjectName(u"serviceCount"_qs);
    header->addWidget(m_count);
    header->addStretch(1);
    QPushButton *paste = halvo_pluggable_ui::makeOutlinedButton(u"createFromClipboard"_qs, MaterialIcon("content_paste"),
                                                                u"Create from Clipboard"_qs, content);
    clipboardButton(paste);
    header->addWidget(paste);
    QPushButton *add = halvo_pluggable_ui::makeFilledButton(u"addService"_qs, MaterialIcon("add"), u"Add Service"_qs,
                                                            content);
    addButton(add);
    header->addWidget(add);
    contentColumn->addLayout(header);
    m_list = gatewayCardList(u"serviceList"_qs, content);
    contentColumn->addWidget(m_list, 1);

    // The empty state offers both ways in, side by side.
    m_state = new LoadStateView(content, {u"No services configured yet"_qs, MaterialIcon("dns"), {}, {}}, this);
    m_state->setObjectName(u"servicesState"_qs);
    // Retrying only invalidates the provider; the new state arrives through the watch like any
    // other.
    connect(m_state, &LoadStateView::retryRequested, this,
            [this] { m_providers->servicesProvider.invalidate(Unit{}); });
    // Finds the label by its object name inside LoadStateView and adds the buttons to the layout
    // around it. If the name or the kind of layout changes there, the empty state goes without its
    // buttons and the rest of the screen still works.
    if (auto *emptyLabel = m_state->findChild<QLabel *>(u"emptyText"_qs); emptyLabel && emptyLabel->parentWidget()) {
        if (auto *emptyColumn = qobject_cast<QBoxLayout *>(emptyLabel->parentWidget()->layout())) {
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            QPushButton *emptyPaste = halvo_pluggable_ui::makeOutlinedButton(
                u"emptyCreateFromClipboard"_qs, MaterialIcon("content_paste"), u"Create from Clipboard"_qs, m_state);
            clipboardButton(emptyPaste);
            QPushButton *emptyAdd = halvo_pluggable_ui::makeFilledButton(u"emptyAddService"_qs, MaterialIcon("add"),
                                                                         u"Add Service"_qs, m_state);
            addButton(emptyAdd);
            buttons->addWidget(emptyPaste);
            buttons->addWidget(emptyAdd);
            buttons->addStretch(1);
            // Directly after the label, ahead of whatever the layout holds next.
            emptyColumn->insertLayout(emptyColumn->indexOf(emptyLabel) + 1, buttons);
        }
    }
    column->addWidget(m_state, 1);

    m_watch = m_providers->servicesProvider.watch(Unit{}, [self] {
        if (self)
            self->redraw();
    });
    // Draws the state the provider already has, without waiting for a change.
    redraw();
}

ServicesScreen::~ServicesScreen() = default;

void ServicesScreen::redraw()
{
    // Null means there is no list to draw from this state, and the tiles stay as they are.
    const QList<Service> *settled = settledValue(m_state, &m_watch->state());
    if (!settled)
        return;
    const QList<Service> &services = *settled;
    m_count->setText(halvo_base::countText(services.size(), u"service", u"services"));
    // The rows are all made anew, and makeTile starts with the details closed, so a tile that was
    // open is closed again after a refresh.
    m_list->clear();
    for (const Service &service : services)
        m_list->addRow(makeTile(service, m_list->rows()));
    if (services.isEmpty())
        m_state->showEmpty();
    else
        m_state->showContent();
}

// Builds one card: a header that is always visible and details that a click on it opens and
// closes. The service is copied into the button actions, so they work on the data this tile was
// drawn from.
QWidget *ServicesScreen::makeTile(const Service &service, QWidget *parent)
{
    const auto &scheme = bubbleScheme();
    QFrame *card = gatewayCard(parent);
    card->setProperty("serviceId", service.id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);

    auto *head = new halvo_pluggable_ui::ListTile(card);
    head->setObjectName(u"serviceHeader"_qs);
    head->setClickable(true);
    head->setLeading(gatewayIcon(MaterialIcon("dns"), service.isActive ? GatewayColors::blue() : GatewayColors::grey(),
                                 26, head));
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    head->setTitle(service.name, titleFont);
    QFont mono(u"monospace"_qs);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    head->setSubtitle(service.id, mono, scheme.onSurfaceVariant);
    head->addTrailing(new StatusBadge(StatusBadge::protection(service.protectionMode), head));
    head->addTrailing(service.isActive ? new StatusBadge(u"Active"_qs, GatewayColors::green(), head)
                                       : new StatusBadge(u"Inactive"_qs, GatewayColors::grey(), head));
    column->addWidget(head);

    auto *details = new QWidget(card);
    details->setObjectName(u"serviceDetails"_qs);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(40, 4, 0, 0);
    detailColumn->setSpacing(6);
    if (service.description) {
        QLabel *description = gatewayText(*service.description, details, 13);
        description->setWordWrap(true);
        detailColumn->addWidget(description);
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);
    int gridRow = 0;
    // Adds one row of label and value to the grid. gridRow moves on only when a row is added, so
    // optional fields that are absent leave no gap. All values share one object name; the "detail"
    // property tells them apart by label. It captures locals by reference and must not be kept
    // beyond this method.
    const auto detail = [&](const QString &label, const QString &value) {
        QLabel *name = gatewayText(label, details, 13);
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        name->setFixedWidth(120);
        QLabel *text = gatewayText(value, details, 13);
        text->setObjectName(u"detailValue"_qs);
        text->setProperty("detail", label);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(name, gridRow, 0, Qt::AlignTop);
        grid->addWidget(text, gridRow, 1);
        ++gridRow;
    };
    detail(u"Upstream"_qs, service.upstreamUrl);
    detail(u"Protection"_qs, protectionLongText(service.protectionMode));
    // These checks ask whether a value is set, not what it is, so a limit of 0 still gets its row.
    if (service.rateLimitRpm)
        detail(u"RPM"_qs, QString::number(*service.rateLimitRpm));
    if (service.rateLimitDaily)
        detail(u"Daily Limit"_qs, QString::number(*service.rateLimitDaily));
    // Shown in plain seconds: a TTL of one hour reads "3600s".
    if (service.grantTtlSeconds)
        detail(u"Grant TTL"_qs, QString::number(*service.grantTtlSeconds) + u's');
    detail(u"Auto-Approve"_qs, service.autoApprove ? u"Yes"_qs : u"No"_qs);
    // Any cost type other than "tokens" is shown as characters.
    if (service.costType)
        detail(u"Cost Tracking"_qs, *service.costType == u"tokens" ? u"Tokens (LLM)"_qs : u"Characters (TTS)"_qs);
    // Two decimals: 2.5 becomes "$2.50 / 1M", and a price of 0.004 is shown as "$0.00 / 1M".
    if (service.costInputPerMillion)
        detail(u"Input Cost"_qs, u"$"_qs + QString::number(*service.costInputPerMillion, 'f', 2) + u" / 1M"_qs);
    if (service.costOutputPerMillion)
        detail(u"Output Cost"_qs, u"$"_qs + QString::number(*service.costOutputPerMillion, 'f', 2) + u" / 1M"_qs);
    if (service.balanceCheckUrl)
        detail(u"Balance Check"_qs, *service.balanceCheckUrl);
    if (service.docsUrl)
        detail(u"Docs URL"_qs, *service.docsUrl);
    detailColumn->addLayout(grid);
    // Adds a heading with a shaded block of selectable text below the grid, for texts too long for
    // a row there. The monospace flag is set for the example request, where the columns matter.
    const auto shaded = [&](const QString &heading, const QString &text, bool monospace) {
        QLabel *title = gatewayText(heading, details, 13);
        QFont semi = title->font();
        semi.setWeight(QFont::DemiBold);
        title->setFont(semi);
        detailColumn->addWidget(title);
        QLabel *body = gatewayText(text, details, 12);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (monospace)
            body->setFont(mono);
        body->setStyleSheet(u"QLabel { background: %1; border-radius: 6px; padding: 8px; }"_qs.arg(
            halvo_pluggable_ui::cssColor(scheme.surfaceContainerHighest)));
        detailColumn->addWidget(body);
    };
    if (service.usageInstructions)
        shaded(u"Usage Instructions"_qs, *service.usageInstructions, false);
    if (service.exampleRequest)
        shaded(u"Example Request"_qs, *service.exampleRequest, true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPointer<ServicesScreen> self(this);
    // Makes one action button. An invalid colour, which the empty braces below give, skips the
    // style sheet, so the button keeps its normal text colour.
    const auto button = [&](const char *name, MaterialIcon icon, const QString &text, const QColor &color,
                            std::function<void()> action) {
        auto *push = new QPushButton(halvo_pluggable_ui::materialQIcon(icon, color, 18), text, details);
        push->setObjectName(QString::fromLatin1(name));
        if (color.isValid())
            push->setStyleSheet(u"QPushButton { color: %1; }"_qs.arg(halvo_pluggable_ui::cssColor(color)));
        connect(push, &QPushButton::clicked, this, std::move(action));
        buttons->addWidget(push);
    };
    // The red colour sets this one apart. The coroutine receives its own copy of the service,
    // since a refresh may delete the tile, and this lambda with it, while the question is still
    // open.
    button("deleteService", MaterialIcon("delete"), u"Delete"_qs, GatewayColors::red(), [self, service] {
        if (self)
            halvo_log::runDetached(self->confirmDelete(service));
    });
    button("copyJson", MaterialIcon("content_copy"), u"Copy JSON"_qs, {}, [self, service] {
        if (self)
            self->copyJson(service);
    });
    button("updateFromClipboard", MaterialIcon("content_paste"), u"Update from Clipboard"_qs, {}, [self, service] {
        if (self)
            halvo_log::runDetached(self->updateFromClipboard(service));
    });
    button("editService", MaterialIcon("edit"), u"Edit"_qs, {}, [self, service] {
        if (self)
            self->showFormDialog(service);
    });
    detailColumn->addLayout(buttons);
    details->hide();
    column->addWidget(details);
    // The click can only come from a visible tile, so isVisible here tells just whether the
    // details are open.
    connect(head, &halvo_pluggable_ui::ListTile::clicked, details, [details] { details->setVisible(!details->isVisible()); });
    return card;
}

void ServicesScreen::say(const QString &text, std::chrono::milliseconds duration)
{
    halvo_pluggable_ui::MessageBar::show(this, text, duration);
}

HALVO_DIALOG_WAY({"serviceFormDialog", "gw-services", "addService"});
HALVO_DIALOG_WAY({"serviceFormDialog", "gw-services", "serviceHeader / editService"});
// Without a service the dialog adds one, with a service it edits that one.
void ServicesScreen::showFormDialog(std::optional<Service> service)
{
    openGatewayDialog(m_dialog,
                      [&] { return new ServiceFormDialog(m_providers, std::move(service), this); });
}

void ServicesScreen::copyJson(const Service &service)
{
    if (m_clipboard)
        m_clipboard->setText(exportServiceJson(service));
    say(u"Copied "_qs + service.name + u" to clipboard"_qs);
}

HALVO_SUBMISSION_WAY("service from the clipboard");
// Creates a service from copied JSON: checks the fields, leaves out masked headers, creates
// through the same path as the form, and says how it went. It runs under the guard shared by both
// paste buttons.
QCoro::Task<void> ServicesScreen::createFromClipboard()
{
    QPointer<ServicesScreen> self(this);
    QString message;
    std::optional<Json> json = clipboardObject(m_clipboard.get(), message);
    if (!json) {
        say(message);
        co_return;
    }
    // Collects every missing field before speaking, so the user can mend them in one go.
    // {"id":"a","name":""} gives "Missing required fields: name, protection_mode, upstream_url".
    QStringList missing;
    for (const char *key : {"id", "name", "protection_mode", "upstream_url"}) {
        if (clipText(*json, key).isEmpty())
            missing << QString::fromLatin1(key);
    }
    if (!missing.isEmpty()) {
        say(u"Missing required fields: "_qs + missing.join(u", "_qs));
        co_return;
    }
    // Header values that "Copy JSON" masked are no credentials: never send them.
    const bool masked = hasMaskedHeader(*json);
    // json stays whole for the messages and the report; only the copy to be sent loses the
    // headers.
    Json body = *json;
    if (masked)
        body.erase("upstream_headers");
    const QString name = clipText(*json, "name");
    std::shared_ptr<GatewayProviders> providers = m_providers;
    // No dialog stands behind this action, so a failure is caught, reported and shown here instead
    // of being passed on.
    try {
        co_await createService(m_creates, getIt().get<ServicesContract>(), body);
    } catch (const std::exception &error) {
        // Reported whether or not the screen still exists; only the message bar needs it. The
        // report names four fields and leaves out the headers, which may hold real values when
        // they were not masked.
        if (auto *reporter = halvo_log::ErrorReporter::instance()) {
            reporter->report(halvo_log::CaughtError::fromException(error), std::nullopt, u"gw-services"_qs,
                             u"create-from-clipboard failed"_qs,
                             Json{{"service_id", clipText(*json, "id").toStdString()},
                                  {"service_name", name.toStdString()},
                                  {"protection_mode", clipText(*json, "protection_mode").toStdString()},
                                  {"upstream_url", clipText(*json, "upstream_url").toStdString()}});
        }
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(self, u"Failed to create service: "_qs + platform::wordsOf(error, platform::Language::english));
        co_return;
    }
    providers->servicesProvider.invalidate(Unit{});
    if (!self)
        co_return;
    // The longer message stays for six seconds, as it also tells the user that the headers still
    // have to be entered.
    if (masked)
        say(u"Service \"%1\" created. Headers ignored — use Edit to rotate secrets."_qs.arg(name),
            std::chrono::milliseconds(6000));
    else
        say(u"Service \"%1\" created"_qs.arg(name));
}

// Sends the clipboard's fields as a partial update of the service whose tile was used. The target
// is always that service, whatever id the JSON carries. The service comes by value, because the
// tile can be rebuilt during the waits.
QCoro::Task<void> ServicesScreen::updateFromClipboard(Service service)
{
    QPointer<ServicesScreen> self(this);
    QString message;
    std::optional<Json> json = clipboardObject(m_clipboard.get(), message);
    if (!json) {
        say(message);
        co_return;
    }
    // A missing or null id raises no question. Through clipText a numeric id compares as text, so
    // 5 matches the service id "5".
    if (json->contains("id") && !(*json)["id"].is_null()) {
        const QString jsonId = clipText(*json, "id");
        if (jsonId != service.id) {
            const bool go = co_await gatewayConfirm(
                this, u"Service ID mismatch"_qs,
                u"You're about to update \"%1\" (id: %2) with JSON whose id is \"%3\". Continue anyway?"_qs.arg(
                    service.name, service.id, jsonId),
                u"Update"_qs, false);
            // The screen may have closed while the question was open, and the lines below speak
            // through it.
            if (!go || !self)
                co_return;
        }
    }
    // The id goes because the target is fixed already. The headers go whether masked or not,
    // unlike in createFromClipboard, which keeps them if no value is masked.
    Json patch = *json;
    patch.erase("id");
    patch.erase("upstream_headers");
    // With {"id":"a"} on the clipboard nothing is left, so no request is made.
    if (patch.empty()) {
        say(u"Nothing to update — clipboard had only id."_qs);
        co_return;
    }
    // Read from json, since patch has already lost the field. A null there carried no headers, so
    // the user is not told that any were ignored.
    const bool headersIgnored = json->contains("upstream_headers") && !(*json)["upstream_headers"].is_null();
    std::shared_ptr<GatewayProviders> providers = m_providers;
    try {
        co_await getIt().get<ServicesContract>()->update(service.id, patch);
    } catch (const std::exception &error) {
        if (auto *reporter = halvo_log::ErrorReporter::instance()) {
            // Only the names of the fields go into the report, not the values from the clipboard.
            Json keys = Json::array();
            for (const auto &[key, value] : patch.items())
                keys.push_back(key);
            reporter->report(halvo_log::CaughtError::fromException(error), std::nullopt, u"gw-services"_qs,
                             u"update-from-clipboard failed"_qs,
                             Json{{"service_id", service.id.toStdString()},
                                  {"service_name", service.name.toStdString()},
                                  {"patch_keys", keys}});
        }
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(self, u"Failed to update service: "_qs + platform::wordsOf(error, platform::Language::english));
        co_return;
    }
    providers->servicesProvider.invalidate(Unit{});
    if (!self)
        co_return;
    if (headersIgnored)
        say(u"Service \"%1\" updated. Headers ignored — use Edit to rotate secrets."_qs.arg(service.name),
            std::chrono::milliseconds(6000));
    else
        say(u"Service \"%1\" updated"_qs.arg(service.name));
}

// Deletes after the user has agreed, and has the list loaded again only when gatewayChange answers
// true, so after a failure the list is left as it is.
QCoro::Task<void> ServicesScreen::confirmDelete(Service service)
{
    std::shared_ptr<GatewayProviders> providers = m_providers;
    const bool go = co_await gatewayConfirm(
        this, u"Delete Service"_qs,
        u"Delete \"%1\"? This also removes all grants, requests, and usage logs for this service."_qs.arg(service.name),
        u"Delete"_qs, true);
    if (!go)
        co_return;
    const auto contract = getIt().get<ServicesContract>();
    const QString id = service.id;
    // The last two functions belong together: the first sends the deletion, the second finds out
    // whether an earlier one took effect although its answer did not come.
    if (co_await gatewayChange(this, u"Could not delete the service."_qs,
                               gatewayDecideOnce(
                                   this, u"gateway service deletions"_qs, id, u"delete"_qs,
                                   [contract, id] { return contract->deleteService(id); },
                                   [contract, id]() -> QCoro::Task<bool> {
                                       // True here means that the id is gone from the list and the
                                       // deletion is done. createService asks the opposite: there,
                                       // finding the id is the sign of success.
                                       for (const Service &stored : co_await contract->getAll()) {
                                           if (stored.id == id)
                                               co_return false;
                                       }
                                       co_return true;
                                   })))
        providers->servicesProvider.invalidate(Unit{});
}

} // namespace gateway_admin
