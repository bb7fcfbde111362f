#pragma once

#include "attention_admin/views/attention_split_view.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QScrollArea;

namespace halvo_base {
class Clock;
}

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace halvo_pluggable_ui {
class LazyColumn;
class UIContextNotifier;
} // namespace halvo_pluggable_ui

namespace attention_admin {

// The signed-in recipient's attention inbox: status tabs ("All", "Open",
// "Acknowledged", "Snoozed", "Resolved"), the entries as item tiles and,
// where list and pane keep their least widths (kAttentionSplitWidth), a
// detail pane beside a list 420 points wide at most. A tap
// selects an entry, marks it read when it is unread and publishes its item to
// the UI context; where the detail pane is not shown the pane opens as a page
// over the list.
//
// Loads run when the view is made and on every tab change, refresh and retry.
// Only the load started last applies its result, so a slow answer for an
// earlier tab never replaces the list of the current one. A failed
// acknowledge, resolve or mark-read is said in the item's detail.
class InboxContent : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSplitWidth = kAttentionSplitWidth;
    static constexpr int kListWidth = 420;

    InboxContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                 std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> uiContext, const halvo_base::Clock &clock,
                 QWidget *parent = nullptr);
    ~InboxContent() override;

    // The state, for tests.
    const QList<halvo_attention::InboxItem> &entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    std::optional<QString> selectedEntryId() const;
    std::optional<halvo_attention::ItemStatus> statusFilter() const { return m_filter; }
    bool isActing() const { return m_acting; }
    bool showsDetailPane() const;
    bool showsDetailPage() const;

    // Starts a load with the current filter.
    void reload();
    // Selects the entry as a tap on its tile does.
    void select(const QString &entryId);
    // The detail pane's actions for the selected entry.
    QCoro::Task<void> acknowledge();
    QCoro::Task<void> resolve();
    // The detail's page (where the pane is not shown) goes; the list shows.
    void closeDetailPage();
    // The audit trail of an item, as a page of its own (the detail's
    // "Audit Trail").
    class AuditContent *openAuditTrail(const QString &itemId);

signals:
    void auditTrailOpened(class AuditContent *trail);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> act(bool resolve);
    QCoro::Task<void> markRead(QString entryId);
    void onTabChanged(int index);
    void render();
    void renderList();
    void renderDetail();
    void markSelectedTile();
    // Acknowledge and resolve for the selected entry's item, or null when it
    // is not open.
    QWidget *makeActions(QWidget *parent);
    const halvo_attention::InboxItem *selectedEntry() const;

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> m_uiContext;
    const halvo_base::Clock &m_clock;

    QList<halvo_attention::InboxItem> m_entries;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<halvo_attention::InboxItem> m_selected;
    std::optional<halvo_attention::ItemStatus> m_filter;
    bool m_acting = false;
    // The entry whose marking as read or whose action failed, with the
    // words said in its detail.
    std::optional<std::pair<QString, QString>> m_detailFailure;
    halvo_pluggable_ui::LatestLoad m_loads;

    QTabBar *m_tabs = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_listStack = nullptr;
    halvo_pluggable_ui::LazyColumn *m_list = nullptr;
    halvo_pluggable_ui::SplitBody *m_body = nullptr;
    QScrollArea *m_detail = nullptr;
};

} // namespace attention_admin
