#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "chat_test_admin/models/test_run.h"

#include "chat_test_admin/services/captured_outcome.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;

namespace chat_test_admin {

class ChatTestApiClient;

// The first 50 chat-test runs, filtered by status and chat mode: a card per
// run with its state, mode, language, duration, creation time and whether
// its evaluation is done. Loads when opened, on a filter change and on
// request; an answer that a newer load has superseded is dropped. A card
// opens the run's detail as a page of its own.
class TestRunsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit TestRunsScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();

    bool isLoading() const { return m_load.loading; }
    const QList<TestRun> &runs() const { return m_runs; }
    const std::optional<QString> &error() const { return m_load.error; }

signals:
    void stateChanged();
    void runOpened(class RunDetailScreen *detail);

private:
    void refresh();
    void openRun(const QString &runId);
    QWidget *makeCard(const TestRun &run, QWidget *parent);
    QString filterOf(QComboBox *box) const;

    std::shared_ptr<const ChatTestApiClient> m_client;
    QList<TestRun> m_runs;
    ChatTestLoad m_load;

    QComboBox *m_status = nullptr;
    QComboBox *m_mode = nullptr;
    kavra_admin::FleetLoadState *m_state = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
};

} // namespace chat_test_admin
