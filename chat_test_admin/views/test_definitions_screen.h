#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"

#include "kavra_admin/views/fleet_widgets.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/models/test_definition.h"

#include <QDialog>
#include "chat_test_admin/services/captured_outcome.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace chat_test_admin {

class ChatTestApiClient;
class SegmentedControl;

// "New Test Definition": title, content id, language, target chat modes
// (at least one stays selected) and coverage intent. It validates nothing.
class CreateDefinitionDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit CreateDefinitionDialog(QWidget *parent = nullptr);

    // Creates the definition from the body; throws what failed. The dialog
    // stays while it runs: created, it closes; a failure shows in it with
    // what was typed, and creating again sends it again.
    using Save = std::function<QCoro::Task<void>(halvo_base::Json body)>;
    void setSave(Save save);
    bool isSaving() const;

    // The body to send, or nothing while the title is empty.
    std::optional<halvo_base::Json> body() const;
    const ChatModeSelection &selection() const { return m_selection; }

private:
    QLineEdit *m_title = nullptr;
    QLineEdit *m_contentId = nullptr;
    QComboBox *m_language = nullptr;
    QPlainTextEdit *m_coverage = nullptr;
    ChatModeSelection m_selection;
    QLabel *m_failure = nullptr;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    Save m_sends;
};

// The chat-test definitions, filtered by language: a card per definition
// with its modes, a read-only detail, creation and deletion. Loads when
// opened, on a filter change, on request and after a change; an answer that
// a newer load has superseded is dropped.
class TestDefinitionsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit TestDefinitionsScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> createDefinition();
    QCoro::Task<void> deleteDefinition(TestDefinition definition);
    void showDetail(const TestDefinition &definition);

    bool isLoading() const { return m_load.loading; }
    const QList<TestDefinition> &definitions() const { return m_definitions; }
    const std::optional<QString> &error() const { return m_load.error; }
    const QString &languageFilter() const { return m_language; }

signals:
    void stateChanged();

private:
    void refresh();
    QWidget *makeCard(const TestDefinition &definition, QWidget *parent);
    // Runs a create or delete: a failure in the message bar, else a load.
    QCoro::Task<void> changeThenLoad(QCoro::Task<void> change);

    std::shared_ptr<const ChatTestApiClient> m_client;
    // The creates of the new-definition dialog.
    halvo_pluggable_ui::CreateOnce m_creates{this, u"chat-test/definitions"_qs};
    // The cards' "Delete": one at a time (its question included), each sent
    // once.
    halvo_pluggable_ui::SubmitGuard *m_deletes = nullptr;
    QList<TestDefinition> m_definitions;
    ChatTestLoad m_load;
    QString m_language = u"all"_qs;

    SegmentedControl *m_filter = nullptr;
    kavra_admin::FleetLoadState *m_state = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
};

} // namespace chat_test_admin
