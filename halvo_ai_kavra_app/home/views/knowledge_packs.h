#pragma once

#include "halvo_ai_kavra_app/home/models/knowledge_pack.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class Clipboard;
class Share;
}

namespace halvo_ai_kavra_app {

// What the pack views need beside the fleet client.
struct KnowledgePackServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Share> share;
    // The address of the site that serves shared packs.
    QString shareBaseUrl;
    const halvo_base::Clock *clock = &halvo_base::SystemClock::instance();
};

// "Active Knowledge Packs": one compact row per pack; a row opens the pack's
// detail, and the list loads again when that closes. Takes no space while
// loading, after a failure and when there are no packs.
class ActiveKnowledgePacksSection final : public QWidget
{
    Q_OBJECT
public:
    ActiveKnowledgePacksSection(KnowledgePackServices services, QString machine, QWidget *parent = nullptr);

    QCoro::Task<void> reload();
    const QList<KnowledgePack> &packs() const { return m_packs; }

signals:
    void loaded();
    void detailOpened(QWidget *detail);

private:
    void showPacks();

    KnowledgePackServices m_services;
    QString m_machine;
    QList<KnowledgePack> m_packs;
    QVBoxLayout *m_column = nullptr;
    halvo_pluggable_ui::LatestLoad m_loads;
};

// "Knowledge Pack": one pack's composition and snapshot, with regenerate,
// export of the snapshot's markdown through the share service, the share
// link and the (announced) PDF export.
class KnowledgePackDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    KnowledgePackDetailScreen(KnowledgePackServices services, QString machine, QString slug,
                              QWidget *parent = nullptr);

    const std::optional<KnowledgePack> &pack() const { return m_pack; }
    bool busy() const { return m_busy; }

    QCoro::Task<void> regenerate();
    QCoro::Task<void> exportMarkdown();
    void copyShareLink();
    void exportPdf();

signals:
    void shown(); // after every redraw

private:
    QCoro::Task<void> load();
    void showLoading();
    void showPack();
    void setBusy(bool busy);
    // Runs one action under the busy flag; a failure goes to the error
    // dialog. Whether it succeeded while the screen stayed.
    QCoro::Task<bool> runAction(std::function<QCoro::Task<void>()> call, QString failureMessage, QString tag);

    KnowledgePackServices m_services;
    QString m_machine;
    QString m_slug;
    std::optional<KnowledgePack> m_pack;
    bool m_busy = false;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_regenerate = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_shareLink = nullptr;
};

} // namespace halvo_ai_kavra_app
