#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/poll.h"

#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/preview_services.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace kavra_admin {

class FleetHeader;
class PreviewBody;

// What the agents publish on the preview ports of a machine, live: one tile
// per listening process (its content, facts and controls), or one preview
// focused on the whole screen. Reloads every 10 seconds while open; a poll
// is skipped while the previous load still runs.
class PreviewsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{10000};

    PreviewsScreen(PreviewScreenServices services, QString machine, QWidget *parent = nullptr);
    ~PreviewsScreen() override;

    // Runs one load (the one started last wins); `silent` leaves the
    // header's progress mark off.
    QCoro::Task<void> load(bool silent = false);
    // The poll's tick: a silent load unless one still runs.
    void poll();
    void setFocusedHost(std::optional<QString> host);
    // The "focus" parameter of a route, when present and new.
    void applyRouteQuery(const QMap<QString, QString> &query);

    const std::optional<PreviewPortsSnapshot> &snapshot() const { return m_snapshot; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool isLoadRunning() const { return m_polls.isRunning(); }
    const std::optional<QString> &focusedHost() const { return m_focused; }
    const halvo_pluggable_ui::Poll &polls() const { return m_polls; }
    // The tiles' bodies by host name, and the focused view's body.
    QList<PreviewBody *> tileBodies() const;
    PreviewBody *focusedBody() const { return m_focusedBody; }
    int tileColumns() const { return m_columns; }

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> fetch(const halvo_pluggable_ui::LoadTicket &ticket);
    QCoro::Task<void> kill(int port);
    void openExternal(const QString &hostname);
    void refresh();
    void showTiles();
    void showFocused(const PreviewPortListener &listener);
    void placeTiles();
    QWidget *makeTile(const PreviewPortListener &listener);

    PreviewScreenServices m_services;
    QString m_machine;
    std::optional<PreviewPortsSnapshot> m_snapshot;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<QString> m_focused;
    // Every kRefreshInterval while shown.
    halvo_pluggable_ui::Poll m_polls{kRefreshInterval,
                                     [this](const halvo_pluggable_ui::LoadTicket &ticket) { return fetch(ticket); }, this};

    FleetLoadState *m_state = nullptr;
    FleetHeader *m_header = nullptr;
    QPushButton *m_allPreviews = nullptr;
    QStackedWidget *m_reloadSlot = nullptr;
    QToolButton *m_reload = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_tileArea = nullptr;
    QWidget *m_tileGrid = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_focusPage = nullptr;
    QPointer<PreviewBody> m_focusedBody;
    // The tiles' and the focused view's "Kill": one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_kills = nullptr;
    // Tiles stay while their listener does (keyed "<host>:<port>"), so pages
    // and texts are not loaded anew with every poll.
    QHash<QString, QWidget *> m_tiles;
    QStringList m_tileOrder;
    QList<QWidget *> m_placedTiles;
    int m_columns = 1;
};

} // namespace kavra_admin
