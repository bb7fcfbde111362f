#include "attention_admin/views/attention_profile_views.h"

#include "attention_admin/models/attention_forms.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_split_view.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_smart_forms/views/smart_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_attention::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

const QColor kProfileGreen(0xFF10B981);

QFrame *profileCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"attention-card"_qs);
    card->setStyleSheet(u"QFrame#attention-card { background: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        AttentionStyles::css(attentionScheme().surfaceContainerLow),
        AttentionStyles::css(attentionScheme().outlineVariant)));
    return card;
}

void addSectionHeading(QVBoxLayout *column, MaterialIcon icon, const QString &text, QWidget *parent)
{
    column->addSpacing(24);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(attentionIconLabel(icon, 20, attentionScheme().primary, parent));
    row->addWidget(attentionLabel(text, 16, QFont::DemiBold, parent), 1);
    column->addLayout(row);
    column->addSpacing(12);
}

// A card row: leading widget, title and subtitle, optional trailing widget.
QFrame *profileRowCard(QWidget *leading, const QString &title, const QString &subtitle, QWidget *trailing,
                       QWidget *parent)
{
    QFrame *card = profileCard(parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    leading->setParent(card);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(attentionText(title, 14, QFont::Medium, card));
    auto *sub = attentionText(subtitle, 12, QFont::Normal, card);
    sub->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(sub);
    row->addLayout(text, 1);
    if (trailing) {
        trailing->setParent(card);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return card;
}

// The card of an empty list: icon, text and an outlined button without action.
QFrame *profileEmptyCard(MaterialIcon icon, const QString &text, const QString &button, QWidget *parent)
{
    QFrame *card = profileCard(parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(attentionIconLabel(icon, 24, attentionScheme().outline, card));
    row->addWidget(attentionText(text, 14, QFont::Normal, card), 1);
    row->addWidget(halvo_pluggable_ui::makeOutlinedButton(QString(), MaterialIcon("add"), button, card));
    return card;
}

} // namespace

AttentionProfileView::AttentionProfileView(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                           const QString &name, QString submitLabel, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_submitLabel(std::move(submitLabel))
{
    setObjectName(name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_stack->addWidget(attentionSpinner(m_stack));
    m_failed = new QWidget(m_stack);
    m_stack->addWidget(m_failed);

    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(700);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    centre->addStretch(1);
    centre->addWidget(inner, 100);
    centre->addStretch(1);
    auto *scroll = attentionScroller(content, m_stack);
    m_stack->addWidget(scroll);

    m_bannerTimer = new QTimer(this);
    m_bannerTimer->setSingleShot(true);
    m_bannerTimer->setInterval(kBannerMs);
    connect(m_bannerTimer, &QTimer::timeout, this, [this] {
        m_success.reset();
        renderBanner();
    });
}

void AttentionProfileView::reload()
{
    halvo_log::runDetached(load());
}

void AttentionProfileView::showSpinner()
{
    m_stack->setCurrentIndex(0);
}

void AttentionProfileView::showFailed(QWidget *panel)
{
    m_stack->insertWidget(1, panel);
    m_stack->removeWidget(m_failed);
    m_failed->deleteLater();
    m_failed = panel;
    m_stack->setCurrentIndex(1);
}

void AttentionProfileView::showContent()
{
    m_stack->setCurrentIndex(2);
}

void AttentionProfileView::addForm(const Json &schema, const Json &initialData, bool showDescriptions)
{
    auto config = showDescriptions ? halvo_smart_forms::SmartFormConfig::withoutRequiredMarkers()
                                   : halvo_smart_forms::SmartFormConfig::withoutDescriptions();
    m_form = new halvo_smart_forms::SmartForm(schema, initialData, config, nullptr, m_column->parentWidget());
    m_form->setObjectName(objectName() + u"-form"_qs);
    m_form->setShowSubmitButton(true);
    m_column->addWidget(m_form);
    m_form->setSubmitLabel(m_submitLabel);
    m_form->setSubmitAction([this](Json output) { return save(std::move(output)); }, u"Saving..."_qs);
    QPointer<AttentionProfileView> self(this);
    m_form->submitGuard()->setErrorSink([self](std::exception_ptr error) {
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(
                self, halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error), u"attention_admin.profile"_qs,
                                                 self->failureMessage(), platform::Language::english));
    });
}

bool AttentionProfileView::isSaving() const
{
    return m_form && m_form->submitGuard()->isBusy();
}

QCoro::Task<void> AttentionProfileView::save(Json output)
{
    m_success.reset();
    renderBanner();
    QPointer<AttentionProfileView> self(this);
    co_await put(bodyFor(output));
    if (!self)
        co_return;
    m_success = successMessage();
    renderBanner();
    m_bannerTimer->start();
}

void AttentionProfileView::renderBanner()
{
    // Over the window, where it moves nothing: a line above the form would
    // push the form down under the pointer resting on its save button.
    if (m_success)
        halvo_pluggable_ui::MessageBar::show(this, *m_success, kProfileGreen, std::chrono::milliseconds(kBannerMs));
}

PreferencesContent::PreferencesContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                       QWidget *parent)
    : AttentionProfileView(std::move(client), u"attention-preferences"_qs, u"Save Preferences"_qs, parent)
{
    reload();
}

QCoro::Task<void> PreferencesContent::load()
{
    m_loading = true;
    m_error.reset();
    showSpinner();
    const auto client = m_client;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    QPointer<PreferencesContent> self(this);
    std::optional<halvo_attention::PreferenceProfile> profile;
    std::optional<QString> error;
    try {
        profile = co_await client->preferences().getMyPreferences();
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.profile"_qs, {}, platform::Language::english);
    }
    if (!ticket)
        co_return;
    m_loading = false;
    m_error = error;
    if (profile)
        m_values = preferenceFormValues(*profile);
    if (!m_values) {
        showFailed(attentionFailedPanel(u"Failed to load preferences"_qs, m_error.value_or(QString()),
                                        [self] { if (self) self->reload(); }));
        co_return;
    }
    showForm();
}

void PreferencesContent::showForm()
{
    if (!m_built) {
        m_built = true;
        column()->addWidget(attentionLabel(u"Notification Preferences"_qs, 24, QFont::Normal, this));
        column()->addSpacing(8);
        QLabel *line = attentionText(
            u"Control how and when you receive notifications for different urgency levels."_qs, 14,
            QFont::Normal, this);
        line->setForegroundRole(QPalette::PlaceholderText);
        column()->addWidget(line);
        column()->addSpacing(16);
        QFrame *card = profileCard(this);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 16, 16, 16);
        cardColumn->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(attentionIconLabel(MaterialIcon("info_outline"), 20, attentionScheme().primary, card));
        head->addWidget(attentionLabel(u"How your preferences work"_qs, 14, QFont::DemiBold, card), 1);
        cardColumn->addLayout(head);
        cardColumn->addWidget(attentionText(
            u"Critical infrastructure alerts will immediately reach you via all enabled channels. If you do "
            u"not acknowledge within the timeout, the system will escalate to the next person in the chain. "
            u"Passive items are batched into your digest."_qs,
            13, QFont::Normal, card));
        column()->addWidget(card);
        column()->addSpacing(16);
        addForm(buildPreferenceSchema(), *m_values, true);
        column()->addStretch(1);
    } else {
        form()->setInitialData(*m_values);
    }
    showContent();
}

QCoro::Task<void> PreferencesContent::put(Json body)
{
    const auto client = m_client;
    co_await client->preferences().updateMyPreferences(std::move(body));
}

Json PreferencesContent::bodyFor(const Json &output) const
{
    return preferenceSaveBody(output);
}

AvailabilityContent::AvailabilityContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                         QWidget *parent)
    : AttentionProfileView(std::move(client), u"attention-availability"_qs, u"Save Working Hours"_qs, parent)
{
    reload();
}

QCoro::Task<void> AvailabilityContent::load()
{
    m_loading = true;
    showSpinner();
    const auto client = m_client;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    std::optional<halvo_attention::AvailabilityProfile> profile;
    std::optional<QString> error;
    try {
        profile = co_await client->availability().getMyAvailability();
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.profile"_qs, {}, platform::Language::english);
    }
    if (!ticket)
        co_return;
    m_loading = false;
    if (profile)
        m_profile = std::move(profile);
    if (!m_profile) {
        // No form without the stored hours: saving its empty fields would
        // put an empty week in their place.
        QPointer<AvailabilityContent> self(this);
        showFailed(attentionFailedPanel(u"Failed to load availability"_qs, error.value_or(QString()),
                                        [self] { if (self) self->reload(); }));
        co_return;
    }
    build();
    if (error)
        halvo_pluggable_ui::MessageBar::showFailure(this, u"Failed to load availability: "_qs + *error);
}

void AvailabilityContent::build()
{
    if (form()) {
        // Loaded once; a later load only refreshes the form's values.
        form()->setInitialData(availabilityFormValues(m_profile));
        showContent();
        return;
    }
    QVBoxLayout *col = column();
    col->addWidget(attentionLabel(u"Availability & On-Call"_qs, 24, QFont::Normal, this));
    col->addSpacing(8);
    QLabel *line = attentionText(u"Configure your working hours, calendar connections, and on-call settings. The "
                                 u"system uses this to route alerts to available team members."_qs,
                                 14, QFont::Normal, this);
    line->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(line);
    col->addSpacing(16);
    addSectionHeading(col, MaterialIcon("schedule"), u"Working Hours"_qs, this);
    addForm(buildAvailabilitySchema(), availabilityFormValues(m_profile), false);

    addSectionHeading(col, MaterialIcon("calendar_today"), u"Calendar Integration"_qs, this);
    QFrame *calendar = profileCard(this);
    auto *calendarColumn = new QVBoxLayout(calendar);
    calendarColumn->setContentsMargins(16, 16, 16, 16);
    calendarColumn->setSpacing(8);
    calendarColumn->addWidget(attentionLabel(u"Google Calendar"_qs, 14, QFont::DemiBold, calendar));
    calendarColumn->addWidget(attentionText(u"Connect your Google Calendar to automatically detect vacation, "
                                            u"out-of-office, and blocked time windows."_qs,
                                            13, QFont::Normal, calendar));
    auto *connectButton = halvo_pluggable_ui::makeOutlinedButton(u"attention-calendar-connect"_qs, MaterialIcon("link"),
                                                                 u"Connect Google Calendar"_qs, calendar);
    connect(connectButton, &QPushButton::clicked, this, [this] {
        halvo_pluggable_ui::MessageBar::show(this, u"Google Calendar integration coming soon"_qs);
    });
    calendarColumn->addWidget(connectButton, 0, Qt::AlignLeft);
    col->addWidget(calendar);

    addSectionHeading(col, MaterialIcon("phone"), u"On-Call Schedule"_qs, this);
    const auto schedules = m_profile ? m_profile->onCallSchedules.value_or(QList<halvo_attention::OnCallRule>())
                                     : QList<halvo_attention::OnCallRule>();
    if (schedules.isEmpty())
        col->addWidget(profileEmptyCard(MaterialIcon("phone"), u"No on-call schedules configured"_qs,
                                        u"Add Schedule"_qs, this));
    for (const halvo_attention::OnCallRule &schedule : schedules) {
        // An empty role shows a question mark rather than an empty badge.
        const QString initial = schedule.role.isEmpty() ? u"?"_qs : schedule.role.left(1).toUpper();
        auto *status = attentionLabel(schedule.activeFrom ? u"Active"_qs : u"Always"_qs, 12, QFont::Medium, this);
        col->addWidget(profileRowCard(attentionCircle(initial, false, 36, attentionScheme().primaryContainer,
                                                      attentionScheme().onPrimaryContainer, nullptr),
                                      schedule.scheduleName, u"Role: "_qs + schedule.role, status, this));
        col->addSpacing(8);
    }

    addSectionHeading(col, MaterialIcon("swap_horiz"), u"Substitution Rules"_qs, this);
    const auto rules = m_profile ? m_profile->substitutionRules.value_or(QList<halvo_attention::SubstitutionRule>())
                                 : QList<halvo_attention::SubstitutionRule>();
    if (rules.isEmpty())
        col->addWidget(profileEmptyCard(MaterialIcon("swap_horiz"), u"No substitution rules configured"_qs,
                                        u"Add Substitution"_qs, this));
    for (const halvo_attention::SubstitutionRule &rule : rules) {
        QStringList period;
        if (rule.activeFrom)
            period.append(*rule.activeFrom);
        if (rule.activeUntil)
            period.append(u"to "_qs + *rule.activeUntil);
        auto *when = attentionLabel(period.join(u'\n'), 11, QFont::Normal, this);
        col->addWidget(profileRowCard(attentionIconLabel(MaterialIcon("swap_horiz"), 24, attentionScheme().primary,
                                                         nullptr),
                                      u"Substitute: "_qs + rule.substituteRecipientId,
                                      rule.reason.value_or(u"No reason specified"_qs), when, this));
        col->addSpacing(8);
    }
    col->addStretch(1);
    showContent();
}

QCoro::Task<void> AvailabilityContent::put(Json body)
{
    const auto client = m_client;
    co_await client->availability().updateMyAvailability(std::move(body));
}

Json AvailabilityContent::bodyFor(const Json &output) const
{
    return availabilitySaveBody(output);
}

} // namespace attention_admin
