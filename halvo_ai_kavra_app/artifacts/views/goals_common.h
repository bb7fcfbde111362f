#pragma once

#include "halvo_ai_kavra_app/artifacts/models/goal.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QColor;
class QLabel;
class QWidget;

namespace halvo_pluggable_ui {
class CurrentContextNotifier;
}
namespace platform {
class Clipboard;
}
namespace halvo_base {
class Clock;
}

namespace halvo_ai_kavra_app::artifacts {

// What the goal screens share.
struct GoalServices
{
    std::shared_ptr<const kavra_admin::KavraApiClient> client;
    std::shared_ptr<platform::Clipboard> clipboard;
    const halvo_base::Clock *clock = nullptr;
    QPointer<halvo_pluggable_ui::CurrentContextNotifier> context;
};

// The warning (7 to 9 goals on the level) and the block (10 or more); true
// when the user creates anyway, false on cancel or dismissal.
QCoro::Task<bool> showHierarchyWarn(QWidget *parent, int count, QString label);
QCoro::Task<bool> showGroupingBlock(QWidget *parent, int count, QString label);
// Asks as the count requires; true at once below 7.
QCoro::Task<bool> passHierarchyGuard(QWidget *parent, int count, QString label);

// The chat context keys a goal screen removes when it closes.
const QStringList &goalContextKeys();
void removeGoalContext(QPointer<halvo_pluggable_ui::CurrentContextNotifier> context);
void patchGoalContext(QPointer<halvo_pluggable_ui::CurrentContextNotifier> context,
                      const QMap<QString, QString> &keys);

// A rounded chip of white text on `color`.
QLabel *goalChip(const QString &text, quint32 color, int pixelSize, QWidget *parent);
// A small monospace label.
QLabel *goalMonoText(const QString &text, const QColor &color, QWidget *parent);

} // namespace halvo_ai_kavra_app::artifacts
