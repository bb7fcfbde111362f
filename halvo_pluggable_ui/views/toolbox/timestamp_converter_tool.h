#pragma once

#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"

#include <QDateTime>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace halvo_pluggable_ui {

// One instant in three editable forms: seconds since the epoch, ISO 8601
// in UTC and local date and time. What the user types into one field is
// written into the other two; a text that does not parse marks only its
// own field. Opens on the current time; "Jetzt" fills in the current time.
class TimestampConverterTool : public QWidget
{
    Q_OBJECT
public:
    enum Field { Epoch, Iso, Local };

    explicit TimestampConverterTool(ToolServices services, QWidget *parent = nullptr);

    QLineEdit *field(Field which) const { return m_fields[which]; }
    // Whether the field's text parsed (no mark shown).
    bool parses(Field which) const { return m_parses[which]; }
    void fillNow();
    void copy(Field which);

private:
    void seed(const QDateTime &time);
    void drive(Field which);
    void refreshMarks();

    ToolServices m_services;
    QLineEdit *m_fields[3] = {};
    QAction *m_marks[3] = {};
    bool m_parses[3] = {true, true, true};
    bool m_writing = false;
};

} // namespace halvo_pluggable_ui
