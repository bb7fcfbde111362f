#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace halvo_pluggable_ui {
class DialogSave;
}

namespace gateway_admin {

// The approval's limits: none means unlimited.
struct ApproveResult
{
    std::optional<qint64> maxUses;
    std::optional<double> budget;
};

// "Approve Request": the agent and service, the reason, and two fields for
// the grant's quota and budget, prefilled from the request's
// "estimated_calls" and "estimated_budget". An empty field means unlimited;
// any other text must be a whole number of at least 1 (quota) or an amount
// above 0 (budget), else the field shows why and the dialog stays open.
class ApproveDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ApproveDialog(const AccessRequest &request, QWidget *parent = nullptr);

    // Approves with the limits typed; throws what failed. The dialog stays
    // while it runs: approved, it closes; a failure shows in it with the
    // limits as typed.
    using Save = std::function<QCoro::Task<void>(ApproveResult)>;
    void setSave(Save save);
    bool isSaving() const;

    // Set when the dialog was accepted.
    const std::optional<ApproveResult> &result() const { return m_result; }

    QLineEdit *quotaField() const { return m_quota; }
    QLineEdit *budgetField() const { return m_budget; }

    // "Approve": checks both fields and approves when both are valid.
    void tryApprove();

private:
    QLineEdit *m_quota = nullptr;
    QLineEdit *m_budget = nullptr;
    QLabel *m_quotaError = nullptr;
    QLabel *m_budgetError = nullptr;
    std::optional<ApproveResult> m_result;
    QLabel *m_failure = nullptr;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    Save m_sends;
};

} // namespace gateway_admin
