#pragma once

class QLabel;
class QLineEdit;
class QWidget;

namespace halvo_pluggable_ui {

// The warning under an address field whose address is plain http (whatever
// the case of its scheme): passwords, keys and sessions would cross the
// network in the clear. It is accepted, but not silently. The label shows
// and hides itself as the field changes; its object name is
// "plainHttpWarning".
QLabel *makePlainHttpWarning(QLineEdit *address, QWidget *parent);

} // namespace halvo_pluggable_ui
