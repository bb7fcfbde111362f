#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTabWidget;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class UrlOpener;
}

namespace halvo_ai_kavra_app::map {

// One entity document of the fleet in eight tabs: overview, concepts, tests,
// releases, roadmap, goals, skills and dependencies. Loads the entity once.
class NavMapDetailDrawer final : public QWidget
{
    Q_OBJECT
public:
    NavMapDetailDrawer(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                       std::shared_ptr<platform::UrlOpener> urlOpener, QString entityKey, QString title,
                       QColor accent, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<void> load();
    void showDocument(const std::optional<QString> &error, const std::string &documentJson);
    QWidget *overviewBody(const void *document);
    void openLink(const QString &url);

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    std::shared_ptr<platform::UrlOpener> m_urlOpener;
    QString m_key;
    QColor m_accent;
    std::optional<QString> m_path;
    QTabWidget *m_tabs;
};

// Calls `action` whenever `widget` is clicked.
void onMapClick(QWidget *widget, std::function<void()> action);

// Opens the drawer over the window of `context`: a right-hand panel 440 wide
// sliding in from the edge at 600 pixels and wider, a bottom sheet below.
QWidget *showNavMapDetailDrawer(QWidget *context, const QColor &accent,
                                std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                std::shared_ptr<platform::UrlOpener> urlOpener, const QString &entityKey,
                                const QString &title);

} // namespace halvo_ai_kavra_app::map
