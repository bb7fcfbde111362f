#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "attention_admin/views/attention_split_view.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace halvo_pluggable_ui {
class UIContextNotifier;
class WrappingText;
}

namespace halvo_smart_forms {
class SmartForm;
}

namespace attention_admin {

// A dialog at most 500 wide with a title and a form that creates one record.
// While `create` runs the button reads "Creating..." and submits nothing; a
// refusal shows "Error: <text>" in a message bar and keeps the values; a
// success runs `onDone` (which closes the dialog).
class AttentionCreateDialog final : public QDialog
{
    Q_OBJECT
public:
    using Create = std::function<QCoro::Task<void>(halvo_attention::Json output)>;
    // Whether the service already holds what `output` creates (looked up in
    // its list).
    using Find = std::function<QCoro::Task<bool>(halvo_attention::Json output)>;
    // After a create that ended without an answer (it may have been saved),
    // saving the same again looks with `find` first and creates nothing when
    // it is there.
    // `target` names the list it creates into (the register's target, see
    // halvo_pluggable_ui::CreateOnce): a dialog opened again shares the
    // state of the one before.
    AttentionCreateDialog(const QString &title, const halvo_attention::Json &schema, const QString &submitLabel,
                          const QString &target, Create create, Find find, QWidget *parent);
    void setOnDone(std::function<void()> onDone) { m_onDone = std::move(onDone); }
    halvo_smart_forms::SmartForm *form() const { return m_form; }
    bool isCreating() const;
    // What the failed save said, empty while none shows.
    QString failureText() const;

private:
    QCoro::Task<void> run(halvo_attention::Json output);
    void showFailure(const QString &text);

    Create m_create;
    Find m_find;
    halvo_pluggable_ui::CreateOnce m_createOnce;
    std::function<void()> m_onDone;
    QString m_submitLabel;
    halvo_smart_forms::SmartForm *m_form = nullptr;
    halvo_pluggable_ui::WrappingText *m_failure = nullptr;
};

// Shared state of the three list views: the list, loading, the failure
// text and the selection (kept across reloads). Only the latest load applies.
template <typename Record>
struct AttentionListState
{
    QList<Record> records;
    bool loading = true;
    std::optional<QString> error;
    std::optional<Record> selected;
    halvo_pluggable_ui::LatestLoad loads;
};

// What the directory views share: a split view named after the view's id
// filling the view, the client, and the list with its loads. A load redraws
// the view before and after; the load started last wins.
template <typename Record>
class AttentionDirectoryView : public QWidget
{
public:
    using List = std::function<QCoro::Task<QList<Record>>(halvo_attention::HalvoAttentionClient &client)>;

    const AttentionListState<Record> &state() const { return m_state; }
    AttentionSplitView *split() const { return m_split; }
    // Loads the list anew.
    void reload();
    // Redraws from the state.
    virtual void render() = 0;
    // Selects the record as a tap on its row does.
    virtual void select(const QString &id) = 0;

protected:
    AttentionDirectoryView(const QString &viewId, std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                           List list, QWidget *parent);

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    AttentionListState<Record> m_state;
    AttentionSplitView *m_split = nullptr;

private:
    QCoro::Task<void> load();

    List m_list;
};

// "/attention-escalation": policies, the steps of the selected one, and new
// empty policies.
class EscalationContent final : public AttentionDirectoryView<halvo_attention::EscalationPolicy>
{
    Q_OBJECT
public:
    explicit EscalationContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                               QWidget *parent = nullptr);
    void select(const QString &id) override;
    AttentionCreateDialog *showCreateDialog();

    void render() override;

private:
    void renderDetail();
};

// "/attention-recipients": recipients, the contact data of the selected
// one, and new recipients. A selection is published to the UI context.
class RecipientsContent final : public AttentionDirectoryView<halvo_attention::Recipient>
{
    Q_OBJECT
public:
    RecipientsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                      std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> uiContext, QWidget *parent = nullptr);
    void select(const QString &id) override;
    AttentionCreateDialog *showCreateDialog();

    void render() override;

private:
    void renderDetail();

    std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> m_uiContext;
};

// "/attention-digests": digests the service scheduled or sent; read only.
class DigestsContent final : public AttentionDirectoryView<halvo_attention::Digest>
{
    Q_OBJECT
public:
    explicit DigestsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QWidget *parent = nullptr);
    void select(const QString &id) override;

    void render() override;

private:
    void renderDetail();
};

} // namespace attention_admin
