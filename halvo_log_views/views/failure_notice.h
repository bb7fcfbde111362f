#pragma once

#include "halvo_log/models/caught_error.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace halvo_log_views {

// The body of a dialog whose title says what could not be done: what failed
// in words (named "<name>Text"), and the detail for support (the names of
// the code's parts, the request, the error's own text) behind a "Details"
// toggle ("<name>DetailsToggle"), selectable in the monospace font
// ("<name>Details"). Where the outcome is unknown the words say so and
// `unknownOutcome` tells what to check before trying again. The window it is
// made in takes the height of its wrapped texts (a fixed size that follows
// the details shown or hidden).
class FailureNotice final : public QWidget
{
    Q_OBJECT
public:
    FailureNotice(const QString &name, const halvo_log::CaughtError &error, const QString &details,
                  const QString &unknownOutcome = {}, QWidget *parent = nullptr);

    QLabel *words() const { return m_words; }
    QLabel *details() const { return m_details; }
    QPushButton *detailsToggle() const { return m_toggle; }

private:
    QLabel *m_words = nullptr;
    QLabel *m_details = nullptr;
    QPushButton *m_toggle = nullptr;
};

} // namespace halvo_log_views
