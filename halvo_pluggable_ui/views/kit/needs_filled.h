#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QLineEdit;

namespace halvo_pluggable_ui {

// A field an action needs, and the sentence that asks for it
// ("Enter a name.").
struct NeededField
{
    QLineEdit *field = nullptr;
    QString ask;
};

// A button that would do nothing without these fields stays disabled until
// each holds more than blanks, and its tooltip says what is missing, one
// sentence per empty field. For a dialog that shows no message of its own
// for an empty field. Where `busy` code disables the button meanwhile it
// calls `refreshNeeds(button)` when it is done.
void enableWhenFilled(QAbstractButton *button, const QList<NeededField> &needs);
void refreshNeeds(QAbstractButton *button);

} // namespace halvo_pluggable_ui
