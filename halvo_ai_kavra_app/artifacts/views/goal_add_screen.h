#pragma once

#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app::artifacts {

// What the goal form hands to its caller; optional texts are trimmed and
// absent when nothing is left.
struct GoalFormResult
{
    QString tenant;
    QString slug;
    QString title;
    QString priority;
    std::optional<QString> targetDate;
    std::optional<QString> successCriteria;
    std::optional<QString> why;
    std::optional<QString> description;
};

// Completes with true when the goal was created.
using GoalSubmit = std::function<QCoro::Task<bool>(GoalFormResult)>;

// The page on which a new goal is entered. It sends nothing itself: it
// validates, hands the result to `submit` and closes when that reports
// success (unless the caller closed it already).
class GoalAddScreen final : public QWidget
{
    Q_OBJECT
public:
    GoalAddScreen(const QString &title, const QString &tenant, const QStringList &tenants, bool tenantFixed,
                  GoalSubmit submit, std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);

    QCoro::Task<void> submit();
    bool saving() const { return m_saving; }
    bool slugOverridden() const { return m_slugOverridden; }
    QString tenant() const { return m_tenant; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool validate();
    void setSaving(bool saving);
    void onTitleChanged();
    void onSlugChanged();

    GoalSubmit m_submit;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_tenant;
    QString m_priority = QStringLiteral("P2");
    bool m_slugOverridden = false;
    bool m_saving = false;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPlainTextEdit *m_criteria = nullptr;
    QPlainTextEdit *m_why = nullptr;
    QLineEdit *m_target = nullptr;
    QComboBox *m_priorityChoice = nullptr;
    QLineEdit *m_slug = nullptr;
    QLabel *m_titleError = nullptr;
    QLabel *m_slugError = nullptr;
    QLabel *m_slugNote = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
