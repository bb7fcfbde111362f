/*
 * Shows the grants that match two filter fields and lets the user revoke or create one. Each
 * refresh, by Enter in a filter, the button, a pull or a finished action, goes through reload() to
 * load(), which stores the answer in m_grants and redraws; makeRows() then builds the rows from
 * that list. Revoking asks first and runs through settle(), while creating opens a dialog; both
 * load again after success. The coroutines check a QPointer to the view after each wait before
 * using its members.
 */
#include "grants_admin/views/grants_list_view.h"

#include "gateway_admin/views/gateway_view_helpers.h"
#include "grants_admin/models/grants_texts.h"
#include "grants_admin/services/grants_admin_service.h"
#include "grants_admin/views/grant_create_dialog.h"
#include "grants_admin/views/grants_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::MaterialIcon;

GrantsListView::GrantsListView(std::shared_ptr<const GrantsAdminService> service,
                               std::optional<QString> presetPermissionKey,
                               std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : GrantsListScreen(std::move(clipboard), parent)
    , m_service(std::move(service))
    , m_revokes(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"grantsListView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *toolbar = addGrantsToolbar(column);
    m_permissionFilter = halvo_pluggable_ui::makeFilterField(u"permissionFilter"_qs, u"Permission key filter"_qs,
                                                             MaterialIcon("key"), this);
    // The preset key only fills the field. The first load reads it from there, so the user can
    // edit or clear it like any typed filter.
    m_permissionFilter->setText(presetPermissionKey.value_or(QString()));
    toolbar->addWidget(m_permissionFilter, 1);
    m_userFilter =
        halvo_pluggable_ui::makeFilterField(u"userFilter"_qs, u"User id filter"_qs, MaterialIcon("person"), this);
    toolbar->addWidget(m_userFilter, 1);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"refreshGrants"_qs, MaterialIcon("refresh"),
                                                              u"Refresh"_qs, QColor(), 22, this);
    toolbar->addWidget(refresh);
    column->addWidget(grantsDivider(this));

    // Room below the last row for the floating button.
    setUpList(u"grants"_qs, {u"No grants"_qs, {}, {}, {}}, QMargins(0, 0, 0, 88), 0, true);
    column->addWidget(stateView(), 1);

    // The button is a child of the view but in no layout, so that it can float over the list;
    // placeNewGrantButton() gives it its place.
    m_newGrant = halvo_pluggable_ui::makeFilledButton(u"newGrant"_qs, MaterialIcon("add"), u"New grant"_qs, this);
    m_newGrant->setMinimumHeight(44);
    m_newGrant->raise();

    connect(m_permissionFilter, &QLineEdit::returnPressed, this, &GrantsListView::reload);
    connect(m_userFilter, &QLineEdit::returnPressed, this, &GrantsListView::reload);
    connect(refresh, &QToolButton::clicked, this, &GrantsListView::reload);
    halvo_pluggable_ui::PullToRefresh::install(list(), [this] { reload(); });
    connect(m_newGrant, &QPushButton::clicked, this, [this] { halvo_log::runDetached(createGrant()); });
    // Comes last, after the filters and the list that load() and redraw() use have been set up.
    loadSoon();
}

GrantsListView::~GrantsListView() = default;

// Qt also delivers a resize event before a widget is first shown, so the button gets its first
// position here too.
void GrantsListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNewGrantButton();
}

// Puts the button 16 pixels from the right and bottom edges, at least 44 high. In a view of 600 by
// 400, a size hint of 120 by 36 becomes 120 by 44 at x = 600 - 120 - 16 = 464 and y = 400 - 44 -
// 16 = 340.
void GrantsListView::placeNewGrantButton()
{
    const QSize size = m_newGrant->sizeHint().expandedTo(QSize(0, 44));
    m_newGrant->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    // Raised again so that it stays above the list, which covers the same area.
    m_newGrant->raise();
}

// Both filters are read when the load starts; text typed during the wait counts from the next load
// on.
QCoro::Task<void> GrantsListView::load()
{
    QPointer<GrantsListView> self(this);
    const auto service = m_service;
    const std::optional<QList<halvo_auth::GrantInfo>> grants =
        co_await fetch(service->listGrants(filterValue(m_permissionFilter->text()), filterValue(m_userFilter->text())),
                       u"Failed to load grants"_qs, u"grants_admin.list_grants"_qs);
    // Nothing comes back when the load failed or was overtaken. fetch() has then dealt with the
    // state already, and m_grants keeps its earlier rows.
    if (!self || !grants)
        co_return;
    // Stored before the redraw, because makeRows() reads m_grants.
    m_grants = *grants;
    redraw();
}

QList<QWidget *> GrantsListView::makeRows(QWidget *parent)
{
    QList<QWidget *> rows;
    for (const halvo_auth::GrantInfo &grant : m_grants)
        rows.append(makeRow(grant, parent));
    return rows;
}

// Whether the grant is active decides the lock icon and its colour as well as the end of the row:
// a revoke button for an active grant, a chip for any other.
QWidget *GrantsListView::makeRow(const halvo_auth::GrantInfo &grant, QWidget *parent)
{
    const auto &scheme = bubbleScheme();
    const bool active = grant.isActive();
    auto *row = new QWidget(parent);
    row->setObjectName(u"grantRow"_qs);
    // Ties the row widget to its grant, as the object name is the same for all rows.
    row->setProperty("grantId", grant.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 12, 10);
    line->setSpacing(16);
    QLabel *lock = halvo_pluggable_ui::makeIconLabel(active ? MaterialIcon("lock_open") : MaterialIcon("lock"),
                                                     active ? scheme.primary : scheme.outline, 24, row);
    lock->setObjectName(active ? u"activeLock"_qs : u"inactiveLock"_qs);
    line->addWidget(lock, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    // The title and the key are cut with "…" to the row's width, whole in their tooltips.
    QLabel *title = gateway_admin::gatewayElidedText(grant.grantType + u" = "_qs + grant.grantValue, row, 15);
    title->setObjectName(u"grantTitle"_qs);
    text->addWidget(title);
    QLabel *key = gateway_admin::gatewayElidedText(grant.permissionKey, row, 0, scheme.onSurfaceVariant);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    key->setFont(mono);
    key->setObjectName(u"grantKey"_qs);
    text->addWidget(key);
    // Without times to show, the row gets no label at all, so no blank line is left.
    if (const std::optional<QString> times = grantTimesLine(grant)) {
        QLabel *timesLabel = gateway_admin::gatewayText(*times, row, 12, scheme.onSurfaceVariant);
        timesLabel->setObjectName(u"grantTimes"_qs);
        timesLabel->setWordWrap(true);
        text->addWidget(timesLabel);
    }
    if (grant.reason && !grant.reason->isEmpty()) {
        // At most three lines, cut with "…", also inside a word longer than a line.
        QLabel *reason =
            gateway_admin::gatewayElidedText(u"reason: "_qs + *grant.reason, row, 12, scheme.onSurfaceVariant);
        // The cast is unchecked: it relies on gatewayElidedText() creating an ElidedLabel behind
        // the QLabel pointer it returns, and must be changed if that helper ever builds another
        // kind of label.
        static_cast<halvo_pluggable_ui::ElidedLabel *>(reason)->setMaximumLines(3);
        reason->setObjectName(u"grantReasonLine"_qs);
        text->addWidget(reason);
    }
    line->addLayout(text, 1);
    if (active) {
        QToolButton *revokeButton = halvo_pluggable_ui::makeIconButton(u"revokeGrant"_qs, MaterialIcon("delete"),
                                                                       u"Revoke"_qs, scheme.error, 22, row);
        // All rows share one guard, so revocations started from different rows pass through the
        // same place.
        m_revokes->addControl(revokeButton);
        // The grant is captured by value, since a reload may replace m_grants and the rows while
        // the question is still open.
        connect(revokeButton, &QToolButton::clicked, this,
                [this, grant] { m_revokes->run([this, grant] { return revoke(grant); }); });
        line->addWidget(revokeButton, 0, Qt::AlignVCenter);
    } else {
        QLabel *inactive = grantsPill(u"inactive"_qs, scheme.onSurfaceVariant, scheme.surfaceContainerHigh,
                                      scheme.outlineVariant, 11, row);
        inactive->setObjectName(u"inactiveChip"_qs);
        line->addWidget(inactive, 0, Qt::AlignVCenter);
    }
    return row;
}

namespace {

// Revokes a grant once: after a revocation whose answer did not come, or a
// refusal, the grants tell whether it is revoked (or gone) already.
QCoro::Task<void> revokeOnce(const QWidget *page, std::shared_ptr<const GrantsAdminService> service, QString id)
{
    halvo_pluggable_ui::DecideOnce decision(page, u"grant revocations"_qs, id);
    decision.lookingUpOn(halvo_pluggable_ui::maySayDecidedAlready)
        .lookingUp([service, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
            // The listing is asked for without filters, so the grant can be found whatever the
            // filter fields hold. If its id is listed, a revocation time decides: set means
            // already revoked, absent means still to do.
            for (const halvo_auth::GrantInfo &grant : co_await service->listGrants()) {
                if (grant.id == id)
                    co_return grant.revokedAt.has_value();
            }
            // An id that is no longer listed counts as done, so a grant that is gone is not
            // reported as a failure.
            co_return true;
        });
    co_await decision.run(u"revoke"_qs, [service, id] { return service->revokeGrant(id); });
}

} // namespace

// The grant is taken by value: a coroutine keeps its own copy of such a parameter, which therefore
// lasts through the question and the request.
QCoro::Task<void> GrantsListView::revoke(halvo_auth::GrantInfo grant)
{
    QPointer<GrantsListView> self(this);
    const bool confirmed =
        co_await gateway_admin::gatewayConfirm(this, u"Revoke grant?"_qs, revokeQuestion(grant), u"Revoke"_qs, true);
    // The view may have been closed while the question was open, so it is checked before m_service
    // is read. A refusal ends here without a request or a message.
    if (!self || !confirmed)
        co_return;
    const auto service = m_service;
    // Context that settle() passes to the error report if the revocation fails.
    const halvo_base::Json extra{{"grant_id", grant.id.toStdString()},
                                 {"permission_key", grant.permissionKey.toStdString()}};
    // settle() shows the outcome and loads again after success, so nothing is left to do here
    // afterwards.
    co_await settle(revokeOnce(this, service, grant.id),
                    u"Grant revoked."_qs, u"Failed to revoke grant"_qs,
                    u"grants_admin.revoke_grant"_qs, extra);
}

// The current filter text presets the dialog's permission, even if it was typed but not yet
// loaded. The dialog also accepts text that matches no known permission.
QCoro::Task<void> GrantsListView::createGrant()
{
    QPointer<GrantsListView> self(this);
    const std::optional<GrantCreateResult> created =
        co_await showGrantCreateDialog(this, filterValue(m_permissionFilter->text()), m_service, m_clipboard);
    // Cancelling the dialog returns nothing, which leaves the list as it is, without a message or
    // a new load.
    if (!self || !created)
        co_return;
    halvo_pluggable_ui::MessageBar::show(this, u"Grant created."_qs);
    // The new load applies the filters as they stand, including the user filter, which the dialog
    // was not given.
    reload();
}

} // namespace grants_admin
