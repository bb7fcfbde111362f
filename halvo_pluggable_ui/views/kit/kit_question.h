#pragma once

class QDialog;
class QString;
class QVBoxLayout;
class QWidget;

namespace halvo_pluggable_ui {

// The look of the kit's own questions and notes (whether to drop what was
// typed, that a save goes on): a window-modal dialog over `over`, deleted
// when closed, named `objectName`, with `title` as its window title and its
// heading. `column` receives its column for what follows.
QDialog *kitQuestion(QWidget *over, const QString &objectName, const QString &title, QVBoxLayout **column);

} // namespace halvo_pluggable_ui
