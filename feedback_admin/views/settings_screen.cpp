#include "feedback_admin/views/settings_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_base/json/json_reader.h"

#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "halvo_base/net/service_address.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace feedback_admin {

using halvo_base::Json;
using halvo_pluggable_ui::ColorScheme;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::bubbleScheme;

namespace {

// A value of an entry written as text: texts as they are, numbers in
// decimal, anything missing as the empty text.
QString entryText(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<qint64> entryId(const Json &entry)
{
    const auto it = entry.find("id");
    if (it == entry.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

QLabel *settingsHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Empties a column of rows; the rows go once the current event is done.
void clearRows(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Adds a row to a shown section and shows it now, not after the next turn
// of the event loop.
void addShown(QVBoxLayout *rows, QWidget *row, int stretch = 0, Qt::Alignment alignment = {})
{
    rows->addWidget(row, stretch, alignment);
    row->show();
}

QWidget *entryRow(MaterialIcon icon, const QString &title, const QString &subtitle, QToolButton *remove,
                  QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *row = new QWidget(parent);
    row->setObjectName(u"settingsEntry"_qs);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 4, 6);
    line->setSpacing(12);
    line->addWidget(halvo_pluggable_ui::makeIconLabel(icon, scheme.onSurfaceVariant, 22, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new kavra_admin::FleetElidedLabel(title, row);
    titleLabel->setObjectName(u"entryTitle"_qs);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new kavra_admin::FleetElidedLabel(subtitle, row);
    subtitleLabel->setObjectName(u"entrySubtitle"_qs);
    subtitleLabel->setFont(halvo_pluggable_ui::smallBodyFont());
    halvo_pluggable_ui::setTextColor(subtitleLabel, scheme.onSurfaceVariant);
    texts->addWidget(subtitleLabel);
    line->addLayout(texts, 1);
    remove->setParent(row);
    line->addWidget(remove);
    return row;
}

// A section's card: the rows in the state of their load (the empty text
// only after a load that found none), a divider, the add row with its two
// fields and, under it, the line that says why the last add failed (hidden
// until one did; it stays until the next add, below the "+" so that it moves
// nothing under the pointer).
QFrame *sectionCard(const QString &name, QVBoxLayout *&rows, halvo_pluggable_ui::LoadStateView *&state,
                    const QString &empty, QLineEdit *&appId, QLineEdit *&second, const QString &secondName,
                    const QString &secondHint, QPushButton *&add, QLabel *&failure, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    halvo_pluggable_ui::setBubbleBoxColors(card, scheme.surfaceContainerLow, scheme.outlineVariant, 12);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(4, 6, 4, 10);
    column->setSpacing(6);
    auto *listed = new QWidget(card);
    rows = new QVBoxLayout(listed);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    state = new halvo_pluggable_ui::LoadStateView(listed, {empty, std::nullopt, {}, {}}, card);
    state->setObjectName(name + u"State"_qs);
    column->addWidget(state);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, card));
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(10, 4, 10, 0);
    addRow->setSpacing(8);
    appId = new QLineEdit(card);
    appId->setObjectName(name + u"AppId"_qs);
    appId->setPlaceholderText(u"App ID"_qs);
    appId->setFixedWidth(120);
    addRow->addWidget(appId);
    second = new QLineEdit(card);
    second->setObjectName(secondName);
    second->setPlaceholderText(secondHint);
    addRow->addWidget(second, 1);
    add = halvo_pluggable_ui::makeFilledButton(name + u"Add"_qs, MaterialIcon("add"), QString(), card);
    add->setToolTip(u"Add"_qs);
    addRow->addWidget(add);
    column->addLayout(addRow);
    failure = new QLabel(card);
    failure->setObjectName(name + u"AddFailure"_qs);
    failure->setTextFormat(Qt::PlainText);
    failure->setWordWrap(true);
    failure->setContentsMargins(10, 0, 10, 0);
    halvo_pluggable_ui::setTextColor(failure, scheme.error);
    halvo_pluggable_ui::markAsFailureDisplay(failure);
    failure->hide();
    column->addWidget(failure);
    return card;
}

} // namespace

FeedbackSettingsScreen::FeedbackSettingsScreen(std::shared_ptr<const FeedbackApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_rowDeletes(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"feedbackSettings"_qs);
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    QPushButton *addHook = nullptr;
    QPushButton *addUser = nullptr;
    column->addWidget(settingsHeading(u"Webhooks"_qs, page));
    column->addWidget(sectionCard(u"webhooks"_qs, m_hookRows, m_hookState, u"No webhooks configured"_qs, m_hookAppId,
                                  m_hookUrl, u"webhookUrl"_qs, u"Webhook URL"_qs, addHook, m_hookFailure, page));
    column->addSpacing(12);
    column->addWidget(settingsHeading(u"Allowed Users"_qs, page));
    column->addWidget(sectionCard(u"allowedUsers"_qs, m_userRows, m_userState,
                                  u"No restrictions (all emails allowed)"_qs, m_userAppId, m_userPattern,
                                  u"emailPattern"_qs, u"Email or @example.com"_qs, addUser, m_userFailure, page));
    column->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(page));
    outer->addWidget(scroll);

    // Each "+" shows its add underway and takes no press meanwhile; its
    // failure is shown by the add itself, in the line under that "+".
    const auto guard = [this](QPushButton *add, QLineEdit *first, QLineEdit *second) {
        auto *adds = new halvo_pluggable_ui::SubmitGuard(this);
        adds->addControl(first);
        adds->addControl(second);
        adds->addButton(add, u"…"_qs);
        adds->setErrorSink([](std::exception_ptr) {});
        return adds;
    };
    halvo_pluggable_ui::SubmitGuard *hookAdds = guard(addHook, m_hookAppId, m_hookUrl);
    halvo_pluggable_ui::SubmitGuard *userAdds = guard(addUser, m_userAppId, m_userPattern);
    const auto addHookOnce = [this, hookAdds] { hookAdds->run([this] { return addWebhook(); }); };
    const auto addUserOnce = [this, userAdds] { userAdds->run([this] { return addAllowedUser(); }); };
    connect(addHook, &QPushButton::clicked, this, addHookOnce);
    connect(m_hookUrl, &QLineEdit::returnPressed, this, addHookOnce);
    connect(addUser, &QPushButton::clicked, this, addUserOnce);
    connect(m_userPattern, &QLineEdit::returnPressed, this, addUserOnce);

    connect(m_hookState, &halvo_pluggable_ui::LoadStateView::retryRequested, this,
            &FeedbackSettingsScreen::loadWebhooks);
    connect(m_userState, &halvo_pluggable_ui::LoadStateView::retryRequested, this,
            &FeedbackSettingsScreen::loadAllowedUsers);
    loadWebhooks();
    loadAllowedUsers();
}

void FeedbackSettingsScreen::loadWebhooks()
{
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    m_webhooks.start(this, [client] { return client->listWebhooks(); }, [this] {
        if (const halvo_log::CaughtError *failure = m_webhooks.failure())
            halvo_log::reportedFailure(*failure, u"feedback.settings"_qs, u"webhooks load failed"_qs);
        refreshWebhooks();
    });
    refreshWebhooks();
}

void FeedbackSettingsScreen::loadAllowedUsers()
{
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    m_allowedUsers.start(this, [client] { return client->listAllowedUsers(); }, [this] {
        if (const halvo_log::CaughtError *failure = m_allowedUsers.failure())
            halvo_log::reportedFailure(*failure, u"feedback.settings"_qs, u"allowed users load failed"_qs);
        refreshAllowedUsers();
    });
    refreshAllowedUsers();
}

void FeedbackSettingsScreen::refreshWebhooks()
{
    clearRows(m_hookRows);
    QWidget *card = m_hookAppId->parentWidget();
    // Rows only of a load that succeeded.
    m_hookState->showOutcome(m_webhooks, u"Could not load the webhooks."_qs,
                             [](const QList<Json> &entries) { return entries.isEmpty(); });
    for (const Json &hook : webhooks()) {
        QToolButton *remove = halvo_pluggable_ui::makeIconButton(
            u"deleteWebhook"_qs, MaterialIcon("delete_outline"), u"Delete webhook"_qs, QColor(), 20, card);
        const std::optional<qint64> id = entryId(hook);
        remove->setEnabled(id.has_value());
        if (id) {
            m_rowDeletes->addControl(remove);
            connect(remove, &QToolButton::clicked, this,
                    [this, id = *id] { m_rowDeletes->run([this, id] { return deleteWebhook(id); }); });
        }
        addShown(m_hookRows, entryRow(MaterialIcon("webhook"), entryText(hook, "url"),
                                       entryText(hook, "app_id") + u" • "_qs + entryText(hook, "events"), remove,
                                       card));
    }
    emit stateChanged();
}

void FeedbackSettingsScreen::refreshAllowedUsers()
{
    clearRows(m_userRows);
    QWidget *card = m_userAppId->parentWidget();
    m_userState->showOutcome(m_allowedUsers, u"Could not load the allowed users."_qs,
                             [](const QList<Json> &entries) { return entries.isEmpty(); });
    for (const Json &user : allowedUsers()) {
        QToolButton *remove = halvo_pluggable_ui::makeIconButton(
            u"deleteAllowedUser"_qs, MaterialIcon("delete_outline"), u"Delete allowed user"_qs, QColor(), 20, card);
        const std::optional<qint64> id = entryId(user);
        remove->setEnabled(id.has_value());
        if (id) {
            m_rowDeletes->addControl(remove);
            connect(remove, &QToolButton::clicked, this,
                    [this, id = *id] { m_rowDeletes->run([this, id] { return deleteAllowedUser(id); }); });
        }
        addShown(m_userRows, entryRow(MaterialIcon("mail_outline"), entryText(user, "email_pattern"),
                                       entryText(user, "app_id"), remove, card));
    }
    emit stateChanged();
}

namespace {

// Awaits a change of a list; a failure is shown as "Failed: <text>" while
// the screen is there. Answers whether it went through.
// `what` names the change that failed.
template <typename T>
QCoro::Task<bool> settingsChange(QWidget *anchor, QCoro::Task<T> request, QString what = u"Failed: "_qs)
{
    const QPointer<QWidget> screen(anchor);
    try {
        co_await std::move(request);
        co_return true;
    } catch (...) {
        if (screen)
            halvo_pluggable_ui::MessageBar::showFailure(screen, what + feedbackErrorText(std::current_exception()));
    }
    co_return false;
}

// Deletes an entry `id` of a list, once: while its delete is on its way
// (from this screen or one opened again) another is refused in words; after
// one whose answer did not come, or a refusal, `listed` tells whether it is
// gone, which is what the delete asked for.
QCoro::Task<void> deleteListedOnce(QWidget *anchor, QString target, qint64 id, std::function<QCoro::Task<void>()> send,
                                   std::function<QCoro::Task<QList<Json>>()> listed)
{
    halvo_pluggable_ui::DecideOnce decision(anchor, std::move(target), QString::number(id));
    decision.lookingUpOn(halvo_pluggable_ui::maySayDecidedAlready)
        .lookingUp([listed, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
            for (const Json &entry : co_await listed()) {
                if (entry.value("id", qint64(-1)) == id)
                    co_return false;
            }
            co_return true;
        });
    co_await decision.run(u"delete"_qs, std::move(send));
}

QCoro::Task<bool> settingsDelete(QWidget *anchor, QString target, qint64 id, std::function<QCoro::Task<void>()> send,
                                 std::function<QCoro::Task<QList<Json>>()> listed)
{
    return settingsChange(anchor, deleteListedOnce(anchor, std::move(target), id, std::move(send), std::move(listed)));
}

// Awaits an add of a section: its failure (with the line that it may have
// been stored, where its outcome is unknown) stands in the section's
// failure line until the next add, which empties it as it starts.
QCoro::Task<bool> sectionAdd(QLabel *failure, QCoro::Task<halvo_pluggable_ui::CreateOnce::Result> add, QString what)
{
    const QPointer<QLabel> line(failure);
    line->clear();
    line->hide();
    try {
        co_await std::move(add);
        co_return true;
    } catch (...) {
        if (line) {
            line->setText(what + feedbackErrorText(std::current_exception()));
            line->show();
        }
    }
    co_return false;
}

void showAddFailure(QLabel *failure, const QString &text)
{
    failure->setText(text);
    failure->show();
}

// Whether a listed entry of the app carries `value` under `key`: what an
// add that may have stored it made.
QCoro::Task<bool> listHolds(QCoro::Task<QList<halvo_base::Json>> list, QString appId, const char *key, QString value)
{
    for (const halvo_base::Json &entry : co_await std::move(list)) {
        if (halvo_base::readString(entry, "app_id") == appId && halvo_base::readString(entry, key) == value)
            co_return true;
    }
    co_return false;
}

} // namespace

HALVO_SUBMISSION_WAY("feedback settings' webhook");
QCoro::Task<void> FeedbackSettingsScreen::addWebhook()
{
    // Blank-only text counts as empty: it would be sent as "".
    const QString appId = m_hookAppId->text().trimmed();
    if (appId.isEmpty() || m_hookUrl->text().trimmed().isEmpty())
        co_return;
    // The service calls the hook: a typed address is made whole as the
    // client's own are, and one it cannot be is not sent.
    const halvo_base::TypedAddress url =
        halvo_base::checkTypedAddress(m_hookUrl->text(), halvo_base::TypedAddressKind::Page);
    if (!url.address) {
        showAddFailure(m_hookFailure, url.error);
        co_return;
    }
    QPointer self(this);
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    const QString address = *url.address;
    if (!co_await sectionAdd(m_hookFailure, m_webhookCreates.run(
                                           u"webhook\n"_qs + appId + u'\n' + address,
                                           [client, appId, address](QDateTime) {
                                               return listHolds(client->listWebhooks(), appId, "url", address);
                                           },
                                           [client, appId, address]() -> QCoro::Task<void> {
                                               co_await client->createWebhook(appId, address);
                                           }),
                                 u"Adding the webhook failed: "_qs)
        || !self)
        co_return;
    m_hookAppId->clear();
    m_hookUrl->clear();
    loadWebhooks();
}

HALVO_SUBMISSION_WAY("feedback settings' allowed user");
QCoro::Task<void> FeedbackSettingsScreen::addAllowedUser()
{
    const QString appId = m_userAppId->text().trimmed();
    const QString pattern = m_userPattern->text().trimmed();
    if (appId.isEmpty() || pattern.isEmpty())
        co_return;
    QPointer self(this);
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    if (!co_await sectionAdd(m_userFailure, m_userCreates.run(
                                           u"allowed user\n"_qs + appId + u'\n' + pattern,
                                           [client, appId, pattern](QDateTime) {
                                               return listHolds(client->listAllowedUsers(), appId, "email_pattern",
                                                                pattern);
                                           },
                                           [client, appId, pattern]() -> QCoro::Task<void> {
                                               co_await client->createAllowedUser(appId, pattern);
                                           }),
                                 u"Adding the allowed user failed: "_qs)
        || !self)
        co_return;
    m_userAppId->clear();
    m_userPattern->clear();
    loadAllowedUsers();
}

QCoro::Task<void> FeedbackSettingsScreen::deleteWebhook(qint64 id)
{
    QPointer self(this);
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    const bool deleted =
        co_await settingsDelete(
            this, u"feedback webhook deletions"_qs, id, [client, id] { return client->deleteWebhook(id); },
            [client] { return client->listWebhooks(); });
    if (deleted && self)
        self->loadWebhooks();
}

QCoro::Task<void> FeedbackSettingsScreen::deleteAllowedUser(qint64 id)
{
    QPointer self(this);
    const std::shared_ptr<const FeedbackApiClient> client = m_client;
    const bool deleted =
        co_await settingsDelete(
            this, u"feedback allowed-user deletions"_qs, id, [client, id] { return client->deleteAllowedUser(id); },
            [client] { return client->listAllowedUsers(); });
    if (deleted && self)
        self->loadAllowedUsers();
}

} // namespace feedback_admin
