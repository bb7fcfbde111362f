/*
 * Shows the agents that wait for access as tiles in a banner and carries an approval or rejection
 * to the gateway. The banner watches the pending agents stream under its machine and session, and
 * redraw matches the list to the tiles it already has by agent id. A tile's button starts a
 * detached coroutine, and a decision that succeeds calls back into the banner's callback, which
 * invalidates the stream so that the list is asked for again. A redraw may delete a tile while its
 * decision still runs, so the coroutine works from copies and looks at a QPointer before it
 * touches widgets again.
 */
#include "gateway_admin/views/pending_agents_banner.h"
#include "halvo_log/services/error_reporter.h"

#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Falls back to the id when the agent has no themed name. The sentence in the tile and the
// rejection report both take the name from here, so they call the agent the same.
QString pendingAgentName(const PendingAgent &agent)
{
    return agent.agent.themedName.value_or(agent.agent.id);
}

} // namespace

PendingAgentTile::PendingAgentTile(PendingAgent agent, QString machine, QString session,
                                   PendingAgentRejected onRejected, std::function<void()> onResolved, QWidget *parent)
    : QFrame(parent)
    , m_agent(std::move(agent))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_onRejected(std::move(onRejected))
    , m_onResolved(std::move(onResolved))
{
    const auto &scheme = bubbleScheme();
    setObjectName(u"pendingAgentTile"_qs);
    QColor tint = GatewayColors::orange();
    tint.setAlphaF(0.08);
    QColor border = GatewayColors::orange();
    border.setAlphaF(0.45);
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame selector would
    // draw the tint and border around the labels inside the tile as well.
    setStyleSheet(u"QFrame#pendingAgentTile { background: %1; border: 1px solid %2; border-radius: 8px; }"_qs.arg(
        cssColor(tint), cssColor(border)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(gatewayIcon(MaterialIcon("smart_toy"), GatewayColors::orange(), 18, this));
    auto *sentence = new QLabel(this);
    sentence->setObjectName(u"pendingSentence"_qs);
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    // The label renders rich text, so both names are escaped; a service named "<i>x" is shown with
    // its brackets instead of turning italic. Both values go into one arg call, which fills the
    // places in a single pass, so a "%2" inside the agent's name stays as it is.
    sentence->setText(u"<span style=\"font-family: monospace; font-weight: 600;\">%1</span> wants access to <b>%2</b>"_qs.arg(
        pendingAgentName(m_agent).toHtmlEscaped(), m_agent.pendingServiceName.toHtmlEscaped()));
    // Screen readers get the sentence without markup, hence the unescaped names here.
    sentence->setAccessibleName(pendingAgentName(m_agent) + u" wants access to "_qs + m_agent.pendingServiceName);
    first->addWidget(sentence, 1);
    column->addLayout(first);
    if (m_agent.pendingReason && !m_agent.pendingReason->isEmpty()) {
        QLabel *reason = gatewayText(u'"' + *m_agent.pendingReason + u'"', this, 12, scheme.onSurfaceVariant);
        reason->setObjectName(u"pendingReason"_qs);
        reason->setWordWrap(true);
        QFont italic = reason->font();
        italic.setItalic(true);
        reason->setFont(italic);
        // 26 is the 18 pixel icon plus the 8 pixel spacing of the first row, so the reason starts
        // under the sentence. The error line and the buttons use the same inset; change them
        // together with the icon size.
        reason->setContentsMargins(26, 0, 0, 0);
        column->addWidget(reason);
    }
    m_error = gatewayText(QString(), this, 12, scheme.error);
    m_error->setObjectName(u"pendingError"_qs);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(26, 0, 0, 0);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 0, 0);
    // In a button's text a single ampersand marks a shortcut key, so it is doubled to be seen. The
    // accessible name below is spelled with one.
    m_approve = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("check"), GatewayColors::green(), 16),
                                u"Approve && grant"_qs, this);
    m_approve->setObjectName(u"approveAgent"_qs);
    m_approve->setAccessibleName(u"Approve & grant"_qs);
    QColor tonal = GatewayColors::green();
    tonal.setAlphaF(0.15);
    m_approve->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 6px; padding: 3px 10px; }"
                             " QPushButton:disabled { color: grey; }"_qs.arg(cssColor(tonal)));
    m_reject = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("close"), GatewayColors::red(), 16),
                               u"Reject + tell tmux"_qs, this);
    m_reject->setObjectName(u"rejectAgent"_qs);
    m_reject->setStyleSheet(u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 6px;"
                            " padding: 3px 10px; } QPushButton:disabled { color: grey; }"_qs.arg(cssColor(scheme.outline)));
    buttons->addWidget(m_approve);
    buttons->addWidget(m_reject);
    auto *ring = new halvo_pluggable_ui::ProgressRing(14, 2.0, this);
    ring->setColor(scheme.primary);
    m_spinner = ring;
    m_spinner->hide();
    buttons->addWidget(m_spinner);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The click handlers only start the coroutine and return; runDetached lets it go on across the
    // gateway's answer.
    QPointer<PendingAgentTile> self(this);
    connect(m_approve, &QPushButton::clicked, this, [self] {
        if (self)
            halvo_log::runDetached(self->approve());
    });
    connect(m_reject, &QPushButton::clicked, this, [self] {
        if (self)
            halvo_log::runDetached(self->reject());
    });
}

QString PendingAgentTile::errorText() const
{
    // isHidden tells whether the label itself was hidden, so the text is also found while the tile
    // or its window is not on the screen, where isVisible would be false.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Keeps the flag, the buttons and the spinner in step. The flag is what decide checks; the
// disabled buttons only stop clicks.
void PendingAgentTile::setBusy(bool busy)
{
    m_busy = busy;
    m_approve->setEnabled(!busy);
    m_reject->setEnabled(!busy);
    m_spinner->setVisible(busy);
}

QCoro::Task<void> PendingAgentTile::approve()
{
    return decide(true);
}

QCoro::Task<void> PendingAgentTile::reject()
{
    return decide(false);
}

// Runs one decision to its end: marks the tile busy, asks the gateway, reports a rejection, has
// the list refreshed and frees the tile. A failure skips the report and the refresh, and its text
// appears in the tile with both buttons enabled for another try.
QCoro::Task<void> PendingAgentTile::decide(bool approving)
{
    // approve and reject are public, so a call can come without a click on an enabled button.
    // Nothing is awaited between this check and setBusy, so a second call on the same thread finds
    // the flag set.
    if (m_busy)
        co_return;
    setBusy(true);
    m_error->hide();
    QPointer<PendingAgentTile> self(this);
    // What outlives the tile: the decision still reports and resolves.
    const std::function<void()> onResolved = m_onResolved;
    const PendingAgentRejected onRejected = m_onRejected;
    // Filled before the first co_await, while the members can still be read; the lookup and the
    // report below use this copy alone.
    const PendingAgentRejection rejection{m_machine, m_session, m_agent.agent.id, pendingAgentName(m_agent),
                                          m_agent.pendingServiceName};
    std::optional<QString> failure;
    try {
        auto contract = getIt().get<AgentsContract>();
        // After a decision whose answer did not come, or a refusal for an
        // agent decided already, the pending agents tell whether it still
        // waits; one that does not is not decided again.
        halvo_pluggable_ui::DecideOnce decision(this, u"pending agent decisions"_qs, rejection.agentId);
        // The lookup answers true when the agent is no longer among the pending ones, which means
        // that a decision has taken effect, and false while it still waits.
        decision
            .lookingUpOn(gatewayMaySayDecidedAlready)
            .lookingUp([contract, rejection](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
                for (const PendingAgent &pending : co_await contract->getPending(rejection.machine, rejection.session)) {
                    if (pending.agent.id == rejection.agentId)
                        co_return false;
                }
                co_return true;
            });
        // The id and the contract are captured by value, so the request does not depend on the
        // tile.
        co_await decision.run(approving ? u"approve"_qs : u"reject"_qs, [contract, approving, id = rejection.agentId] {
            return approving ? halvo_log::discardResult(contract->approve(id))
                             : halvo_log::discardResult(contract->reject(id));
        });
    } catch (...) {
        failure = halvo_log::reportedFailure(u"gateway_admin.pending_agents"_qs, {}, platform::Language::english);
    }
    // The report goes out after the gateway has taken the rejection, so the terminal session is
    // not told of one that failed. It is awaited, which keeps the tile busy until the report is
    // through.
    if (!failure && !approving && onRejected) {
        try {
            co_await onRejected(rejection);
        } catch (...) {
            // The rejection stands; its report is best effort.
        }
    }
    // Runs even if the tile is gone, since the list is out of date either way. It can lead to a
    // redraw that deletes this tile, so self is checked after it and not before.
    if (!failure && onResolved)
        onResolved();
    if (!self)
        co_return;
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
    }
    // Also reached after a success: the tile stays usable until a new list without its agent
    // removes it.
    setBusy(false);
}

// Builds every widget first and starts watching last, because redraw writes to the labels and the
// column.
PendingAgentsBanner::PendingAgentsBanner(std::shared_ptr<GatewayProviders> providers, QString machine,
                                         QString session, PendingAgentRejected onRejected, QString consoleUrl,
                                         QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_key{std::move(machine), std::move(session)}
    , m_onRejected(std::move(onRejected))
    , m_consoleUrl(std::move(consoleUrl))
{
    setObjectName(u"pendingAgentsBanner"_qs);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 6, 8, 6);
    m_column->setSpacing(6);
    m_more = gatewayText(QString(), this, 11, bubbleScheme().onSurfaceVariant);
    m_more->setObjectName(u"morePending"_qs);
    m_more->setWordWrap(true);
    m_more->hide();
    m_column->addWidget(m_more);
    m_failure = new QWidget(this);
    m_failure->setObjectName(u"pendingAgentsFailure"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_failure);
    auto *failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    m_failureText = gatewayText(QString(), m_failure, 12, bubbleScheme().error);
    m_failureText->setObjectName(u"pendingAgentsFailureText"_qs);
    m_failureText->setWordWrap(true);
    failureRow->addWidget(m_failureText, 1);
    auto *retry = new QPushButton(u"Try again"_qs, m_failure);
    retry->setObjectName(u"pendingAgentsRetry"_qs);
    failureRow->addWidget(retry, 0, Qt::AlignTop);
    connect(retry, &QPushButton::clicked, this,
            [this] { m_providers->pendingAgentsStreamProvider.invalidate(m_key); });
    m_failure->hide();
    // Put in front of the "more" line, so the column reads failure, tiles, more. redraw relies on
    // the failure row holding place 0.
    m_column->insertWidget(0, m_failure);
    hide();
    // Without a full key no watch is made and the banner stays hidden. redraw reads m_watch
    // without a check, so it must not be called in that case.
    if (m_key.machine.isEmpty() || m_key.session.isEmpty())
        return;
    QPointer<PendingAgentsBanner> self(this);
    m_watch = m_providers->pendingAgentsStreamProvider.watch(m_key, [self] {
        if (self)
            self->redraw();
    });
    // Draws the state that is there already, as another banner with the same key may have loaded
    // the list.
    redraw();
}

PendingAgentsBanner::~PendingAgentsBanner() = default;

// Goes through the layout, not m_tiles, so the tiles come in the order shown; the map would give
// them sorted by id. The cast skips the failure row and the "more" line.
QList<PendingAgentTile *> PendingAgentsBanner::tiles() const
{
    QList<PendingAgentTile *> shown;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto *tile = qobject_cast<PendingAgentTile *>(m_column->itemAt(i)->widget()))
            shown << tile;
    }
    return shown;
}

QString PendingAgentsBanner::moreText() const
{
    return m_more->isHidden() ? QString() : m_more->text();
}

QString PendingAgentsBanner::failureText() const
{
    // The row is what gets hidden, and the label inside keeps its last text, so the row decides
    // whether there is a failure.
    return m_failure->isHidden() ? QString() : m_failureText->text();
}

// Brings the widgets in line with the watched state. A value and an error can be there together,
// when a refresh failed over an earlier list; the failure row and the tiles are then both shown.
void PendingAgentsBanner::redraw()
{
    const AsyncValue<QList<PendingAgent>> &state = m_watch->state();
    // False both before a first list has come and for an empty one; the two are drawn alike.
    const bool listed = state.value && !state.value->isEmpty();
    if (state.error) {
        m_failureText->setText(
            listed ? u"The pending agents could not be refreshed (%1); the list may be out of date."_qs.arg(*state.error)
                   : u"The pending agents could not be loaded (%1)."_qs.arg(*state.error));
        m_failure->show();
    } else {
        m_failure->hide();
    }
    // Nothing to list, so the tiles go and the banner is visible just for an error. Deleting a
    // tile does not stop its decision. An entry whose tile is already gone holds null, which
    // delete ignores.
    if (!listed) {
        for (const auto &tile : std::as_const(m_tiles))
            delete tile.data();
        m_tiles.clear();
        m_more->hide();
        setVisible(state.error.has_value());
        return;
    }
    const QList<PendingAgent> &agents = *state.value;
    const QList<PendingAgent> shown = agents.mid(0, kShownAgents);
    // Tiles of agents still shown stay (with a decision in flight); the rest go.
    QMap<QString, QPointer<PendingAgentTile>> kept;
    // An unknown id and a tile deleted elsewhere both give a null pointer here, so in either case
    // a new tile is made below.
    for (const PendingAgent &agent : shown) {
        if (auto tile = m_tiles.value(agent.agent.id))
            kept.insert(agent.agent.id, tile);
    }
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (!kept.contains(it.key()))
            delete it.value().data();
    }
    m_tiles = kept;
    std::shared_ptr<GatewayProviders> providers = m_providers;
    const PendingAgentsContext key = m_key;
    // Captures the providers and the key instead of the banner, because a decision may call this
    // after the banner is gone.
    const auto onResolved = [providers, key] { providers->pendingAgentsStreamProvider.invalidate(key); };
    for (int i = 0; i < shown.size(); ++i) {
        PendingAgentTile *tile = m_tiles.value(shown[i].agent.id);
        if (!tile) {
            tile = new PendingAgentTile(shown[i], m_key.machine, m_key.session, m_onRejected, onResolved, this);
            m_tiles.insert(shown[i].agent.id, tile);
        }
        // Taking each tile out and putting it back at i + 1 gives the list's order after the
        // failure row. With tiles A, B, C and a new list B, C, tile A is deleted, B moves to place
        // 1 and C to place 2. Removing a new tile that is not in the layout yet does nothing.
        m_column->removeWidget(tile);
        m_column->insertWidget(i + 1, tile);
    }
    // Five waiting agents give three tiles and "+2 more pending"; with two agents, mid returns
    // both and the line is hidden.
    const qsizetype more = agents.size() - shown.size();
    if (more > 0) {
        m_more->setText(u"+%1 more pending — see %2 → Agents"_qs.arg(QString::number(more), m_consoleUrl));
        m_more->show();
    } else {
        m_more->hide();
    }
    show();
}

} // namespace gateway_admin
