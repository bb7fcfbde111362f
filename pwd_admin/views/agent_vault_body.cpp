/*
 * Shows agents' requests for vault secrets, with buttons to decide them, above a foldable list of
 * the secrets themselves. Data flows one way: load() fetches both lists into members, and
 * rebuild() redraws the view from those members. Actions write to the server and then call
 * refresh(), so the view follows what the server reports and not what was clicked. Reloads pass
 * through m_poll, whose ticket tells load() whether its answer is still wanted, while decisions
 * share the guard m_decisions. Methods that wait hold a QPointer to the widget and test it before
 * touching members again.
 */
#include "pwd_admin/views/agent_vault_body.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_base/text/count_text.h"

#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pwd_admin {

using namespace halvo_pluggable_ui;
using namespace halvo_pwd_manager;
using Json = halvo_base::Json;

namespace {

// Marks notices on a request that lacks a skill or a declared purpose.
const QColor kAdHocOrange(0xFFF57C00);

QFont agentMono(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize);
    mono.setWeight(weight);
    return mono;
}

// Plain format matters here, since many of these texts are written by agents. An invalid colour,
// passed as {}, leaves the label's own colour in place. Wrapping is on by default, and callers
// with one-line texts switch it off afterwards.
QLabel *agentLabel(const QString &text, const QColor &color, QWidget *parent, bool small = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (small)
        label->setFont(smallBodyFont());
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

// The status chip: background and text colour by status.
QLabel *statusBadge(const QString &status, const std::optional<QString> &scope, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    // These neutral colours stay for a status that none of the branches knows; "expired" changes
    // just the text colour.
    QColor background = scheme.surfaceContainerHighest;
    QColor text = scheme.onSurfaceVariant;
    if (status == u"pending") {
        background = withAlpha(QColor(0xFFFF9800), 0.15);
        text = QColor(0xFFEF6C00);
    } else if (status == u"granted") {
        background = withAlpha(QColor(0xFF4CAF50), 0.15);
        text = QColor(0xFF2E7D32);
    } else if (status == u"denied") {
        background = withAlpha(QColor(0xFFF44336), 0.15);
        text = QColor(0xFFC62828);
    } else if (status == u"expired") {
        text = scheme.outline;
    }
    // The scope is added to a grant alone: status "granted" with scope "once" reads "granted ·
    // once", while "denied" with a scope still reads "denied".
    auto *badge = new QLabel(status == u"granted" && scope ? status + u" · "_qs + *scope : status, parent);
    badge->setObjectName(u"statusBadge"_qs);
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; "
                         "font-size: 12pt; font-weight: 600; }"_qs.arg(cssColor(background), cssColor(text)));
    return badge;
}

// A header that toggles on a click.
class AgentSecretsHeader final : public QWidget
{
public:
    using QWidget::QWidget;
    // May be empty, in which case a click does nothing.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onClick && event->button() == Qt::LeftButton)
            onClick();
    }
};

} // namespace

// Cuts the text without parsing it: "2024-05-17T08:30:00Z" becomes "2024-05-17". A text under ten
// characters comes back whole.
QString agentVaultShortDate(const QString &text)
{
    return text.size() < 10 ? text : text.left(10);
}

// Builds the fixed frame once; rows and cards are left to rebuild(). The order counts: rebuild()
// touches widgets from every section, so the first call of it, and the first load, stand after the
// last widget is made.
AgentVaultBody::AgentVaultBody(VaultConnectionManager *manager, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_poll(kRefreshInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return load(ticket); }, this)
{
    setObjectName(u"agentVaultBody"_qs);
    // Must exist before the first addDecisionButton() below, which registers its button here.
    m_decisions = new halvo_pluggable_ui::SubmitGuard(this);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Secrets panel.
    auto *secrets = new QWidget(this);
    secrets->setObjectName(u"secretsPanel"_qs);
    fillBackground(secrets, scheme.surfaceContainerLow);
    auto *secretsColumn = new QVBoxLayout(secrets);
    secretsColumn->setContentsMargins(12, 6, 12, 6);
    auto *header = new AgentSecretsHeader(secrets);
    header->setObjectName(u"secretsHeader"_qs);
    header->setCursor(Qt::PointingHandCursor);
    header->onClick = [this] { setSecretsExpanded(!m_secretsExpanded); };
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 4);
    m_secretsChevron = makeIconLabel(MaterialIcon("chevron_right"), scheme.onSurfaceVariant, 20, header);
    headerRow->addWidget(m_secretsChevron);
    headerRow->addWidget(makeIconLabel(MaterialIcon("key"), scheme.primary, 18, header));
    auto *title = new QLabel(u"Secrets"_qs, header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    headerRow->addWidget(title);
    m_secretsCount = agentLabel(QString(), scheme.onSurfaceVariant, header, true);
    m_secretsCount->setObjectName(u"secretsCount"_qs);
    m_secretsCount->setWordWrap(false);
    headerRow->addWidget(m_secretsCount, 1);
    QLabel *info = makeIconLabel(MaterialIcon("info_outline"), scheme.onSurfaceVariant, 18, header);
    info->setToolTip(u"Add via shell: wrangler secret put VAULT_<KEY>"_qs);
    headerRow->addWidget(info);
    secretsColumn->addWidget(header);
    m_secretsList = new QWidget(secrets);
    m_secretsList->setObjectName(u"secretsList"_qs);
    // Constructed with a widget, the layout installs itself on it. No pointer is kept; rebuild()
    // gets it back through layout().
    new QVBoxLayout(m_secretsList);
    m_secretsList->layout()->setContentsMargins(0, 0, 0, 0);
    // Starts folded. Rows are made by rebuild() once the panel is open.
    m_secretsList->hide();
    secretsColumn->addWidget(m_secretsList);
    column->addWidget(secrets);
    column->addWidget(vaultRule(Qt::Horizontal, this));

    // Filter row.
    auto *filters = new QWidget(this);
    auto *filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(12, 8, 12, 8);
    filterRow->setSpacing(0);
    // The first word of each pair is the value used in code, as object name, property and filter;
    // the second is what the user reads. The first three values go to the server as a status,
    // while load() turns "all" into no status.
    const std::pair<const char *, const char *> segments[] = {
        {"pending", "Pending"}, {"granted", "Granted"}, {"denied", "Denied"}, {"all", "All"}};
    for (const auto &[value, label] : segments) {
        QPushButton *segment = vaultChoiceChip(u"filter_"_qs + QString::fromLatin1(value), QString::fromLatin1(label),
                                               filters);
        // Read back by rebuild() to find the chip that matches m_filter.
        segment->setProperty("filterValue", QString::fromLatin1(value));
        connect(segment, &QPushButton::clicked, this, [this, value = QString::fromLatin1(value)] { setFilter(value); });
        m_segments << segment;
        filterRow->addWidget(segment);
        filterRow->addSpacing(6);
    }
    filterRow->addStretch(1);
    m_refresh = new QPushButton(filters);
    m_refresh->setObjectName(u"agentRefresh"_qs);
    m_refresh->setFlat(true);
    m_refresh->setToolTip(u"Refresh"_qs);
    m_refresh->setAccessibleName(u"Refresh"_qs);
    m_refresh->setIcon(materialQIcon(MaterialIcon("refresh"), scheme.onSurfaceVariant, 20));
    m_refresh->setFixedSize(40, 36);
    // A click handler cannot await, so the task is started detached.
    connect(m_refresh, &QPushButton::clicked, this, [this] { halvo_log::runDetached(refresh()); });
    filterRow->addWidget(m_refresh);
    column->addWidget(filters);
    column->addWidget(vaultRule(Qt::Horizontal, this));

    // Bulk bar.
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(u"bulkBar"_qs);
    fillBackground(m_bulkBar, scheme.primaryContainer);
    auto *bulkRow = new QHBoxLayout(m_bulkBar);
    bulkRow->setContentsMargins(12, 6, 12, 6);
    bulkRow->addWidget(makeIconLabel(MaterialIcon("notifications_active"), scheme.onPrimaryContainer, 20, m_bulkBar));
    m_bulkCount = agentLabel(QString(), scheme.onPrimaryContainer, m_bulkBar);
    m_bulkCount->setObjectName(u"bulkCount"_qs);
    bulkRow->addWidget(m_bulkCount, 1);
    m_bulkDeny = vaultTextButton(u"bulkDeny"_qs, u"Deny all"_qs, m_bulkBar);
    setTextColor(m_bulkDeny, scheme.error);
    m_bulkDeny->setStyleSheet(u"QPushButton { color: %1; padding: 0 16px; border: none; }"_qs.arg(cssColor(scheme.error)));
    // The bulk buttons go through the same guard as the buttons on the cards, so both kinds count
    // as one sort of decision.
    addDecisionButton(m_bulkDeny, [this] { return bulkDecide(u"deny"_qs); });
    bulkRow->addWidget(m_bulkDeny);
    m_bulkAllow = makeFilledButton(u"bulkAllow"_qs, MaterialIcon("schedule"), u"Allow all 5min"_qs, m_bulkBar);
    addDecisionButton(m_bulkAllow, [this] { return bulkDecide(u"5min"_qs); });
    bulkRow->addWidget(m_bulkAllow);
    column->addWidget(m_bulkBar);

    // Body.
    m_body = new QStackedWidget(this);
    m_errorPage = new QWidget(m_body);
    m_errorPage->setObjectName(u"agentError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorPage);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->addStretch(1);
    errorColumn->addWidget(makeIconLabel(MaterialIcon("error_outline"), scheme.error, 48, m_errorPage), 0,
                           Qt::AlignHCenter);
    // The empty colour is an invalid QColor, which makes agentLabel() keep the default text
    // colour.
    m_errorText = agentLabel(QString(), {}, m_errorPage);
    m_errorText->setObjectName(u"agentErrorText"_qs);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorText);
    QPushButton *retry = makeFilledButton(u"agentRetry"_qs, MaterialIcon("refresh"), u"Retry"_qs, m_errorPage);
    connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(refresh()); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(2);
    m_body->addWidget(m_errorPage);
    m_emptyText = agentLabel(QString(), scheme.outline, m_body);
    m_emptyText->setObjectName(u"agentEmpty"_qs);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_emptyText);
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(u"agentRequests"_qs);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(12, 12, 12, 12);
    m_cardColumn->setSpacing(10);
    scroll->setWidget(m_cards);
    // The third page added, hence index 2, which rebuild() uses to select it. The scroll area has
    // no member of its own, so adding a page before this one would break that number.
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    // Draws the starting state first, so chips, counts and the bulk bar agree with the members
    // before an answer arrives.
    rebuild();
    halvo_log::runDetached(refresh());
    // Polled only while shown.
    halvo_pluggable_ui::pollWhileShown(m_poll, this);
    m_poll.start();
}

// Registers the button with the guard and lets the guard run its action on a click. Cards are made
// anew by rebuild(), so their buttons pass through here each time. The action is copied into the
// connection and must own what it needs, such as the request's id.
void AgentVaultBody::addDecisionButton(QPushButton *button, std::function<QCoro::Task<void>()> action)
{
    m_decisions->addControl(button);
    connect(button, &QPushButton::clicked, this, [this, action] { m_decisions->run(action); });
}

bool AgentVaultBody::isDeciding() const
{
    return m_decisions->isBusy();
}

// Prefers the active connection, but just when it holds a token; otherwise takes the first
// connection that has one. With an active vault lacking a token and a second one holding it, the
// second is used. Null means that no connection has a token: load() then shows a notice, and the
// actions return without a word. The shared pointer keeps the client alive across a caller's
// waits.
std::shared_ptr<PwdApiClient> AgentVaultBody::client() const
{
    if (!m_manager)
        return nullptr;
    if (const auto active = m_manager->activeConnection(); active && active->apiClient()->token())
        return active->apiClient();
    for (const auto &connection : m_manager->connections())
        if (connection->apiClient()->token())
            return connection->apiClient();
    return nullptr;
}

// Redraws at once so the chosen chip is marked without waiting for the server. Until the reload
// ends, the cards on view are still those fetched for the former filter.
void AgentVaultBody::setFilter(const QString &filter)
{
    m_filter = filter;
    rebuild();
    halvo_log::runDetached(refresh());
}

// Needs no reload: the rows come from m_secrets as last fetched.
void AgentVaultBody::setSecretsExpanded(bool expanded)
{
    m_secretsExpanded = expanded;
    rebuild();
}

void AgentVaultBody::tick()
{
    m_poll.runNow();
}

// Goes through the poll instead of calling load() directly, because load() needs a ticket to learn
// whether a later reload has overtaken it.
QCoro::Task<void> AgentVaultBody::refresh()
{
    return m_poll.refresh();
}

// Works in three steps: show the loading state, fetch into locals, then publish to the members if
// the ticket still holds. Nothing fetched reaches the members before that check, so an overtaken
// reload leaves no trace in the view.
QCoro::Task<void> AgentVaultBody::load(const halvo_pluggable_ui::LoadTicket &load)
{
    const std::shared_ptr<PwdApiClient> api = client();
    // Having no usable vault is shown on the error page but is not reported as a failure. The
    // lists are emptied so that data of a vault no longer in reach does not linger, and m_loading
    // is cleared so that Refresh can be pressed again.
    if (!api) {
        m_requests.clear();
        m_secrets.clear();
        m_secretsRead = false;
        m_loading = false;
        m_error = QString::fromUtf8(kNoVaultText);
        rebuild();
        co_return;
    }
    // The old lists are kept while loading, so a periodic reload does not blank the cards. An
    // earlier error is dropped at once, though, and its page gives way to the list or the empty
    // text.
    m_loading = true;
    m_error.reset();
    rebuild();
    // Copied before the first wait, as setFilter() may change m_filter while the request is under
    // way.
    const QString filter = m_filter;
    std::optional<QList<Json>> requests;
    std::optional<QList<Json>> secrets;
    std::optional<QString> failure;
    try {
        // "all" becomes no status, meaning no restriction; "denied", for one, is passed on as it
        // is.
        const std::optional<QString> status =
            filter == u"all" ? std::nullopt : std::optional<QString>(filter);
        // The two calls run one after the other and succeed or fail together. If the secrets fail
        // after the requests came in, the requests are dropped as well, and the view never mixes a
        // new list with an old one.
        requests = co_await api->listAgentVaultRequests(status);
        secrets = co_await api->listAgentVaultSecrets();
    } catch (...) {
        // Stands before the ticket check, so a reload that was overtaken still reports its
        // failure, though it shows nothing.
        failure = halvo_log::reportedFailure(u"pwd_admin.agent_vault"_qs, {}, platform::Language::english);
    }
    // Only the latest reload started shows its result: an older one (of
    // another filter, say) that ends later is dropped.
    if (!load)
        co_return;
    m_loading = false;
    // Lets rebuild() tell a list that was read and is empty from one that could not be read.
    m_secretsRead = !failure;
    if (failure) {
        m_error = failure;
    } else {
        // Both optionals hold a value here: without a failure, the try block ran to its end. After
        // a failure the members keep their former lists, behind the error page.
        m_requests = std::move(*requests);
        m_secrets = std::move(*secrets);
    }
    rebuild();
}

// Sends one decision, "deny", "5min" or "once", for one request. The arguments are taken by value
// because the card whose button started this may be replaced while the server answers.
QCoro::Task<void> AgentVaultBody::decide(QString id, QString decision)
{
    const std::shared_ptr<PwdApiClient> api = client();
    if (!api)
        co_return;
    // The widget can be destroyed during the wait. Until self is tested below, the code uses
    // nothing but its locals.
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await api->decideAgentVaultRequest(id, decision);
    } catch (...) {
        // The failure is kept as text and shown after the handler, where the widget's survival has
        // been tested.
        failure = halvo_log::reportedFailure(u"pwd_admin.agent_vault"_qs, u"Deciding the request:"_qs,
                                             platform::Language::english);
    }
    if (!self)
        co_return;
    // A failed decision leaves the list as it is, without a reload.
    if (failure) {
        MessageBar::showFailure(this, *failure);
        co_return;
    }
    // "deny" reads "Marked denied.", while the other decisions appear by their own word, as in
    // "Marked 5min."
    MessageBar::show(this, u"Marked "_qs + (decision == u"deny" ? u"denied"_qs : decision) + u"."_qs);
    co_await refresh();
}

HALVO_DIALOG_WAY({"agentVaultQuestion", "pwd-agent-vault", "bulkDeny", false, "unlocked vault"});
// Decides the pending requests now on view one by one, with a question first when denying. The
// outcome is summed up in a single message, not one for each request.
QCoro::Task<void> AgentVaultBody::bulkDecide(QString decision)
{
    const std::shared_ptr<PwdApiClient> api = client();
    if (!api)
        co_return;
    // The ids are fixed before the question is asked. A reload may replace m_requests while the
    // question stands open, and a request that arrives then is not swept along.
    QStringList pending;
    for (const Json &request : m_requests)
        if (halvo_base::readString(request, "status") == u"pending")
            pending << halvo_base::readString(request, "id");
    if (pending.isEmpty())
        co_return;
    QPointer self(this);
    // Asked for a denial alone; a five-minute grant goes ahead at once. The number in the question
    // is the size of the list taken above, so the answer covers just the requests it speaks of.
    if (decision == u"deny") {
        const bool yes = co_await askVaultQuestion(
            this, u"agentVaultQuestion"_qs, u"Deny all?"_qs,
            halvo_base::countText(pending.size(), u"request", u"requests")
                + u" will be denied at once. The agents will not receive their secrets."_qs,
            u"Cancel"_qs, u"Deny all"_qs, true);
        // self comes first: the question may end because the widget under it is gone.
        if (!self || !yes)
            co_return;
    }
    int successes = 0;
    int failures = 0;
    // Handles the ids in turn, and a failure is counted without stopping the rest. The loop
    // touches no member, so once begun it goes through the whole list even if the widget is closed
    // meanwhile.
    for (const QString &id : pending) {
        try {
            co_await api->decideAgentVaultRequest(id, decision);
            ++successes;
        } catch (...) {
            // The returned words are not used: the user sees the number of failures, and the
            // details go to the report.
            halvo_log::reportedFailure(u"pwd_admin.agent_vault"_qs, {}, platform::Language::english);
            ++failures;
        }
    }
    if (!self)
        co_return;
    // With five requests and one failure the text is "4 denied, 1 failed", shown as a failure.
    // Without failures the second part is left out.
    QString text = QString::number(successes) + (decision == u"deny" ? u" denied"_qs : u" allowed"_qs);
    if (failures > 0)
        text += u", "_qs + QString::number(failures) + u" failed"_qs;
    if (failures > 0)
        MessageBar::showFailure(this, text);
    else
        MessageBar::show(this, text);
    // Reloads after failures too, since some of the decisions may have gone through.
    co_await refresh();
}

HALVO_DIALOG_WAY({"agentVaultQuestion", "pwd-agent-vault", "secretsHeader / secretRotated", false, "unlocked vault"});
// Records that a secret was rotated elsewhere. Just the key's name is sent, never a value, and the
// question reminds the user to have done the real rotation first. The key is copied because its
// row may be rebuilt while the question is open.
QCoro::Task<void> AgentVaultBody::markRotated(QString key)
{
    const std::shared_ptr<PwdApiClient> api = client();
    if (!api)
        co_return;
    QPointer self(this);
    const bool yes = co_await askVaultQuestion(
        this, u"agentVaultQuestion"_qs, u"Mark "_qs + key + u" rotated?"_qs,
        u"Use this AFTER you ran `wrangler secret put VAULT_<KEY>` to rotate the value. Sets last_rotated_at to "
        "now. Does not touch the value."_qs,
        u"Cancel"_qs, u"Mark rotated"_qs, false);
    // Stops before the write when the question was declined or the widget has gone.
    if (!self || !yes)
        co_return;
    std::optional<QString> failure;
    try {
        co_await api->markAgentVaultSecretRotated(key);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"pwd_admin.agent_vault"_qs, u"Marking "_qs + key + u" rotated:"_qs,
                                             platform::Language::english);
    }
    if (!self)
        co_return;
    // On failure nothing is reloaded, and the row keeps the date it had.
    if (failure) {
        MessageBar::showFailure(this, *failure);
        co_return;
    }
    co_await refresh();
}

HALVO_DIALOG_WAY({"editSecretDialog", "pwd-agent-vault", "secretsHeader / secretEdit", false, "unlocked vault"});
// Edits the description and notes of one secret in a dialog that stays open until the save works
// or the user cancels. The secret is taken by value, since a reload may replace m_secrets while
// the dialog is up.
QCoro::Task<void> AgentVaultBody::editSecretMeta(Json secret)
{
    // Picked when the dialog opens and kept for the save, so the text goes to the vault it was
    // read from even if another connection becomes active meanwhile.
    const std::shared_ptr<PwdApiClient> api = client();
    if (!api)
        co_return;
    QPointer self(this);
    const QString key = halvo_base::readString(secret, "key");
    // The dialog is a child of this widget and dies with it; the QPointer then turns null, which
    // the clean-up after the wait relies on.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(u"editSecretDialog"_qs);
    dialog->setWindowTitle(key);
    dialog->setMinimumWidth(480);
    QVBoxLayout *column = vaultDialogColumn(dialog);
    QLabel *title = vaultDialogTitle(key, dialog);
    title->setFont(agentMono(20));
    column->addWidget(title);
    auto *description = new QLineEdit(halvo_base::readString(secret, "description"), dialog);
    description->setObjectName(u"secretDescription"_qs);
    description->setPlaceholderText(u"e.g. Cloudflare API token (quenlo account)"_qs);
    column->addWidget(vaultFieldLabel(u"Description"_qs, description, dialog));
    column->addWidget(description);
    auto *notes = new QPlainTextEdit(halvo_base::readString(secret, "notes"), dialog);
    notes->setObjectName(u"secretNotes"_qs);
    notes->setPlaceholderText(u"Free-form: rotation cadence, scopes, owner, …"_qs);
    // Room for three lines plus 16 pixels for frame and margins: at a line spacing of 17 that is
    // 67 pixels.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(vaultFieldLabel(u"Notes"_qs, notes, dialog));
    column->addWidget(notes);
    // A failed save says why here, with what was typed.
    auto *failure = new QLabel(dialog);
    failure->setObjectName(u"saveFailure"_qs);
    failure->setWordWrap(true);
    failure->setTextFormat(Qt::PlainText);
    setTextColor(failure, bubbleScheme().error);
    failure->hide();
    column->addWidget(failure);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"secretCancel"_qs, u"Cancel"_qs, dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *save = makeFilledButton(u"secretSave"_qs, MaterialIcon("check"), u"Save"_qs, dialog);
    save->setDefault(true);
    actions->addWidget(save);
    column->addLayout(actions);
    // Owned by the dialog, as are the fields captured below, so they live as long as the
    // connection that uses them.
    auto *saving = new DialogSave(dialog);
    for (QWidget *control : std::initializer_list<QWidget *>{description, notes, cancel})
        saving->addControl(control);
    saving->addButton(save, u"Saving…"_qs);
    saving->showFailureIn(failure, u"Failed to save: "_qs, u"pwd_admin.agent_vault"_qs, platform::Language::english);
    connect(save, &QPushButton::clicked, dialog, [saving, api, key, description, notes] {
        // The texts are read at the click and stored in the closure, so the request does not
        // depend on the fields afterwards.
        saving->run([api, key, descriptionText = description->text(), notesText = notes->toPlainText()] {
            return halvo_log::discardResult(api->updateAgentVaultSecretMeta(key, descriptionText, notesText));
        });
    });
    dialog->setModal(true);
    // open() returns at once, unlike exec(), and starts no nested event loop; the coroutine waits
    // on the next line instead.
    dialog->open();
    const std::optional<int> result = co_await DialogFinished{dialog.data()};
    // The dialog does not delete itself on closing, so that is done here for both outcomes.
    // deleteLater() is used because this code may be resumed from within the dialog's own signal.
    if (dialog)
        dialog->deleteLater();
    // An optional without a value compares unequal to Accepted, so a dialog that ended without a
    // result is treated like a cancel.
    if (!self || result != QDialog::Accepted)
        co_return;
    co_await refresh();
}

// Redraws everything that changes from the members alone and fetches nothing, so it can be called
// after any change of state. The panel, chips and bulk bar are updated first, because the body
// part below returns early for an error or an empty list.
void AgentVaultBody::rebuild()
{
    const ColorScheme &scheme = bubbleScheme();
    // Secrets panel.
    int provisioned = 0;
    for (const Json &secret : m_secrets)
        provisioned += halvo_base::readBool(secret, "provisioned") ? 1 : 0;
    // Counted only from a list that was read, and not over its failure.
    const bool read = m_secretsRead && !m_error;
    QString count;
    if (read) {
        // Of five secrets with three provisioned, this gives "3 provisioned · 2 missing". When
        // none is missing, the second part is left out.
        count = QString::number(provisioned) + u" provisioned"_qs;
        if (provisioned < m_secrets.size())
            count += u" · "_qs + QString::number(m_secrets.size() - provisioned) + u" missing"_qs;
    }
    m_secretsCount->setText(count);
    setIconLabel(m_secretsChevron, m_secretsExpanded ? MaterialIcon("expand_more") : MaterialIcon("chevron_right"),
                 scheme.onSurfaceVariant, 20);
    m_secretsList->setVisible(m_secretsExpanded);
    // While folded, the rows are left as they are; opening the panel calls rebuild() again, which
    // replaces them.
    if (m_secretsExpanded) {
        QLayout *list = m_secretsList->layout();
        // takeAt() hands the item over, so it is deleted here, and its widget has to be disposed
        // of separately. The widget is hidden at once but deleted later, because a button inside
        // it may be what led to this rebuild.
        while (QLayoutItem *item = list->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        // Needs a successful read: before the first answer the list is empty too, and saying that
        // nothing is provisioned would be unfounded.
        if (read && m_secrets.isEmpty()) {
            auto *none = agentLabel(u"No VAULT_* secrets provisioned yet. Run:\n  wrangler secret put VAULT_<KEY>\non the "
                                    "halvo-pwd-manager worker."_qs,
                                    scheme.onSurfaceVariant, m_secretsList, true);
            none->setObjectName(u"noSecrets"_qs);
            list->addWidget(none);
        }
        for (int i = 0; i < m_secrets.size(); ++i) {
            // Rules stand between rows and not above the first: three secrets get two rules.
            if (i > 0)
                list->addWidget(vaultRule(Qt::Horizontal, m_secretsList));
            list->addWidget(secretRow(m_secrets.at(i), m_secretsList));
        }
    }

    // Filter and bulk bar.
    for (QPushButton *segment : m_segments)
        segment->setChecked(segment->property("filterValue").toString() == m_filter);
    // Blocks a second manual reload while one is under way.
    m_refresh->setEnabled(!m_loading);
    int pending = 0;
    for (const Json &request : m_requests)
        pending += halvo_base::readString(request, "status") == u"pending" ? 1 : 0;
    // Offered from two pending requests up, since a single one has the buttons on its own card,
    // and under the "pending" filter alone, where the cards on view match what the bar acts on.
    m_bulkBar->setVisible(m_filter == u"pending" && pending >= 2);
    m_bulkCount->setText(halvo_base::countText(pending, u"request waiting", u"requests waiting"));
    // A poll can call rebuild() in the middle of a decision. Looking at m_loading alone would then
    // switch these buttons back on too early.
    m_bulkDeny->setEnabled(!m_loading && !isDeciding());
    m_bulkAllow->setEnabled(!m_loading && !isDeciding());

    // Body.
    if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    if (m_requests.isEmpty()) {
        const QString word = m_filter == u"all" ? QString() : m_filter;
        // Stays blank while loading, so that "No pending requests." is not claimed before the
        // server has answered.
        m_emptyText->setText(m_loading ? QString() : u"No "_qs + word + u" requests."_qs);
        m_body->setCurrentWidget(m_emptyText);
        return;
    }
    // Removes the former cards the same way as the secret rows. The closing stretch is an item
    // without a widget, which is why the widget is tested.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const Json &request : m_requests)
        m_cardColumn->addWidget(requestCard(request, m_cards));
    m_cardColumn->addStretch(1);
    // The scroll area's place in the stack, set by the order in which the constructor adds its
    // pages.
    m_body->setCurrentIndex(2);
}

// Builds one card from a request's JSON: key, asker and status on top, then purpose and reason,
// then warnings, and buttons while it is pending. The card keeps no link to the JSON; its buttons
// carry a copy of the id.
QWidget *AgentVaultBody::requestCard(const Json &request, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    const QString id = halvo_base::readString(request, "id");
    const QString status = halvo_base::readString(request, "status");
    const QString key = halvo_base::readString(request, "vaultKey");
    const std::optional<QString> skill = halvo_base::readOptionalString(request, "skillId");
    const std::optional<QString> purpose = halvo_base::readOptionalString(request, "declaredPurpose");
    const QString reason = halvo_base::readString(request, "reason");
    const bool provisioned = halvo_base::readBool(request, "keyProvisioned");
    const bool pending = status == u"pending";
    // No skill named means an ad-hoc request, which earns a warning colour and a notice while it
    // is pending.
    const bool adHoc = !skill.has_value();

    auto *card = new QFrame(parent);
    card->setObjectName(u"agentRequestCard"_qs);
    card->setProperty("requestId", id);
    // The selector names this one object. QLabel derives from QFrame, so a bare QFrame rule would
    // draw the border around the labels inside the card as well.
    card->setStyleSheet(u"QFrame#agentRequestCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        cssColor(scheme.surface), cssColor(scheme.outlineVariant)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout();
    // A missing key outranks the ad-hoc warning: a pending ad-hoc request for a key that is not
    // provisioned gets the error colour, not orange.
    const QColor keyColor = !provisioned ? scheme.error : (pending && adHoc ? QColor(0xFFFF9800) : scheme.primary);
    QLabel *keyIcon = makeIconLabel(MaterialIcon("key"), keyColor, 20, card);
    keyIcon->setObjectName(u"requestKeyIcon"_qs);
    // Stored as text with the alpha first, so the orange case reads "#ffff9800".
    keyIcon->setProperty("iconColor", keyColor.name(QColor::HexArgb));
    top->addWidget(keyIcon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    auto *keyLabel = agentLabel(key, {}, card);
    keyLabel->setFont(agentMono(14, QFont::DemiBold));
    names->addWidget(keyLabel);
    auto *who = new QHBoxLayout();
    who->setSpacing(4);
    if (skill) {
        who->addWidget(makeIconLabel(MaterialIcon("extension"), scheme.onSurfaceVariant, 14, card));
        auto *skillLabel = agentLabel(*skill, scheme.onSurfaceVariant, card);
        skillLabel->setFont(agentMono(11));
        who->addWidget(skillLabel);
        who->addSpacing(8);
    }
    who->addWidget(makeIconLabel(MaterialIcon("person"), scheme.onSurfaceVariant, 14, card));
    who->addWidget(agentLabel(halvo_base::readString(request, "agentId"), scheme.onSurfaceVariant, card, true));
    who->addStretch(1);
    names->addLayout(who);
    top->addLayout(names, 1);
    top->addWidget(statusBadge(status, halvo_base::readOptionalString(request, "decisionScope"), card), 0, Qt::AlignTop);
    column->addLayout(top);

    // Appends a caption and its value to the card. Capturing by reference is fine because the
    // lambda is used within this method alone.
    auto block = [&](const QString &label, const QString &text, bool strong, const QColor &color) {
        column->addWidget(agentLabel(label, scheme.outline, card, true));
        QLabel *value = agentLabel(text, color, card);
        if (strong) {
            QFont font = value->font();
            font.setWeight(QFont::DemiBold);
            value->setFont(font);
        }
        column->addWidget(value);
    };
    if (purpose && !purpose->isEmpty())
        block(u"Declared purpose"_qs, *purpose, true, scheme.onSurface);
    if (!reason.isEmpty())
        block(u"Reason from agent"_qs, reason, false, scheme.onSurfaceVariant);
    // Shown for a request of whatever status. The worker's name for a secret is the key with a
    // prefix, so "DEPLOY_TOKEN" is named as "VAULT_DEPLOY_TOKEN" in the command.
    if (!provisioned) {
        auto *row = new QHBoxLayout();
        row->addWidget(makeIconLabel(MaterialIcon("warning"), scheme.error, 16, card), 0, Qt::AlignTop);
        QLabel *text = agentLabel(u"VAULT_"_qs + key + u" is not provisioned on the worker. Run: wrangler secret put VAULT_"_qs + key,
                                  scheme.error, card, true);
        text->setObjectName(u"notProvisioned"_qs);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    // Limited to pending requests, because the advice is of use just while a decision is open.
    if (adHoc && pending) {
        auto *row = new QHBoxLayout();
        row->addWidget(makeIconLabel(MaterialIcon("info"), kAdHocOrange, 16, card), 0, Qt::AlignTop);
        QLabel *text = agentLabel(
            u"Ad-hoc request (no skill_id declared). Verify the agent identity and reason before allowing."_qs,
            kAdHocOrange, card, true);
        text->setObjectName(u"adHocNotice"_qs);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    auto *meta = new QHBoxLayout();
    meta->setSpacing(4);
    QString asked = u"Asked "_qs + halvo_base::readString(request, "createdAt");
    const qint64 uses = halvo_base::readInt(request, "useCount");
    // The count appears from the first read on: a useCount of 3 adds " · Read 3×", and 0 adds
    // nothing. The creation time before it is shown in full, unlike the dates in the secret rows.
    if (uses > 0)
        asked += u" · Read "_qs + QString::number(uses) + u"×"_qs;
    QLabel *askedLabel = agentLabel(asked, scheme.onSurfaceVariant, card, true);
    askedLabel->setObjectName(u"requestMeta"_qs);
    askedLabel->setWordWrap(false);
    meta->addWidget(askedLabel);
    // Tests whether the field is absent. A purpose that is present but empty gives neither this
    // notice nor the block above.
    if (skill && !request.contains("declaredPurpose")) {
        QLabel *noPurpose = agentLabel(u"· no declared purpose"_qs, kAdHocOrange, card, true);
        noPurpose->setObjectName(u"noDeclaredPurpose"_qs);
        noPurpose->setWordWrap(false);
        meta->addWidget(noPurpose);
    }
    meta->addStretch(1);
    column->addLayout(meta);

    // A request already decided or expired gets no buttons.
    if (pending) {
        auto *buttonsHolder = new QWidget(card);
        auto *buttons = new FlowLayout(buttonsHolder, 8, 6);
        buttons->setContentsMargins(0, 4, 0, 0);
        QPushButton *deny = vaultTextButton(u"requestDeny"_qs, u"Deny"_qs, buttonsHolder);
        deny->setStyleSheet(u"QPushButton { color: %1; padding: 0 16px; border: none; }"_qs.arg(cssColor(scheme.error)));
        // The id is captured by value, since the request and this card may be replaced by a reload
        // before the action is done.
        addDecisionButton(deny, [this, id] { return decide(id, u"deny"_qs); });
        QPushButton *five = makeOutlinedButton(u"requestAllow5"_qs, MaterialIcon("schedule"), u"Allow 5min"_qs, buttonsHolder);
        addDecisionButton(five, [this, id] { return decide(id, u"5min"_qs); });
        QPushButton *once = makeFilledButton(u"requestAllowOnce"_qs, MaterialIcon("check"), u"Allow once"_qs, buttonsHolder);
        addDecisionButton(once, [this, id] { return decide(id, u"once"_qs); });
        buttons->addWidget(deny);
        buttons->addWidget(five);
        buttons->addWidget(once);
        auto *right = new QHBoxLayout();
        right->addStretch(1);
        right->addWidget(buttonsHolder);
        column->addLayout(right);
    }
    return card;
}

// Builds one row of the secrets panel: an icon for the provisioned state, the key above a line of
// details, and two buttons.
QWidget *AgentVaultBody::secretRow(const Json &secret, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    const QString key = halvo_base::readString(secret, "key");
    const bool provisioned = halvo_base::readBool(secret, "provisioned");
    auto *row = new QWidget(parent);
    row->setObjectName(u"secretRow"_qs);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 0, 6);
    layout->addWidget(makeIconLabel(provisioned ? MaterialIcon("shield") : MaterialIcon("warning"),
                                    provisioned ? scheme.primary : scheme.error, 20, row));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *keyLabel = agentLabel(key, {}, row);
    keyLabel->setFont(agentMono(13, QFont::DemiBold));
    texts->addWidget(keyLabel);
    const QString description = halvo_base::readString(secret, "description");
    // The first part is filled in either way, so the line is not empty. A secret with just an
    // addedAt date that is missing on the worker reads "No description · added 2024-05-17 · NOT
    // provisioned on worker".
    QStringList parts{description.isEmpty() ? u"No description"_qs : description};
    if (const auto added = halvo_base::readOptionalString(secret, "addedAt"))
        parts << u"added "_qs + agentVaultShortDate(*added);
    if (const auto rotated = halvo_base::readOptionalString(secret, "lastRotatedAt"))
        parts << u"rotated "_qs + agentVaultShortDate(*rotated);
    if (!provisioned)
        parts << u"NOT provisioned on worker"_qs;
    QLabel *line = agentLabel(parts.join(u" · "_qs), description.isEmpty() ? scheme.outline : scheme.onSurfaceVariant,
                              row, true);
    line->setObjectName(u"secretLine"_qs);
    if (description.isEmpty()) {
        QFont italic = line->font();
        italic.setItalic(true);
        line->setFont(italic);
    }
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    QToolButton *edit = makeIconButton(u"secretEdit"_qs, MaterialIcon("edit"), u"Edit description / notes"_qs, {}, 18, row);
    // Holds a copy of the whole secret, because the list it came from is replaced on a reload.
    // Editing runs outside m_decisions, so an open edit dialog does not count as a decision.
    connect(edit, &QToolButton::clicked, this, [this, secret] { halvo_log::runDetached(editSecretMeta(secret)); });
    layout->addWidget(edit);
    QToolButton *rotate = makeIconButton(u"secretRotated"_qs, MaterialIcon("history"),
                                         u"Mark rotated (after `wrangler secret put`)"_qs, {}, 18, row);
    // A decision as the requests' are: one at a time.
    m_decisions->addControl(rotate);
    // Both closures copy the key: the row, and this connection with it, may be gone before
    // markRotated() ends.
    connect(rotate, &QToolButton::clicked, this, [this, key] { m_decisions->run([this, key] { return markRotated(key); }); });
    layout->addWidget(rotate);
    return row;
}

} // namespace pwd_admin
