/*
 * Lets the user enter an item id, then shows that item's audit events as a time line and the
 * outcome of a chain check as a banner above it. Each of the two requests clears its old result,
 * awaits the client and writes back only if its ticket still holds. Drawing is kept apart from
 * loading: render() picks the body's page from the loading flag, the error and the events, while
 * renderBanner() depends on the verdict alone. Whoever changes one of these members has to call
 * the matching render method afterwards.
 */
#include "attention_admin/views/audit_view.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_split_view.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_attention::AuditEvent;
using halvo_attention::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Strings are taken as they are, because dump() would quote and escape them. Everything else
// becomes JSON text: "open" reads open, 3 reads 3 and a nested object reads {"a":1}.
QString auditValueText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

AuditContent::AuditContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"attention-audit"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"attention-audit-id"_qs);
    m_field->setPlaceholderText(u"Enter attention item ID..."_qs);
    m_field->addAction(halvo_pluggable_ui::materialQIcon(MaterialIcon("search"), QColor(), 20), QLineEdit::LeadingPosition);
    m_field->setMinimumHeight(36);
    halvo_pluggable_ui::markAsSearchField(m_field);
    bar->addWidget(m_field, 1);
    auto *load = halvo_pluggable_ui::makeFilledButton(u"attention-audit-load"_qs, MaterialIcon("history"),
                                                      u"Load Trail"_qs, this);
    bar->addWidget(load);
    auto *verify = halvo_pluggable_ui::makeOutlinedButton(u"attention-audit-verify"_qs, MaterialIcon("verified"),
                                                          u"Verify Chain"_qs, this);
    bar->addWidget(verify);
    column->addWidget(halvo_pluggable_ui::readableMeasure(bar, this));
    m_bannerSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_bannerSlot);
    slot->setContentsMargins(16, 8, 16, 8);
    // Hiding the whole slot, not just emptying it, also removes its margins from the column while
    // there is no verdict.
    m_bannerSlot->hide();
    column->addWidget(m_bannerSlot);
    column->addWidget(attentionDivider(Qt::Horizontal, this));
    m_body = new QStackedWidget(this);
    // Page 0 is the spinner and stays for good; page 1 is a placeholder that render() replaces
    // with each result.
    m_body->addWidget(attentionSpinner(m_body));
    m_body->addWidget(new QWidget(m_body));
    column->addWidget(m_body, 1);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(loadTrail()); });
    connect(load, &QPushButton::clicked, this, [this] { halvo_log::runDetached(loadTrail()); });
    connect(verify, &QPushButton::clicked, this, [this] { halvo_log::runDetached(verifyChain()); });
    // Runs last because it needs m_body with both pages. With nothing loaded yet it shows the
    // prompt for an id.
    render();
}

// Setting the text does not emit returnPressed, so the trail is loaded once, by the call below. A
// blank id clears the field but leaves the shown trail alone, as loadTrail() then returns early.
QCoro::Task<void> AuditContent::open(QString itemId)
{
    m_field->setText(itemId);
    co_await loadTrail();
}

// A blank id returns before any state is touched or a ticket is started, so it disturbs neither
// the shown trail nor a load under way. The earlier events stay in m_events during a load and
// after a failed one; render() puts the spinner or the error in front of them.
QCoro::Task<void> AuditContent::loadTrail()
{
    const QString id = m_field->text().trimmed();
    if (id.isEmpty())
        co_return;
    m_loading = true;
    m_error.reset();
    m_verdict.reset();
    m_checks.cancel(); // a check still running no longer speaks for what is shown
    renderBanner();
    render();
    // The coroutine's own share keeps the client alive across the await, even if this widget is
    // destroyed meanwhile.
    const auto client = m_client;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    std::optional<QList<AuditEvent>> events;
    std::optional<QString> error;
    try {
        events = co_await client->audit().getItemAuditTrail(id);
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.audit"_qs, {}, platform::Language::english);
    }
    // Tested before any member is touched. A load that has been overtaken must also leave
    // m_loading alone, since the newer load clears it when it ends.
    if (!ticket)
        co_return;
    if (events)
        m_events = std::move(*events);
    m_error = std::move(error);
    m_loading = false;
    render();
}

// Leaves m_loading and m_error untouched, so the body does not change during a check.
QCoro::Task<void> AuditContent::verifyChain()
{
    const QString id = m_field->text().trimmed();
    if (id.isEmpty())
        co_return;
    // The old verdict goes before the request starts, so that it cannot be read as the answer to
    // the check now running.
    m_verdict.reset();
    renderBanner();
    const auto client = m_client;
    const halvo_pluggable_ui::LoadTicket ticket = m_checks.start(this);
    std::optional<Json> answer;
    std::optional<QString> error;
    try {
        answer = co_await client->audit().verifyChain(id);
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.audit"_qs, {}, platform::Language::english);
    }
    if (!ticket)
        co_return;
    // `answer` is empty only when the call threw, and then `error` holds the text to show.
    m_verdict = answer ? auditVerdict(*answer) : auditVerificationFailure(error.value_or(QString()));
    renderBanner();
}

// Rebuilds the slot from m_verdict, so at most one banner is in its layout however often this
// runs.
void AuditContent::renderBanner()
{
    while (QLayoutItem *item = m_bannerSlot->layout()->takeAt(0)) {
        // takeAt() hands over the layout item only. The banner is still a child of the slot and
        // has to be deleted on its own.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_bannerSlot->setVisible(bool(m_verdict));
    if (!m_verdict)
        return;
    QFrame *banner = nullptr;
    // Each kind needs a case here: `banner` starts as null and is used right after the switch.
    switch (m_verdict->kind) {
    case AuditVerdict::valid:
        banner = attentionBanner(MaterialIcon("verified"), m_verdict->text, QColor(0xFF10B981), m_bannerSlot);
        break;
    case AuditVerdict::broken:
        banner = attentionBanner(MaterialIcon("remove_moderator"), m_verdict->text, QColor(0xFFEF4444), m_bannerSlot);
        break;
    case AuditVerdict::failed:
        banner = attentionBanner(MaterialIcon("info_outline"), m_verdict->text, QColor(0xFF6B7280), m_bannerSlot);
        break;
    }
    m_bannerSlot->layout()->addWidget(banner);
    // The slot may be on screen already, and a child made after its parent was shown starts out
    // hidden.
    banner->show();
}

// Loading comes before an error, an error before the events. While loading, the last page stays in
// the stack unseen and is replaced only when the load has ended.
void AuditContent::render()
{
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    QWidget *page = nullptr;
    if (m_error) {
        page = new EmptyState(MaterialIcon("error_outline"), u"Failed to load audit trail"_qs, *m_error);
        halvo_pluggable_ui::markAsFailureDisplay(page);
    } else if (m_events.isEmpty()) {
        page = new EmptyState(MaterialIcon("history"), u"Enter an item ID to view its audit trail"_qs,
                              u"The audit trail shows every event in the lifecycle of an attention item."_qs);
    } else {
        page = timeline();
    }
    QWidget *old = m_body->widget(1);
    // The new page pushes the old one from 1 to 2, and the removal leaves two pages again with the
    // spinner still at 0.
    m_body->insertWidget(1, page);
    m_body->removeWidget(old);
    old->deleteLater();
    m_body->setCurrentIndex(1);
}

// Each event is a row with a rail on the left, made of a dot and a line, and its texts on the
// right. The result has no parent; render() gives it to the stack.
QWidget *AuditContent::timeline()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    for (int i = 0; i < m_events.size(); ++i) {
        const AuditEvent &event = m_events.at(i);
        const AuditEventStyle style = auditEventStyle(event.eventType);
        const QColor color = QColor::fromRgba(style.argb);
        // The last event has no line below its dot: three events give two lines, a single event
        // none.
        const bool last = i == m_events.size() - 1;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *rail = new QVBoxLayout;
        rail->setSpacing(0);
        QColor fill = color;
        fill.setAlphaF(0.15);
        const auto icon = halvo_pluggable_ui::materialIconByName(QString::fromLatin1(style.icon));
        // An icon name that is not found leaves the dot empty but keeps its colour and size.
        QLabel *dot = attentionCircle(icon ? halvo_pluggable_ui::materialIconText(*icon) : QString(), true, 28, fill,
                                      color, content);
        dot->setFont(halvo_pluggable_ui::materialIconFont(14));
        dot->setObjectName(u"attention-audit-dot"_qs);
        rail->addWidget(dot, 0, Qt::AlignHCenter);
        if (!last) {
            // The line stretches to the bottom of its row and so meets the next dot. This works
            // because rail and column have no spacing; the gap between events is the text's bottom
            // margin of 16, which lies inside the row.
            QFrame *line = attentionDivider(Qt::Vertical, content);
            line->setObjectName(u"attention-audit-line"_qs);
            line->setMinimumHeight(40);
            rail->addWidget(line, 1, Qt::AlignHCenter);
        } else {
            // Holds the last dot at the top of its row, level with the others.
            rail->addStretch(1);
        }
        row->addLayout(rail);

        auto *text = new QVBoxLayout;
        text->setSpacing(4);
        text->setContentsMargins(0, 4, 0, 16);
        auto *head = new QHBoxLayout;
        QLabel *type = attentionText(event.eventType, 14, QFont::DemiBold, content);
        type->setObjectName(u"attention-audit-type"_qs);
        head->addWidget(type, 1);
        QLabel *time = attentionLabel(auditTimeText(event.occurredAt), 12, QFont::Normal, content);
        time->setObjectName(u"attention-audit-time"_qs);
        head->addWidget(time);
        text->addLayout(head);
        // The reference is optional: type user with reference u7 reads "user (u7)", without one
        // just "user".
        QLabel *actor = attentionLabel(event.actorType + (event.actorRef ? u" (%1)"_qs.arg(*event.actorRef) : QString()),
                                       12, QFont::Normal, content);
        actor->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(actor);
        // Only an object with entries gets a box; null, an empty object, a list or a bare value
        // shows nothing. Each entry becomes one line, such as "count: 2".
        if (event.payload.is_object() && !event.payload.empty()) {
            QStringList lines;
            for (const auto &[key, value] : event.payload.items())
                lines.append(QString::fromStdString(key) + u": "_qs + auditValueText(value));
            auto *box = new QFrame(content);
            box->setObjectName(u"attention-audit-payload"_qs);
            QColor ground = attentionScheme().surfaceContainer;
            ground.setAlphaF(0.5);
            box->setStyleSheet(u"QFrame#attention-audit-payload { background: %1; border-radius: 4px; }"_qs.arg(
                AttentionStyles::css(ground)));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(8, 8, 8, 8);
            QLabel *payload = attentionMonoText(lines.join(u'\n'), 11, box);
            payload->setObjectName(u"attention-audit-payload-text"_qs);
            boxLayout->addWidget(payload);
            text->addWidget(box);
        }
        row->addLayout(text, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return attentionScroller(content, nullptr);
}

} // namespace attention_admin
