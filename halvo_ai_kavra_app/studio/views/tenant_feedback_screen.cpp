/*
 * Fetches the feedback units of one tenant and rebuilds the column below the page bar from the
 * state of the load. Choosing a filter stores it and calls reload(), which starts a request;
 * showOutcome() then draws once for the start and again when the request ends. The column keeps no
 * state of its own: spinner, error, summary, chips and groups are drawn afresh from m_load, the
 * two chosen filters and the known choices.
 */
#include "halvo_ai_kavra_app/studio/views/tenant_feedback_screen.h"

#include "halvo_ai_kavra_app/studio/views/feedback_units_section.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

TenantFeedbackScreen::TenantFeedbackScreen(StudioServices services, StudioTenantRef tenant, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tenant(std::move(tenant))
{
    setObjectName(u"tenantFeedbackScreen"_qs);
    setUpStudioPage(this, u"Rückmeldungen · "_qs + m_tenant.tenant);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget() below gives it to the scroll area. Body and
    // column stay for the life of the screen; redrawing replaces just the column's items.
    m_body = new QWidget;
    m_body->setObjectName(u"tenantFeedbackBody"_qs);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(10);
    scroll->setWidget(m_body);
    // This layout was installed by setUpStudioPage(), so that call has to come first.
    layout()->addWidget(scroll);
    // Comes last because reload() draws at once and needs m_column.
    reload();
}

// An empty optional drops the filter. A chip reaches this through its row's callback, and the
// redraw then takes that same row out of the column. The status filter stays as it is, so both can
// apply together.
void TenantFeedbackScreen::selectAuthor(std::optional<QString> author)
{
    m_author = std::move(author);
    reload();
}

void TenantFeedbackScreen::selectStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    reload();
}

void TenantFeedbackScreen::reload()
{
    // Copies let the running request keep the tenant and filters it began with, even if a chip
    // changes the members meanwhile.
    auto client = m_services.client;
    const QString tenant = m_tenant.tenant;
    const auto author = m_author;
    const auto status = m_status;
    m_load.start(
        this,
        [client, tenant, author, status]() -> QCoro::Task<FeedbackAnswer> {
            co_return readFeedbackAnswer(co_await client->getTenantFeedback(tenant, author, status));
        },
        [this, unfiltered = !author && !status] {
            if (const FeedbackAnswer *answer = m_load.value(); answer && unfiltered) {
                // The chips offer what the unfiltered sweep knows.
                m_authors = answer->authors;
                // A filtered answer leaves both lists alone; otherwise picking one author could
                // shrink the choices to that author and take away the way back.
                m_statuses = answer->statuses;
            }
            // Draws before settled() is emitted, so a listener finds the finished column.
            showOutcome();
            emit settled();
        });
    // Shows the spinner for the load just started, in place of the previous outcome.
    showOutcome();
}

void TenantFeedbackScreen::showOutcome()
{
    clearStudioLayout(m_column);
    if (m_load.isRunning()) {
        m_column->addStretch(1);
        m_column->addWidget(studioSpinner(m_body));
        m_column->addStretch(1);
        return;
    }
    if (const auto *error = m_load.failure()) {
        // Retrying goes through reload(), which still has the chosen author and status.
        m_column->addWidget(studioInlineError(u"Tenant-Rückmeldungen konnten nicht geladen werden."_qs, *error,
                                              u"tenant_feedback.load"_qs,
                                              Json{{"tenant", halvo_base::toStdString(m_tenant.tenant)}},
                                              [this] { reload(); }, m_services.clipboard, m_body));
        m_column->addStretch(1);
        return;
    }
    // The dereference relies on the two returns above: a load neither running nor failed is taken
    // to hold a value.
    const FeedbackAnswer &answer = *m_load.value();
    QVBoxLayout *card = nullptr;
    auto *summary = studioCard(m_body, card, shellScheme().surfaceContainerHighest);
    summary->setObjectName(u"studioCard"_qs);
    // Without a count in the answer the number of records stands in: 7 records and no count give
    // 7.
    auto *count = new QLabel(sweepSummary(answer.count.value_or(answer.records.size()), answer.perEntity), summary);
    count->setObjectName(u"sweepSummary"_qs);
    QFont big = count->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setWeight(QFont::DemiBold);
    count->setFont(big);
    card->addWidget(count);
    auto *note = studioSmallLabel(u"tenant-weite Aggregation (§3.3)"_qs, shellScheme().outline, summary);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    card->addWidget(note);
    m_column->addWidget(summary);
    // A row needs two choices to be of use; with one status there is nothing to pick between.
    if (m_statuses.size() >= 2) {
        m_column->addWidget(new FeedbackFilterChipRow(
            u"Status"_qs, m_statuses, m_status, [this](std::optional<QString> v) { selectStatus(std::move(v)); },
            [](const QString &s) { return QColor::fromRgba(feedbackStatusColor(s)); }, m_body));
    }
    if (m_authors.size() >= 2) {
        m_column->addWidget(new FeedbackFilterChipRow(u"Autor"_qs, m_authors, m_author,
                                                      [this](std::optional<QString> v) { selectAuthor(std::move(v)); },
                                                      {}, m_body));
    }
    // The chip rows are already in place here, so a filter that matches nothing can still be
    // changed.
    if (answer.records.isEmpty()) {
        auto *none = new QLabel(u"Keine Rückmeldungen für diesen Filter."_qs, m_body);
        none->setObjectName(u"sweepEmpty"_qs);
        none->setAlignment(Qt::AlignCenter);
        m_column->addSpacing(24);
        m_column->addWidget(none);
    } else {
        const QList<FeedbackGroup> groups = entityGroups(answer.records);
        const QFont mono = studioMonoFont(10.5);
        for (const FeedbackGroup &group : groups) {
            // A lone group starts open, while with two or more each starts closed.
            auto *expandable = new StudioExpandable(
                studioIcon(MaterialIcon("description"), m_tenant.tenantColor, 20, nullptr), group.title,
                feedbackCountText(group.records.size()) + u" · "_qs + group.key, groups.size() == 1, m_body, nullptr,
                &mono);
            expandable->setObjectName(u"sweepEntity:"_qs + group.key);
            for (const Json &record : group.records)
                expandable->body()->addWidget(feedbackUnitTile(record, m_tenant.tenantColor, true, expandable));
            m_column->addWidget(expandable);
        }
    }
    m_column->addStretch(1);
}

} // namespace halvo_ai_kavra_app::studio
