#pragma once

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavra_admin {

// How a text typed in a pane for the coordinator ended.
enum class CoordinatorSendResult {
    sent,
    alreadyArrived, // an earlier send of it had arrived after all; nothing went out
};

// Sends a text typed in a pane to the coordinator for that pane (machine,
// tmux session and window); completes once it has been handed on, fails
// when it was not. `unknownSince`, where set, is when the same text went out
// before without an answer that told whether it was taken: the coordinator's
// activity is looked up first, and nothing goes out where it holds the text
// (nor where it cannot be read). The application supplies it, through the
// coordinator's one way of sending again.
using SendToCoordinatorFromPane = std::function<QCoro::Task<CoordinatorSendResult>(
    QString text, QString machine, QString session, QString window, std::optional<QDateTime> unknownSince)>;

} // namespace kavra_admin
