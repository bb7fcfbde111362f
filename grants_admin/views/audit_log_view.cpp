/*
 * Shows audit entries as a filterable list whose rows expand to their details. The constructor
 * builds the toolbar and list and then asks for a first load; choosing an action, pressing Enter
 * in the actor field, the refresh button and the pull gesture all lead to reload(). load() reads
 * the filters, awaits the service and stores the result in m_entries, from which makeRows() builds
 * the row widgets. Fetching, error text and redrawing come from the base class.
 */
#include "grants_admin/views/audit_log_view.h"

#include "gateway_admin/views/gateway_view_helpers.h"
#include "grants_admin/models/grants_texts.h"
#include "grants_admin/services/grants_admin_service.h"
#include "grants_admin/views/grants_widgets.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::MaterialIcon;

namespace {

struct AuditActionLook
{
    MaterialIcon icon;
    QColor color;
};

// Created, revoked and registered have fixed colours, while the other actions follow the scheme's
// primary colour. An action not listed here still gets a row, with the note icon. QColor ignores
// the alpha byte of these numbers, so the colours are opaque.
AuditActionLook auditActionLook(const QString &action)
{
    const QColor primary = bubbleScheme().primary;
    if (action == u"grant_created")
        return {MaterialIcon("add_circle_outline"), QColor(0xFF4CAF50u)};
    if (action == u"grant_revoked")
        return {MaterialIcon("remove_circle_outline"), QColor(0xFFF44336u)};
    if (action == u"permission_registered")
        return {MaterialIcon("app_registration"), QColor(0xFF2196F3u)};
    if (action == u"check")
        return {MaterialIcon("verified_user"), primary};
    if (action == u"alias_added")
        return {MaterialIcon("alternate_email"), primary};
    return {MaterialIcon("note"), primary};
}

QFont auditMonoFont()
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    return mono;
}

// The fixed label width of 120 makes the values of successive lines start at the same x position.
// The value label takes the label text as its object name, so it can be found as "grant_id", for
// example.
QWidget *auditDetailLine(const QString &label, const QString &value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *name = gateway_admin::gatewayText(label, line, 12, bubbleScheme().onSurfaceVariant);
    name->setFixedWidth(120);
    row->addWidget(name);
    QLabel *text = gateway_admin::gatewayText(value, line);
    text->setObjectName(label);
    text->setFont(auditMonoFont());
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    return line;
}

// One entry: a header row that expands and collapses its details.
class AuditEntryRow final : public QWidget
{
public:
    // Copies what it shows into labels and keeps no reference to the entry, so the view may
    // replace its entries while rows still exist.
    AuditEntryRow(const halvo_auth::AuditEntry &entry, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"auditRow"_qs);
        const auto &scheme = bubbleScheme();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_header = new halvo_pluggable_ui::ListTile(this);
        m_header->setObjectName(u"auditHeader"_qs);
        const AuditActionLook look = auditActionLook(entry.action);
        m_header->setLeading(halvo_pluggable_ui::makeIconLabel(look.icon, look.color, 24, m_header));
        QFont titleFont = font();
        titleFont.setPixelSize(15);
        titleFont.setWeight(QFont::Medium);
        m_header->setTitle(entry.action, titleFont);
        QFont small = font();
        small.setPixelSize(12);
        m_header->setSubtitle(auditSubtitle(entry), small, scheme.onSurfaceVariant);
        m_arrow = halvo_pluggable_ui::makeIconLabel(MaterialIcon("expand_more"), scheme.onSurfaceVariant, 22, m_header);
        m_header->addTrailing(m_arrow);
        column->addWidget(m_header);

        m_details = new QWidget(this);
        m_details->setObjectName(u"auditDetails"_qs);
        auto *details = new QVBoxLayout(m_details);
        // Lined up with the title: the tile's margin, icon and gap.
        details->setContentsMargins(56, 0, 16, 12);
        details->setSpacing(4);
        // Each detail gets a widget only if the entry carries it, so no empty labelled lines
        // appear.
        if (entry.actorUserId)
            details->addWidget(auditDetailLine(u"actor_user_id"_qs, *entry.actorUserId, m_details));
        if (entry.grantId)
            details->addWidget(auditDetailLine(u"grant_id"_qs, *entry.grantId, m_details));
        if (entry.detail) {
            // The argument 2 is the indent per nesting level, which spreads the JSON over several
            // lines.
            QLabel *json = gateway_admin::gatewayText(QString::fromStdString(entry.detail->dump(2)), m_details);
            json->setObjectName(u"auditDetailJson"_qs);
            json->setFont(auditMonoFont());
            json->setTextInteractionFlags(Qt::TextSelectableByMouse);
            json->setWordWrap(true);
            json->setStyleSheet(u"QLabel { background-color: %1; border-radius: 8px; padding: 8px; }"_qs.arg(
                halvo_pluggable_ui::cssColor(scheme.surfaceContainerHigh)));
            details->addWidget(json);
        }
        // Rows start collapsed, which matches the expand_more arrow set above.
        m_details->hide();
        column->addWidget(m_details);
        connect(m_header, &halvo_pluggable_ui::ListTile::clicked, this, [this] {
            // isVisible() also depends on the parents being shown. They are when a user clicks the
            // header, so here it tells whether the details are open.
            const bool open = !m_details->isVisible();
            m_details->setVisible(open);
            // Uses the same size of 22 as the arrow made in the constructor, so the header doesn't
            // shift when toggled.
            m_arrow->setPixmap(halvo_pluggable_ui::materialQIcon(open ? MaterialIcon("expand_less")
                                                                      : MaterialIcon("expand_more"),
                                                                 bubbleScheme().onSurfaceVariant, 22)
                                   .pixmap(22, 22));
        });
    }

private:
    // Qt's parent chain owns these widgets; the pointers are kept for the click handler.
    halvo_pluggable_ui::ListTile *m_header = nullptr;
    QLabel *m_arrow = nullptr;
    QWidget *m_details = nullptr;
};

} // namespace

AuditLogView::AuditLogView(std::shared_ptr<const GrantsAdminService> service,
                           std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : GrantsListScreen(std::move(clipboard), parent)
    , m_service(std::move(service))
{
    setObjectName(u"auditLogView"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *toolbar = addGrantsToolbar(column);
    toolbar->addWidget(gateway_admin::gatewayText(u"Action"_qs, this, 12, bubbleScheme().onSurfaceVariant));
    m_action = new halvo_pluggable_ui::FittingComboBox(this);
    m_action->setObjectName(u"actionFilter"_qs);
    m_action->setAccessibleName(u"Action"_qs);
    m_action->setFixedWidth(200);
    // Must stay the first item: load() treats index 0 as no action filter and sends the text of
    // any later item as the action.
    m_action->addItem(u"(any)"_qs);
    m_action->addItems(auditActions());
    toolbar->addWidget(m_action);
    m_actor = halvo_pluggable_ui::makeFilterField(u"actorFilter"_qs, u"Actor (user id or email)"_qs,
                                                  MaterialIcon("person"), this);
    toolbar->addWidget(m_actor, 1);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"refreshAudit"_qs, MaterialIcon("refresh"),
                                                              u"Refresh"_qs, QColor(), 22, this);
    toolbar->addWidget(refresh);
    column->addWidget(grantsDivider(this));

    // The list is set up before stateView() is placed in the column and list() is given its pull
    // gesture below.
    setUpList(u"auditEntries"_qs, {u"No audit entries"_qs, {}, {}, {}}, {}, 0, true);
    column->addWidget(stateView(), 1);

    // activated fires only on a user's choice, so setting the index from code starts no load.
    // Choosing the current item again does reload.
    connect(m_action, &QComboBox::activated, this, &AuditLogView::reload);
    // Waiting for Enter avoids a request for each typed character.
    connect(m_actor, &QLineEdit::returnPressed, this, &AuditLogView::reload);
    connect(refresh, &QToolButton::clicked, this, &AuditLogView::reload);
    halvo_pluggable_ui::PullToRefresh::install(list(), [this] { reload(); });
    // Comes last because load() reads both filter widgets, which must exist by then.
    loadSoon();
}

AuditLogView::~AuditLogView() = default;

// Runs as a coroutine, so the view can be destroyed while the request is under way. Both filters
// are read before the wait, and edits made meanwhile count only for the next load.
QCoro::Task<void> AuditLogView::load()
{
    QPointer<AuditLogView> self(this);
    // This copy lives in the coroutine frame and keeps the service alive until the call ends, even
    // if the view and its m_service are gone.
    const auto service = m_service;
    const std::optional<QString> action =
        m_action->currentIndex() > 0 ? std::optional(m_action->currentText()) : std::nullopt;
    const std::optional<QList<halvo_auth::AuditEntry>> entries =
        co_await fetch(service->listAudit(action, filterValue(m_actor->text())), u"Failed to load audit log"_qs,
                       u"grants_admin.audit_log"_qs);
    // The QPointer is null once the view has been destroyed. No member may be touched after the
    // wait before this check.
    if (!self)
        co_return;
    // There are three outcomes: entries replace the old ones, an error clears them, and a fetch
    // that gives neither leaves them as they are.
    if (entries) {
        // Stored before redraw(), since makeRows() reads m_entries and not the local result.
        m_entries = *entries;
        redraw();
    } else if (errorText()) {
        // The list is empty until a load succeeds.
        m_entries.clear();
    }
}

// Builds one row per entry in the order of m_entries. The given parent owns the rows, not the
// returned list.
QList<QWidget *> AuditLogView::makeRows(QWidget *parent)
{
    QList<QWidget *> rows;
    for (const halvo_auth::AuditEntry &entry : m_entries)
        rows.append(new AuditEntryRow(entry, parent));
    return rows;
}

} // namespace grants_admin
