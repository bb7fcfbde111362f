/*
 * Shows inbox entries as a list filtered by status tabs, with the picked entry's detail beside it,
 * and lets the user acknowledge or resolve its item. load() asks the client for the entries
 * matching m_filter, stores them in m_entries and calls render(), which draws list and detail from
 * the members. select() copies one entry into m_selected, so the selection outlives a replaced
 * list. Requests are coroutines: after a wait the code checks that the view still exists, or that
 * no newer load has taken over, before touching members. acknowledge() and resolve() share act(),
 * which reloads and then drops the selection.
 */
#include "attention_admin/views/inbox_view.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "attention_admin/models/attention_time_texts.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_split_view.h"
#include "attention_admin/views/audit_view.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_base/text/count_text.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace attention_admin {

using halvo_attention::InboxItem;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// Where the register keeps the markings of inbox entries as read, by entry:
// an entry opened again while its marking is on its way is not sent again.
QString inboxReadsTarget()
{
    // select() asks the register under this name and markRead() submits under it, so both have to
    // keep using the same text.
    return u"inbox reads"_qs;
}

// One tab of the filter row: its text and the status it asks the service for. No status means no
// filter.
struct InboxTab
{
    const char16_t *label;
    std::optional<ItemStatus> status;
};

// The position in this table is the tab index: the constructor adds the tabs in this order and
// onTabChanged() looks the status up by index, so index 2 filters by acknowledged. Reordering the
// rows here moves tabs and filters together.
const InboxTab kInboxTabs[] = {{u"All", std::nullopt},
                               {u"Open", ItemStatus::open},
                               {u"Acknowledged", ItemStatus::acknowledged},
                               {u"Snoozed", ItemStatus::snoozed},
                               {u"Resolved", ItemStatus::resolved}};

// Page indices of m_listStack. They have to match the order in which the constructor adds the
// pages, and renderList() keeps them valid when it swaps the panel.
enum InboxListPage { kInboxSpinnerPage = 0, kInboxPanelPage = 1, kInboxRowsPage = 2 };

} // namespace

HALVO_PAGE_WAY({"splitDetailPage", "attention-inbox", "attention-item-tile", true});
// Builds the tab row, the list stack and the detail pane, then starts the first load. The widgets
// have to exist before reload(), because load() renders into them before it first waits.
InboxContent::InboxContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                           std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> uiContext,
                           const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_uiContext(std::move(uiContext))
    , m_clock(clock)
{
    setObjectName(u"attention-inbox"_qs);
    QWidget *main = this;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 0, 8, 0);
    toolbar->setSpacing(0);
    m_tabs = new QTabBar(main);
    m_tabs->setObjectName(u"attention-inbox-tabs"_qs);
    m_tabs->setExpanding(false);
    // Every status stays in view: where the row is short the tabs' texts are
    // cut with "…" rather than pushed behind scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    m_tabs->setDrawBase(false);
    for (const InboxTab &tab : kInboxTabs)
        m_tabs->addTab(QString::fromUtf16(tab.label));
    toolbar->addWidget(m_tabs, 1);
    m_count = attentionLabel(QString(), 12, QFont::Normal, main);
    m_count->setObjectName(u"attention-inbox-count"_qs);
    toolbar->addWidget(m_count);
    toolbar->addSpacing(8);
    auto *refresh = halvo_pluggable_ui::makeIconButton(u"attention-inbox-refresh"_qs, MaterialIcon("refresh"),
                                                       u"Refresh"_qs, QColor(), 20, main);
    connect(refresh, &QToolButton::clicked, this, &InboxContent::reload);
    toolbar->addWidget(refresh);
    column->addLayout(toolbar);
    column->addWidget(attentionDivider(Qt::Horizontal, main));

    m_listStack = new QStackedWidget;
    m_listStack->setObjectName(u"attention-inbox-list"_qs);
    m_listStack->addWidget(attentionSpinner(m_listStack));
    m_listStack->addWidget(new QWidget(m_listStack));
    m_list = new halvo_pluggable_ui::LazyColumn(m_listStack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_listStack->addWidget(m_list);
    m_detail = attentionDetailPane(u"attention-inbox-detail"_qs, nullptr);
    m_body = attentionSplitBody(m_listStack, kListWidth, m_detail, main);
    column->addWidget(m_body, 1);

    // Connected only after the tabs are added: adding the first tab already changes the current
    // index, which would start a load of its own and reach for m_body before it is set.
    connect(m_tabs, &QTabBar::currentChanged, this, &InboxContent::onTabChanged);
    reload();
}

InboxContent::~InboxContent() = default;

std::optional<QString> InboxContent::selectedEntryId() const
{
    return m_selected ? std::optional(m_selected->id) : std::nullopt;
}

// The pointer leads into m_selected, so it is good only until the selection is cleared or
// replaced. Copy what is needed from it before a co_await.
const InboxItem *InboxContent::selectedEntry() const
{
    return m_selected ? &*m_selected : nullptr;
}

bool InboxContent::showsDetailPane() const
{
    return m_body->isWide();
}

bool InboxContent::showsDetailPage() const
{
    return m_body->showsDetailPage();
}

// Starts a load without waiting for it. Calling it again while one is running is fine, as the
// older load then drops its answer.
void InboxContent::reload()
{
    halvo_log::runDetached(load());
}

void InboxContent::onTabChanged(int index)
{
    // QTabBar reports -1 when there is no current tab, which must not be used to index the table.
    if (index < 0 || index >= int(std::size(kInboxTabs)))
        return;
    m_filter = kInboxTabs[index].status;
    // The selected entry may not be part of the newly filtered list, so the selection and its open
    // page go before the load. The render at the start of load() then puts the placeholder in the
    // detail.
    m_selected.reset();
    m_body->closeDetail();
    reload();
}

// Fetches the entries for the current filter. The old m_entries stay in place during the wait and
// after a failure; renderList() covers them with the spinner or the failure panel.
QCoro::Task<void> InboxContent::load()
{
    // A newer start makes this ticket test false. If the user changes from Open to Resolved while
    // the first request is out, the late Open answer is thrown away below, whichever of the two
    // comes in first.
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    render();
    // Local copies for the time of the wait: the shared pointer keeps the client alive even if the
    // view goes, and the filter stays the one this request was made with.
    const auto client = m_client;
    const auto filter = m_filter;
    // Left without a value, this means the request failed; holding an empty list, it means the
    // inbox is empty. The two lead to different panels.
    std::optional<QList<InboxItem>> entries;
    std::optional<QString> error;
    try {
        entries = co_await client->inbox().list(filter);
    } catch (...) {
        error = halvo_log::reportedFailure(u"attention_admin.inbox"_qs, {}, platform::Language::english);
    }
    // A load started later decides what the view shows.
    if (!ticket)
        co_return;
    if (entries)
        m_entries = std::move(*entries);
    m_error = error;
    m_loading = false;
    render();
}

// Opens an entry by its id; an id that is not in m_entries changes nothing. The tiles call this,
// and so does nothing else here.
void InboxContent::select(const QString &entryId)
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&entryId](const InboxItem &entry) { return entry.id == entryId; });
    if (found == m_entries.cend())
        return;
    // A copy, because the calls below may change m_entries, for instance when markRead() sets the
    // read flag.
    const InboxItem entry = *found;
    m_selected = entry;
    // Opening an entry starts without an old failure text, even when it is the same entry again.
    m_detailFailure.reset();
    markSelectedTile();
    renderDetail();
    // Two quick clicks on an unread entry send one marking: at the second click read is still
    // false, but the first is found under way. Once stored, the flag in m_entries stops further
    // ones.
    if (!entry.read && !halvo_pluggable_ui::submissionRegisterOf(this).isUnderway(inboxReadsTarget(), entry.id))
        halvo_log::runDetached(markRead(entry.id));
    m_body->openDetail(entry.item ? entry.item->subject : u"Detail"_qs);
    // The context notifier may be null. An item without a category is passed with an explicit JSON
    // null, so the key is there in both cases.
    if (m_uiContext && entry.item) {
        halvo_attention::Json data = halvo_attention::Json::object();
        data["urgency"] = halvo_base::toStdString(halvo_attention::toJson(entry.item->urgency));
        data["status"] = halvo_base::toStdString(halvo_attention::toJson(entry.item->status));
        data["category"] = entry.item->category ? halvo_attention::Json(halvo_base::toStdString(*entry.item->category))
                                                : halvo_attention::Json(nullptr);
        m_uiContext->selectEntity(u"attention_item"_qs, entry.attentionItemId, data);
    }
}

// Marks an opened entry read without holding the user, once: the entry
// counts as read here once stored. A failure leaves it unread (the next
// load shows it so) and is said in its detail.
QCoro::Task<void> InboxContent::markRead(QString entryId)
{
    // The view may be closed during the wait. The guard turns null then, and no member may be
    // touched until it has been tested.
    QPointer<InboxContent> self(this);
    const auto client = m_client;
    std::optional<QString> failure;
    try {
        halvo_pluggable_ui::DecideOnce decision(this, inboxReadsTarget(), entryId);
        // Marking an entry read again changes nothing more: after one whose
        // answer did not come, it simply goes again.
        decision.lookingUp([](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> { co_return false; });
        co_await decision.run(u"read"_qs, [client, entryId] { return client->inbox().markRead(entryId); });
    } catch (...) {
        failure = halvo_log::reportedFailure(u"attention.inbox"_qs, u"Could not mark the item as read."_qs,
                                             platform::Language::english);
    }
    if (!self)
        co_return;
    if (!failure) {
        for (halvo_attention::InboxItem &entry : m_entries) {
            if (entry.id == entryId)
                entry.read = true;
        }
        co_return;
    }
    // The user may have opened another entry in the meantime. The failure belongs to entryId, so
    // it is shown only if that entry is still the selected one.
    const InboxItem *entry = selectedEntry();
    if (!entry || entry->id != entryId)
        co_return;
    m_detailFailure = std::pair{entryId, *failure};
    renderDetail();
}

QCoro::Task<void> InboxContent::acknowledge()
{
    return act(false);
}

QCoro::Task<void> InboxContent::resolve()
{
    return act(true);
}

// Carries out acknowledge or resolve on the selected item; without a selected entry, or with one
// that has no item, it does nothing. Entry and item have separate ids: the service acts on the
// item id, while the failure text is tied to the entry id.
QCoro::Task<void> InboxContent::act(bool resolveItem)
{
    const InboxItem *entry = selectedEntry();
    if (!entry || !entry->item)
        co_return;
    const QString itemId = entry->attentionItemId;
    // Set before the detail is drawn again, since makeActions() hands the flag to the buttons. It
    // has to be cleared on both the failure path and the success path.
    m_acting = true;
    renderDetail();
    QPointer<InboxContent> self(this);
    const auto client = m_client;
    const QString entryId = entry->id;
    m_detailFailure.reset();
    try {
        if (resolveItem)
            co_await client->items().resolve(itemId);
        else
            co_await client->items().acknowledge(itemId);
    } catch (...) {
        // Said in the item's detail, which stays as it was.
        const QString failure = halvo_log::reportedFailure(
            u"attention.inbox"_qs,
            resolveItem ? u"Could not resolve the item."_qs : u"Could not acknowledge the item."_qs,
            platform::Language::english);
        // The exception is already reported by now; only the part that shows it needs the view.
        if (self) {
            m_acting = false;
            m_detailFailure = std::pair{entryId, failure};
            renderDetail();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The selection and m_acting are kept until the new list is in, so the detail does not go
    // blank during the reload. load() catches its own failures, so the lines below also run when
    // the reload fails.
    co_await load();
    if (!self)
        co_return;
    m_selected.reset();
    m_acting = false;
    // The item acted on is no longer selected: its page goes too.
    closeDetailPage();
    // The render inside load() still had the old selection, so a second one is needed to show the
    // placeholder and a list without a selected tile.
    render();
}

void InboxContent::closeDetailPage()
{
    m_body->closeDetail();
}

HALVO_PAGE_WAY({"auditTrailPage", "attention-inbox", "attention-item-tile / attention-open-audit"});
// Opens the audit trail of one item on a page of its own and returns its content, which the page
// owns. The trail loads on its own while the page is already on screen.
AuditContent *InboxContent::openAuditTrail(const QString &itemId)
{
    auto *page = new QWidget;
    page->setObjectName(u"auditTrailPage"_qs);
    // Has to come before page->layout() is used below: a new QWidget has no layout until one is
    // set up.
    halvo_pluggable_ui::setUpPage(page, u"Audit Trail"_qs);
    auto *trail = new AuditContent(m_client, page);
    page->layout()->addWidget(trail);
    halvo_pluggable_ui::pushPage(this, page);
    halvo_log::runDetached(trail->open(itemId));
    emit auditTrailOpened(trail);
    return trail;
}

void InboxContent::render()
{
    m_count->setText(halvo_base::listCountText(m_entries.size(), u"item", u"items", !m_loading, m_error.has_value()));
    renderList();
    renderDetail();
}

// Picks one of the three pages: spinner, panel (failure or empty) or rows. Loading is tested
// first, because m_entries may still hold the previous answer at that time.
void InboxContent::renderList()
{
    QWidget *panel = nullptr;
    if (m_loading) {
        m_listStack->setCurrentIndex(kInboxSpinnerPage);
        return;
    }
    if (m_error) {
        auto *retry = halvo_pluggable_ui::makeOutlinedButton(u"attention-retry"_qs, MaterialIcon("refresh"),
                                                             u"Retry"_qs, nullptr);
        connect(retry, &QPushButton::clicked, this, &InboxContent::reload);
        panel = new EmptyState(MaterialIcon("error_outline"), u"Failed to load inbox"_qs, *m_error, retry);
        halvo_pluggable_ui::markAsFailureDisplay(panel);
    } else if (m_entries.isEmpty()) {
        panel = new EmptyState(MaterialIcon("inbox"), u"Inbox is empty"_qs, u"No attention items match this filter."_qs);
    }
    if (panel) {
        QWidget *old = m_listStack->widget(kInboxPanelPage);
        // Inserting before removing keeps the indices right: the new panel takes 1 and pushes the
        // old one to 2 and the rows to 3, then removing the old one brings the rows back to 2.
        // removeWidget() does not delete, hence deleteLater().
        m_listStack->insertWidget(kInboxPanelPage, panel);
        m_listStack->removeWidget(old);
        old->deleteLater();
        m_listStack->setCurrentIndex(kInboxPanelPage);
        return;
    }
    // Entries without an embedded item take no row.
    QList<InboxItem> rows;
    for (const InboxItem &entry : m_entries) {
        if (entry.item)
            rows.append(entry);
    }
    // Under a filter the entries were asked for by one status, so the tiles name the status only
    // on the All tab.
    const bool showStatus = !m_filter;
    // Every row is as high as a tile with all of its parts takes.
    const int rowHeight = AttentionItemTile::fullHeight(showStatus, m_clock);
    QPointer<InboxContent> self(this);
    // The column makes tiles when it needs them, after this method has returned, so the factory
    // holds its own copy of the rows. It reads m_selected at that moment, so a tile made later by
    // scrolling still shows the current selection.
    m_list->reset(
        int(rows.size()),
        [rows, showStatus, self, this](int index, QWidget *parent) -> QWidget * {
            const InboxItem &entry = rows.at(index);
            const QString id = entry.id;
            auto *tile = new AttentionItemTile(*entry.item, m_selected && m_selected->id == id, showStatus,
                                         [self, id] {
                                             if (self)
                                                 self->select(id);
                                         },
                                         m_clock, parent);
            // Ties the tile to its entry; markSelectedTile() compares this property with the
            // selected id.
            tile->setProperty("entryId", id);
            return tile;
        },
        [rowHeight](int, int) { return rowHeight; });
    m_listStack->setCurrentIndex(kInboxRowsPage);
}

// Moves the highlight without resetting the list, which keeps the tiles as they are. Only tiles
// already built need it, since the factory in renderList() sets the state of later ones.
void InboxContent::markSelectedTile()
{
    const QString selected = m_selected ? m_selected->id : QString();
    for (int index : m_list->builtItems()) {
        if (auto *tile = qobject_cast<AttentionItemTile *>(m_list->itemWidget(index)))
            tile->setSelected(tile->property("entryId").toString() == selected);
    }
}

// Returns the action buttons for the selected item, or null unless its status is open; the caller
// then leaves out the row together with its spacing.
QWidget *InboxContent::makeActions(QWidget *parent)
{
    const InboxItem *entry = selectedEntry();
    if (!entry || !entry->item || entry->item->status != ItemStatus::open)
        return nullptr;
    QPointer<InboxContent> self(this);
    AttentionActionButtons::Actions actions;
    actions.onAcknowledge = [self] {
        if (self)
            halvo_log::runDetached(self->acknowledge());
    };
    actions.onResolve = [self] {
        if (self)
            halvo_log::runDetached(self->resolve());
    };
    // Snooze and delegate have no operation on the service: shown, disabled.
    return new AttentionActionButtons(actions, true, m_acting, parent);
}

// Builds the detail anew from m_selected, m_detailFailure and m_acting, so those have to be set
// before the call. Without a selected entry that has an item, it shows a placeholder.
void InboxContent::renderDetail()
{
    // The old content may hold the button whose click got here.
    if (QWidget *old = m_detail->takeWidget())
        old->deleteLater();
    auto *content = new QWidget;
    content->setObjectName(u"attention-detail-content"_qs);
    content->setAutoFillBackground(false);
    const InboxItem *entry = selectedEntry();
    if (!entry || !entry->item) {
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new EmptyState(MaterialIcon("touch_app"), u"Select an item"_qs,
                                         u"Choose an attention item from the list to see details."_qs, nullptr,
                                         content));
        m_detail->setWidget(content);
        return;
    }
    const AttentionItem &item = *entry->item;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(new UrgencyBadge(item.urgency, false, content));
    head->addSpacing(8);
    head->addWidget(new StatusChip(item.status, content));
    head->addStretch(1);
    head->addSpacing(8);
    auto *created = attentionLabel(attentionDetailTime(item.createdAt), 12, QFont::Normal, content);
    created->setObjectName(u"attention-detail-created"_qs);
    head->addWidget(created);
    column->addLayout(head);

    // The failure is stored with its entry id, so one that came in for another entry is not shown
    // here.
    if (m_detailFailure && m_detailFailure->first == entry->id) {
        column->addSpacing(12);
        QLabel *unread = attentionText(m_detailFailure->second, 13, QFont::Normal, content);
        unread->setObjectName(u"attention-detail-failure"_qs);
        QPalette palette = unread->palette();
        palette.setColor(QPalette::WindowText, attentionScheme().error);
        unread->setPalette(palette);
        halvo_pluggable_ui::markAsFailureDisplay(unread);
        column->addWidget(unread);
    }

    column->addSpacing(16);
    auto *subject = attentionText(item.subject, 24, QFont::Normal, content);
    subject->setObjectName(u"attention-detail-subject"_qs);
    column->addWidget(subject);
    column->addSpacing(8);
    column->addWidget(attentionText(item.summary, 16, QFont::Normal, content));
    column->addSpacing(16);

    if (QWidget *actions = makeActions(content)) {
        column->addWidget(actions);
        column->addSpacing(24);
    }
    if (item.body && !item.body->isEmpty()) {
        column->addWidget(attentionDivider(Qt::Horizontal, content));
        column->addSpacing(16);
        auto *body = attentionText(*item.body, 14, QFont::Normal, content);
        body->setObjectName(u"attention-detail-body"_qs);
        column->addWidget(body);
        column->addSpacing(16);
    }
    column->addWidget(attentionDivider(Qt::Horizontal, content));
    column->addSpacing(16);
    // Adds one line of label and value. The fixed label width makes the values start at the same
    // place in every line, and the value takes the remaining width.
    const auto row = [&](const QString &label, const QString &value) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        auto *name = attentionLabel(label, 12, QFont::Medium, content);
        name->setFixedWidth(120);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(name);
        line->addWidget(attentionText(value, 12, QFont::Normal, content), 1);
        column->addLayout(line);
        column->addSpacing(8);
    };
    row(u"ID"_qs, item.id);
    {
        QPointer<InboxContent> self(this);
        // The click comes long after this method has returned, when the item reference may no
        // longer hold, so the handler keeps its own copy of the id.
        const QString itemId = item.id;
        auto *trail = halvo_pluggable_ui::makeOutlinedButton(u"attention-open-audit"_qs, MaterialIcon("history"),
                                                             u"Audit Trail"_qs, content);
        connect(trail, &QPushButton::clicked, this, [self, itemId] {
            if (self)
                self->openAuditTrail(itemId);
        });
        column->addWidget(trail, 0, Qt::AlignLeft);
        column->addSpacing(8);
    }
    // The reference is added in brackets only if there is one: type T with reference R reads "T
    // (R)", without it just "T".
    row(u"Sender"_qs, halvo_attention::toJson(item.senderType)
                          + (item.senderRef ? u" (%1)"_qs.arg(*item.senderRef) : QString()));
    if (item.category)
        row(u"Category"_qs, *item.category);
    row(u"Importance"_qs, halvo_attention::toJson(item.importance));
    // Type and reference are joined as "T / R". A reference without a source type is not shown.
    if (item.sourceType)
        row(u"Source"_qs, *item.sourceType + (item.sourceRef ? u" / "_qs + *item.sourceRef : QString()));
    if (item.actionUrl)
        row(u"Action URL"_qs, *item.actionUrl);
    column->addStretch(1);
    // Set last, once the layout is filled, because a scroll area needs the layout in place to size
    // its content.
    m_detail->setWidget(content);
}

} // namespace attention_admin
