#pragma once

#include "kavra_admin/services/coordinator_send.h"
#include "kavra_admin/views/tmux_pane_view.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {
class Clipboard;
}

namespace kavra_admin {

class KavraApiClient;

// What the application hands the machines screen and its pages.
struct FleetHostCallbacks
{
    // Sends text typed in a pane to the coordinator for that pane, looking
    // first where an earlier send of it may have arrived.
    SendToCoordinatorFromPane onSendToCoordinator;
    // The banner of agents awaiting approval shown above a full-screen pane
    // (a new widget, or null for none).
    std::function<QWidget *(QWidget *parent, QString machine, QString session)> pendingBannerBuilder;
    // Opens one pane full screen; carried to the pages, not called by them.
    std::function<void(QWidget *context, QString machine, QString session, QString window)> openFullscreenPane;
    // Opens the workers' outbox (of the machine when given).
    std::function<void(QWidget *context, std::optional<QString> machine)> openOutbox;
    // Builds the application's menu button for a page's bar (null for none).
    std::function<QWidget *(QWidget *parent)> menuButton;
};

// Everything the machines screen and its pages work with.
struct FleetScreenServices
{
    // The pane services carry the fleet client, the preferences, the
    // clipboard (also used for error details), the overlay store and the
    // current context.
    TmuxPaneServices pane;
    FleetHostCallbacks host;
};

} // namespace kavra_admin
