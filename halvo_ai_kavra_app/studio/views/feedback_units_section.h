#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QVBoxLayout;

namespace halvo_ai_kavra_app::studio {

// The small rounded status label, in the status colour on a light tint.
QLabel *feedbackStatusBadge(const QString &status, QWidget *parent);

// "Status" or "Autor" followed by one filter chip per value; tapping an
// unselected chip reports its value, tapping the selected one none.
class FeedbackFilterChipRow final : public QWidget
{
    Q_OBJECT
public:
    using ColorFor = std::function<QColor(const QString &)>;
    FeedbackFilterChipRow(const QString &label, const QStringList &values, const std::optional<QString> &selected,
                          std::function<void(std::optional<QString>)> onChanged, ColorFor colorFor = {},
                          QWidget *parent = nullptr);
};

// One unit: author chip, status badge and time; for the sweep the target
// revision; the quoted anchor; the body; a divider.
QWidget *feedbackUnitTile(const Json &record, const QColor &tenantColor, bool showRevision, QWidget *parent);

// The feedback units of one entity, grouped by the revision they target and
// filtered on the device by status and author, with the way to the
// tenant-wide sweep. Takes no space until its answer has records.
class FeedbackUnitsSection final : public QWidget
{
    Q_OBJECT
public:
    FeedbackUnitsSection(StudioServices services, QString entityKey, StudioTenantRef tenant,
                         QWidget *parent = nullptr);

    // Requests the units again; only the newest request is shown.
    void reload();
    const std::optional<QString> &selectedAuthor() const { return m_author; }
    const std::optional<QString> &selectedStatus() const { return m_status; }
    void selectAuthor(std::optional<QString> author);
    void selectStatus(std::optional<QString> status);
    // Whether it shows anything (the card or the error view).
    bool hasContent() const;

signals:
    // After each shown outcome (card, error view or nothing).
    void settled();
    void sweepOpened(QWidget *page);

private:
    void showOutcome();
    void clear();

    StudioServices m_services;
    QString m_entityKey;
    StudioTenantRef m_tenant;
    halvo_pluggable_ui::LatestValue<FeedbackAnswer> m_load;
    std::optional<QString> m_author;
    std::optional<QString> m_status;
    QVBoxLayout *m_column = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
