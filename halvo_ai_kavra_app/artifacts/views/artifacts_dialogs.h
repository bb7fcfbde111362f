#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <functional>
#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace halvo_ai_kavra_app::artifacts {

// The small dialogs of the planning screens. Each opens window-modal over
// `parent`'s window without blocking and completes when it closes; a dialog
// whose window goes completes as dismissed.

// What failed as its title, the failure's words and one "OK" button: the
// text is the dialog's failure display.
QCoro::Task<void> showMessageDialog(QWidget *parent, QString title, QString text);

// How a question looks beyond its texts.
struct ConfirmLook
{
    bool destructive = false; // the confirm button in the error colour
    std::optional<halvo_pluggable_ui::MaterialIcon> icon; // above the title
    QColor iconColor;
    QColor confirmColor; // the confirm button's text, when set
    // Cancel is the default button and has the focus: Return chooses it
    // unless the focus was moved to the confirm button. Always so for a
    // destructive question.
    bool cancelIsDefault = false;
};

// The looks of the hierarchy guard's questions, for goals and artifacts
// alike: an amber warning near the limit; past it a red block icon and the
// confirm text in 0xFFD32F2F. In both, cancel is the default button.
ConfirmLook hierarchyWarnLook();
ConfirmLook hierarchyBlockLook();

// A question with a cancel and a confirm button; true when confirmed.
QCoro::Task<bool> askConfirmation(QWidget *parent, QString title, QString text, QString cancelLabel,
                                  QString confirmLabel, bool destructive = false);
QCoro::Task<bool> askConfirmation(QWidget *parent, QString title, QString text, QString cancelLabel,
                                  QString confirmLabel, ConfirmLook look);

// One focused text field; the trimmed text when confirmed, else nothing.
// Given `store`, confirming stores the text while the dialog stays: stored,
// it closes with the text; a failure shows in it as "<failedText>" and its
// words, logged under `source`, with the text as typed.
QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString label, QString hint,
                                            QString cancelLabel, QString confirmLabel,
                                            std::function<QCoro::Task<void>(QString)> store = {},
                                            QString failedText = {}, QString source = {});

} // namespace halvo_ai_kavra_app::artifacts
