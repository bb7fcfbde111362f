/*
 * Asks for an approval's two limits and passes them on once both are valid. The constructor lays
 * out the fields, fills them from the request's metadata and connects Approve to tryApprove, which
 * parses both texts, shows what is wrong with either and keeps the limits in m_result. Without a
 * function from setSave the dialog then accepts at once and its opener reads result(). With one,
 * DialogSave runs it, and its failure goes to the line above the buttons. So setSave has to be
 * called before Approve is pressed.
 */
#include "gateway_admin/views/approve_dialog.h"

#include "gateway_admin/models/gateway_texts.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;

namespace {

QLineEdit *approveField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(u"Leave empty for unlimited"_qs);
    field->setClearButtonEnabled(true);
    field->setMinimumHeight(36);
    return field;
}

// The label starts empty and hidden: showFieldError fills and shows it when Approve is pressed,
// and typing in its field hides it again.
QLabel *approveFieldError(const QString &name, QWidget *parent)
{
    QLabel *error = gatewayText({}, parent, 12, bubbleScheme().error);
    error->setObjectName(name);
    error->setWordWrap(true);
    error->hide();
    // Its longest message takes two lines at the dialog's width.
    halvo_pluggable_ui::keepMessageRoom(error, 2);
    return error;
}

// No error also empties the text, so a message from an earlier try cannot come back when the label
// is next shown.
void showFieldError(QLabel *label, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

} // namespace

ApproveDialog::ApproveDialog(const AccessRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"approveDialog"_qs);
    setWindowTitle(u"Approve Request"_qs);
    setMinimumWidth(400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);

    QLabel *title = gatewayHeading(u"Approve Request"_qs, this);
    column->addWidget(title);
    QLabel *names = gatewayText(request.agentLabel() + u" → "_qs + request.serviceLabel(), this, 16);
    names->setObjectName(u"approveNames"_qs);
    names->setWordWrap(true);
    column->addWidget(names);
    if (request.reason) {
        QLabel *reason = gatewayText(*request.reason, this, 12, bubbleScheme().onSurfaceVariant);
        reason->setWordWrap(true);
        column->addWidget(reason);
    }
    column->addSpacing(8);

    column->addWidget(gatewayText(u"Max uses (quota)"_qs, this, 12, bubbleScheme().onSurfaceVariant));
    m_quota = approveField(u"quotaField"_qs, this);
    column->addWidget(m_quota);
    m_quotaError = approveFieldError(u"quotaError"_qs, this);
    column->addWidget(m_quotaError);

    column->addWidget(gatewayText(u"Budget ($)"_qs, this, 12, bubbleScheme().onSurfaceVariant));
    auto *budgetRow = new QHBoxLayout;
    budgetRow->setSpacing(4);
    budgetRow->addWidget(gatewayText(u"$ "_qs, this));
    m_budget = approveField(u"budgetField"_qs, this);
    budgetRow->addWidget(m_budget, 1);
    column->addLayout(budgetRow);
    m_budgetError = approveFieldError(u"budgetError"_qs, this);
    column->addWidget(m_budgetError);

    if (request.requestMetadata) {
        const Json &metadata = *request.requestMetadata;
        // Either key may be missing, and its field then stays empty. A value is put in as plain
        // text, so it goes through the same parsing as typed text when Approve is pressed; nothing
        // checks it here.
        if (const Json *calls = halvo_base::readField(metadata, "estimated_calls"))
            m_quota->setText(gatewayValueText(*calls));
        if (const Json *budget = halvo_base::readField(metadata, "estimated_budget"))
            m_budget->setText(gatewayValueText(*budget));
    }

    m_failure = gatewayText(QString(), this, 13, bubbleScheme().error);
    m_failure->setObjectName(u"saveFailure"_qs);
    m_failure->setWordWrap(true);
    m_failure->hide();
    column->addWidget(m_failure);

    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, this);
    cancel->setObjectName(u"cancelButton"_qs);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton *approve = halvo_pluggable_ui::makeFilledButton(u"confirmApproveButton"_qs,
                                                                halvo_pluggable_ui::MaterialIcon("check"),
                                                                u"Approve"_qs, this);
    // As the default button, Approve is also pressed by Return in either field, so tryApprove has
    // to cope with half-filled input.
    approve->setDefault(true);
    connect(approve, &QPushButton::clicked, this, &ApproveDialog::tryApprove);
    buttons->addWidget(approve);
    column->addLayout(buttons);

    m_save = new halvo_pluggable_ui::DialogSave(this);
    // Approve is not in this list because it is handed over by addButton, together with the text
    // it has for a running save.
    for (QWidget *control : std::initializer_list<QWidget *>{m_quota, m_budget, cancel})
        m_save->addControl(control);
    m_save->addButton(approve, u"Approving…"_qs);
    m_save->showFailureIn(m_failure, u"Approving the request: "_qs, u"gateway_admin.access_requests"_qs, platform::Language::english);

    // An edit only hides the old message. The new text is judged at the next press of Approve, so
    // no error appears while the user is still typing.
    connect(m_quota, &QLineEdit::textEdited, m_quotaError, &QWidget::hide);
    connect(m_budget, &QLineEdit::textEdited, m_budgetError, &QWidget::hide);
}

void ApproveDialog::tryApprove()
{
    // Both texts are parsed and both messages updated before either error ends the method. With
    // two bad entries the user sees two messages at once, and the focus goes to the quota, the
    // upper field.
    const LimitInput<qint64> quota = parseQuotaInput(m_quota->text());
    const LimitInput<double> budget = parseBudgetInput(m_budget->text());
    showFieldError(m_quotaError, quota.error);
    showFieldError(m_budgetError, budget.error);
    if (quota.error) {
        m_quota->setFocus();
        return;
    }
    if (budget.error) {
        m_budget->setFocus();
        return;
    }
    // The result is stored before a save is sent. With a save set it therefore has a value while
    // the request runs and also after it failed; only the dialog's Accepted code tells that the
    // approval went through.
    m_result = ApproveResult{quota.value, budget.value};
    if (!m_sends) {
        accept();
        return;
    }
    // The lambda owns copies of the function and of the limits, so it reads nothing from the
    // dialog's members when it runs.
    m_save->run([sends = m_sends, chosen = *m_result] { return sends(chosen); });
}

void ApproveDialog::setSave(Save save)
{
    m_sends = std::move(save);
}

bool ApproveDialog::isSaving() const
{
    return m_save->isSaving();
}

} // namespace gateway_admin
