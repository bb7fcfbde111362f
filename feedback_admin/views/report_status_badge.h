#pragma once

#include "feedback_admin/models/report_status.h"

#include <QColor>
#include <QFrame>

namespace feedback_admin {

// The colour of a status, as in the status table.
QColor reportStatusColor(ReportStatus status);

// A rounded pill in the status colour: its icon and its label.
class ReportStatusBadge : public QFrame
{
    Q_OBJECT
public:
    explicit ReportStatusBadge(ReportStatus status, QWidget *parent = nullptr);
    ReportStatus status() const { return m_status; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportStatus m_status;
};

} // namespace feedback_admin
