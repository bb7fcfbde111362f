#pragma once

#include "attention_admin/views/attention_split_view.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace halvo_smart_forms {
class SmartForm;
}

namespace attention_admin {

// The frame of the two profile forms: a spinner while loading, then one
// scrolling column at most 700 wide with the form; a save shows a green
// message bar over the window for 3 seconds (the timer is the view's),
// which moves nothing of the form. While a save runs
// the submit button reads "Saving..." and submits nothing; a failed save
// keeps the values, re-enables the button and shows a message bar.
class AttentionProfileView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBannerMs = 3000;

    bool isLoading() const { return m_loading; }
    bool isSaving() const;
    const std::optional<QString> &successText() const { return m_success; }
    halvo_smart_forms::SmartForm *form() const { return m_form; }
    // Starts a load.
    void reload();

protected:
    AttentionProfileView(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, const QString &name,
                         QString submitLabel, QWidget *parent);

    virtual QCoro::Task<void> load() = 0;
    // The PUT of a save; the answer is not used.
    virtual QCoro::Task<void> put(halvo_attention::Json body) = 0;
    virtual halvo_attention::Json bodyFor(const halvo_attention::Json &output) const = 0;
    virtual QString successMessage() const = 0;
    virtual QString failureMessage() const = 0;

    void showSpinner();
    void showFailed(QWidget *panel);
    // The column above the form is built once, by the subclass, into `column`.
    void showContent();
    QVBoxLayout *column() const { return m_column; }
    // Puts the form at the current end of the column.
    void addForm(const halvo_attention::Json &schema, const halvo_attention::Json &initialData,
                 bool showDescriptions);

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    bool m_loading = true;
    halvo_pluggable_ui::LatestLoad m_loads;

private:
    QCoro::Task<void> save(halvo_attention::Json output);
    void renderBanner();

    QString m_submitLabel;
    std::optional<QString> m_success;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_failed = nullptr;
    QVBoxLayout *m_column = nullptr;
    halvo_smart_forms::SmartForm *m_form = nullptr;
    QTimer *m_bannerTimer = nullptr;
};

// "/attention-preferences": the recipient's delivery channels per urgency,
// digests and do-not-disturb window.
class PreferencesContent final : public AttentionProfileView
{
    Q_OBJECT
public:
    explicit PreferencesContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                QWidget *parent = nullptr);
    const std::optional<halvo_attention::Json> &formValues() const { return m_values; }
    const std::optional<QString> &errorText() const { return m_error; }

protected:
    QCoro::Task<void> load() override;
    QCoro::Task<void> put(halvo_attention::Json body) override;
    halvo_attention::Json bodyFor(const halvo_attention::Json &output) const override;
    QString successMessage() const override { return u"Preferences saved successfully."_qs; }
    QString failureMessage() const override { return u"Failed to save preferences."_qs; }

private:
    void showForm();
    std::optional<halvo_attention::Json> m_values;
    std::optional<QString> m_error;
    bool m_built = false;
};

// "/attention-availability": working hours Monday to Friday, on-call
// schedules and substitution rules.
class AvailabilityContent final : public AttentionProfileView
{
    Q_OBJECT
public:
    explicit AvailabilityContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                                 QWidget *parent = nullptr);
    const std::optional<halvo_attention::AvailabilityProfile> &profile() const { return m_profile; }

protected:
    QCoro::Task<void> load() override;
    QCoro::Task<void> put(halvo_attention::Json body) override;
    halvo_attention::Json bodyFor(const halvo_attention::Json &output) const override;
    QString successMessage() const override { return u"Working hours saved."_qs; }
    QString failureMessage() const override { return u"Failed to save working hours."_qs; }

private:
    void build();
    std::optional<halvo_attention::AvailabilityProfile> m_profile;
};

} // namespace attention_admin
