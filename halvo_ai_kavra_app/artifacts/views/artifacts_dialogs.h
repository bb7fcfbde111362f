#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace halvo_ai_kavra_app::artifacts {

// The small dialogs of the planning screens. Each opens window-modal over
// `parent`'s window without blocking and completes when it closes; a dialog
// whose window goes completes as dismissed.

// A title, a text and one "OK" button.
QCoro::Task<void> showMessageDialog(QWidget *parent, QString title, QString text);

// A question with a cancel and a confirm button; true when confirmed.
QCoro::Task<bool> askConfirmation(QWidget *parent, QString title, QString text, QString cancelLabel,
                                  QString confirmLabel, bool destructive = false);

// One focused text field; the trimmed text when confirmed, else nothing.
QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString label, QString hint,
                                            QString cancelLabel, QString confirmLabel);

} // namespace halvo_ai_kavra_app::artifacts
