/*
 * Shows pending activation requests as cards and sends the user's grant or deny for each of them.
 * Loads run through m_poll, which calls load(); its outcome lands in m_requests, m_error and
 * m_loaded, and rebuild() then draws the whole body anew from these. A click on a card goes
 * through decide() to decideRequest(), which marks the id in m_busy, sends the decision, drops the
 * request from the local list and loads again. Cards read m_busy only while they are built, so a
 * change to any of these members shows up only after another rebuild().
 */
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::readString;
using halvo_pluggable_ui::MaterialIcon;

namespace {

} // namespace

// Sets up the fixed parts once: page bar, body box and the notice for an outdated list. The
// service is kept by reference and has to outlive the screen, while count may be null.
ActivationInboxScreen::ActivationInboxScreen(QString machine, const KavraApiService &api,
                                             std::shared_ptr<platform::Clipboard> clipboard,
                                             ActivationPendingCount *count, QWidget *parent)
    : QWidget(parent)
    , m_machine(std::move(machine))
    , m_api(api)
    , m_clipboard(std::move(clipboard))
    , m_count(count)
    , m_poll(kRefreshInterval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return load(ticket); }, this)
{
    setObjectName(u"activationInbox"_qs);
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, u"Agent-Aktivierungen"_qs);
    auto *refreshButton = halvo_pluggable_ui::makeIconButton(u"activationRefresh"_qs, MaterialIcon("refresh"),
                                                             u"Aktualisieren"_qs, {}, 22, bar);
    connect(refreshButton, &QToolButton::clicked, this, &ActivationInboxScreen::refresh);
    bar->addAction(refreshButton);
    // The retry callback below is handed to another function, so it holds a guarded pointer that
    // turns null when the screen is destroyed.
    QPointer self(this);
    auto *bodyBox = new QWidget(this);
    m_body = new QVBoxLayout(bodyBox);
    m_body->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(bodyBox);
    // The cast is unchecked and relies on setUpPage having given the page a QVBoxLayout. The
    // stretch factor is looked up by widget, so bodyBox must already be in the layout; with it the
    // body takes the spare height and the notice below only what it needs.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(bodyBox, 1);
    // Under the list, which gives up room at its foot: no row moves.
    m_stale = staleListNotice(this, m_staleText, [self] {
        if (self)
            self->refresh();
    });
    layout()->addWidget(m_stale);

    // rebuild() writes to m_body, m_stale and m_staleText, so it can run only after all three are
    // set. Called before the first load has finished, it shows the progress ring, as m_loaded is
    // still false.
    rebuild();
    refresh();
    halvo_pluggable_ui::pollWhileShown(m_poll, this);
    m_poll.start();
}

ActivationInboxScreen::~ActivationInboxScreen() = default;

void ActivationInboxScreen::refresh()
{
    // A slot has nobody to await the task, so it is handed to runDetached. Failures of the request
    // itself are caught in load() and end up in m_error.
    halvo_log::runDetached(m_poll.refresh());
}

void ActivationInboxScreen::decide(const QString &id, const QString &decision)
{
    halvo_log::runDetached(decideRequest(id, decision));
}

// Fetches the pending requests for m_poll and stores either the new list or the failure text. On
// failure m_requests is left as it was, so a list from an earlier load stays visible.
QCoro::Task<void> ActivationInboxScreen::load(const halvo_pluggable_ui::LoadTicket &load)
{
    std::optional<QList<Json>> loaded;
    QString failure;
    try {
        loaded = co_await m_api.listAgentActivationPending();
    } catch (...) {
        // The failure text is taken inside the handler, since the current exception is available
        // only there.
        failure = halvo_log::reportedFailure(u"screen_agent.activation_inbox"_qs);
    }
    // The ticket is checked after the await and before any member is written, so a load whose
    // ticket no longer holds leaves the screen's state alone.
    if (!load)
        co_return;
    // Set after a failed load too: it means that a first answer has come, good or bad, and it ends
    // the progress ring for good.
    m_loaded = true;
    if (loaded) {
        m_requests = std::move(loaded);
        m_error.reset();
    } else {
        m_error = failure;
    }
    rebuild();
}

// Sends one decision and keeps the request's id in m_busy from before the call until the reload
// after it. The id and decision are taken by value because the coroutine goes on after the
// caller's strings may be gone.
QCoro::Task<void> ActivationInboxScreen::decideRequest(QString id, QString decision)
{
    // A second click on a request that is already being decided ends here, so one screen has at
    // most one decision per id under way.
    if (m_busy.contains(id))
        co_return;
    QPointer self(this);
    m_busy.insert(id);
    rebuild();
    bool decided = false;
    // The lambdas below capture this pointer and copies of the strings instead of the screen, so
    // they touch no member of a screen that may be closed meanwhile.
    const KavraApiService *api = &m_api;
    // A decision whose answer did not come: the next one, from any page,
    // reads the pending requests first; one no longer pending is decided.
    halvo_pluggable_ui::DecideOnce once(this, u"agent activation decisions"_qs, id);
    // Answers whether the earlier decision took effect, judged by a fresh list: an id still listed
    // gives false, an id that is gone gives true. With "a" and "b" pending, a lookup for "b" gives
    // false; once only "a" is listed, it gives true.
    once.lookingUp([api, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
        for (const Json &request : co_await api->listAgentActivationPending()) {
            if (readString(request, "id") == id)
                co_return false;
        }
        co_return true;
    });
    try {
        co_await once.run(decision, [api, id, decision] { return api->decideAgentActivation(id, decision); });
        // Reached only when run() did not throw, so the steps below can tell success from failure
        // without looking at the error again.
        decided = true;
    } catch (...) {
        if (self) {
            // Captured here because the detached report may go on after this handler has ended.
            // Since that report isn't awaited, the buttons come back without waiting for it.
            const halvo_log::CaughtError error = halvo_log::CaughtError::current();
            Json extra{{"id", halvo_base::toStdString(id)}, {"decision", halvo_base::toStdString(decision)}};
            halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_clipboard, u"Aktivierung fehlgeschlagen."_qs,
                                                                    error, u"activation.decide"_qs,
                                                                    halvo_log::stackForReport(), extra));
        }
    }
    // The screen may have been destroyed during the await; from here on members are used, so a
    // null self must end the coroutine.
    if (!self)
        co_return;
    // m_count is a QPointer: it is null when no counter was given and also when the counter has
    // been destroyed since.
    if (decided && m_count)
        m_count->refresh();
    if (decided && m_requests) {
        // The decided card goes at once, without waiting for the server: with requests a, b and c,
        // deciding b redraws the list as a and c, and the reload then replaces it with the
        // server's list.
        m_requests->removeIf([&](const Json &request) { return readString(request, "id") == id; });
        rebuild();
        co_await m_poll.refresh();
        if (!self)
            co_return;
    }
    // The id is released only after the reload. Should a load bring the request back in the
    // meantime, its card is still drawn with disabled buttons. After a failed decision this is the
    // step that makes the buttons usable again.
    m_busy.remove(id);
    rebuild();
}

QWidget *ActivationInboxScreen::card(const Json &request, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    const QString id = readString(request, "id");
    // A request without a kind counts as a permission, and so does one with a kind other than
    // "gateway".
    const bool gateway = readString(request, "kind", u"permission"_qs) == u"gateway";
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"activationCard"_qs);
    // The selector names the frame's object, because QLabel is itself a QFrame and a plain QFrame
    // rule would draw the border around the labels inside as well.
    frame->setStyleSheet(u"QFrame#activationCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        scheme.surfaceContainerLow.name(), scheme.outlineVariant.name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(gateway ? MaterialIcon("cloud_sync") : MaterialIcon("key"), scheme.primary, 20, frame));
    auto *title = new QLabel(readString(request, "title", u"Aktivierung"_qs), frame);
    title->setObjectName(u"activationTitle"_qs);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title, 1);
    auto *chip = new QLabel(gateway ? u"Gateway"_qs : u"Permission"_qs, frame);
    chip->setObjectName(u"activationKind"_qs);
    chip->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; }"_qs.arg(
        scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name()));
    QFont small = chip->font();
    // Relative to the chip's own font, so 10 pt becomes 8.5 pt. The detail and agent lines below
    // reuse this size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chip->setFont(small);
    head->addWidget(chip);
    column->addLayout(head);

    const QString body = readString(request, "body");
    if (!body.isEmpty())
        column->addWidget(tintedLabel(body, scheme.onSurface, frame));
    const QString detail = readString(request, "detail");
    if (!detail.isEmpty()) {
        QLabel *label = tintedLabel(detail, scheme.onSurfaceVariant, frame);
        label->setFont(small);
        column->addWidget(label);
    }
    QLabel *from = tintedLabel(u"von "_qs + readString(request, "agent_id", u"?"_qs), scheme.outline, frame);
    from->setObjectName(u"activationAgent"_qs);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(small.pointSizeF());
    from->setFont(mono);
    column->addWidget(from);

    const bool busy = m_busy.contains(id);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *deny = new QPushButton(u"Ablehnen"_qs, frame);
    deny->setObjectName(u"activationDeny"_qs);
    deny->setFlat(true);
    deny->setEnabled(!busy);
    actions->addWidget(deny);
    // While a decision is under way, the ring stands between the two buttons and the grant button
    // loses its icon.
    if (busy)
        actions->addWidget(new halvo_pluggable_ui::ProgressRing(16, 2.0, frame));
    QPushButton *grant = halvo_pluggable_ui::makeFilledButton(u"activationGrant"_qs, MaterialIcon("bolt"),
                                                              u"Aktivieren"_qs, frame);
    if (busy)
        grant->setIcon(QIcon());
    grant->setEnabled(!busy);
    actions->addWidget(grant);
    column->addLayout(actions);
    // The id is captured by value: request refers to an element of m_requests, which a later load
    // replaces.
    connect(deny, &QPushButton::clicked, this, [this, id] { decide(id, u"deny"_qs); });
    connect(grant, &QPushButton::clicked, this, [this, id] { decide(id, u"grant"_qs); });
    return frame;
}

void ActivationInboxScreen::rebuild()
{
    // Keep the reader's place in the list across the rebuild.
    int scrolled = 0;
    // Only the list state is a scroll area. For the other states, and for the null m_content of
    // the first call, the cast gives null and the position stays 0.
    if (auto *scroll = qobject_cast<QScrollArea *>(m_content))
        scrolled = scroll->verticalScrollBar()->value();
    delete m_content;
    m_content = nullptr;
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QWidget *parent = m_body->parentWidget();
    // The order of the cases matters: no answer yet, then a failure with nothing to show, then an
    // empty list, then the cards. If an empty list was loaded and the next load fails, m_requests
    // still has a value, so the empty message stays and the notice below reports the failure.
    if (!m_loaded) {
        m_content = new QWidget(parent);
        auto *center = new QVBoxLayout(m_content);
        center->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, m_content), 0, Qt::AlignCenter);
    } else if (m_error && !m_requests) {
        m_content = new QWidget(parent);
        m_content->setObjectName(u"activationError"_qs);
        halvo_pluggable_ui::markAsFailureDisplay(m_content);
        auto *column = new QVBoxLayout(m_content);
        column->addStretch(1);
        column->addWidget(iconLabel(MaterialIcon("error_outline"), scheme.error, 40, m_content), 0, Qt::AlignHCenter);
        QLabel *message = tintedLabel(u"Konnte Aktivierungen nicht laden."_qs, scheme.onSurface, m_content);
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        QLabel *details = tintedLabel(*m_error, scheme.onSurfaceVariant, m_content);
        details->setAlignment(Qt::AlignCenter);
        details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(details);
        QPushButton *again = halvo_pluggable_ui::makeFilledButton(u"activationRetry"_qs, MaterialIcon("refresh"),
                                                                  u"Nochmal"_qs, m_content);
        connect(again, &QPushButton::clicked, this, &ActivationInboxScreen::refresh);
        column->addWidget(again, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else if (!m_requests || m_requests->isEmpty()) {
        m_content = new QWidget(parent);
        m_content->setObjectName(u"activationEmpty"_qs);
        auto *column = new QVBoxLayout(m_content);
        column->addStretch(1);
        column->addWidget(iconLabel(MaterialIcon("check_circle_outline"), scheme.outline, 40, m_content), 0,
                          Qt::AlignHCenter);
        QLabel *message = tintedLabel(u"Keine offenen Aktivierungen."_qs, scheme.outline, m_content);
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        column->addStretch(1);
    } else {
        auto [scroll, column] = scrollingColumn(parent, u"activationList"_qs, 16, 12, 8);
        // The parent given to card() is only a first one; adding the card to the column moves it
        // under the widget that owns that layout.
        for (const Json &request : *m_requests)
            column->addWidget(card(request, scroll->widget()));
        column->addStretch(1);
        QPointer self(this);
        halvo_pluggable_ui::PullToRefresh::install(scroll, [self] {
            if (self)
                self->refresh();
        });
        scroll->verticalScrollBar()->setValue(scrolled);
        m_content = scroll;
    }
    m_body->addWidget(m_content);
    // The list of an earlier load stays, said to be maybe out of date.
    const bool stale = m_error && m_requests;
    // Both are set on each rebuild, so the first successful load after a failure clears the text
    // and hides the notice.
    m_staleText->setText(stale ? staleListText(*m_error) : QString());
    m_stale->setVisible(stale);
}

} // namespace halvo_ai_kavra_app
