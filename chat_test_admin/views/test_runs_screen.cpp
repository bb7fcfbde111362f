#include "chat_test_admin/views/test_runs_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/services/captured_outcome.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "chat_test_admin/views/run_detail_screen.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace chat_test_admin {

using namespace halvo_pluggable_ui;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetRowList;
using kavra_admin::FleetTile;

namespace {

QComboBox *runFilterBox(const QString &name, const QList<QPair<QString, QString>> &items, QWidget *parent)
{
    auto *box = new halvo_pluggable_ui::FittingComboBox(parent);
    box->setObjectName(name);
    box->setFrame(false);
    for (const auto &[value, label] : items)
        box->addItem(label, value);
    return box;
}

QWidget *runStatusMark(const TestRun &run, QWidget *parent)
{
    if (run.status == u"running") {
        auto *ring = new ProgressRing(24, 2.0, parent);
        ring->setObjectName(u"status_running"_qs);
        // The run goes on at the worker: a live state, not a load.
        halvo_pluggable_ui::markAsLiveStatus(ring);
        ring->setColor(bubbleScheme().primary);
        ring->setFixedSize(24, 24);
        return ring;
    }
    QLabel *icon = nullptr;
    if (run.status == u"completed")
        icon = makeIconLabel(MaterialIcon("check_circle"), chatTestColor(u"#4CAF50"_qs), 24, parent);
    else if (run.status == u"failed")
        icon = makeIconLabel(MaterialIcon("error"), chatTestColor(u"#F44336"_qs), 24, parent);
    else if (run.status == u"cancelled")
        icon = makeIconLabel(MaterialIcon("cancel"), chatTestColor(u"#FF9800"_qs), 24, parent);
    else
        icon = makeIconLabel(MaterialIcon("schedule"), chatTestColor(u"#9E9E9E"_qs), 24, parent);
    const bool known = run.status == u"completed" || run.status == u"failed" || run.status == u"cancelled";
    icon->setObjectName(u"status_"_qs + (known ? run.status : u"other"_qs));
    return icon;
}

} // namespace

TestRunsScreen::TestRunsScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
{
    setObjectName(u"testRunsScreen"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new ChatTestToolbar(u"Test Runs"_qs, this);
    m_status = runFilterBox(u"statusFilter"_qs,
                            {{u"all"_qs, u"All Status"_qs},
                             {u"completed"_qs, u"Completed"_qs},
                             {u"running"_qs, u"Running"_qs},
                             {u"failed"_qs, u"Failed"_qs},
                             {u"created"_qs, u"Created"_qs}},
                            toolbar);
    m_mode = runFilterBox(u"modeFilter"_qs,
                          {{u"all"_qs, u"All Modes"_qs},
                           {u"legacy_text"_qs, u"Legacy Text"_qs},
                           {u"realtime_text"_qs, u"Realtime Text"_qs},
                           {u"realtime_voice"_qs, u"Voice"_qs}},
                          toolbar);
    for (QComboBox *box : {m_status, m_mode}) {
        connect(box, &QComboBox::activated, this, [this] { halvo_log::runDetached(load()); });
        toolbar->row()->addWidget(box);
    }
    toolbar->row()->addStretch(1);
    QToolButton *reload = makeIconButton(u"refreshButton"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 22, toolbar);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    toolbar->row()->addWidget(reload);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"runList"_qs);
    m_state = makeChatTestLoadState(this, u"runsState"_qs, m_list, u"No test runs yet"_qs,
                                    [this] { halvo_log::runDetached(load()); });
    column->addWidget(m_state, 1);

    refresh();
    halvo_log::runDetached(load());
}

QString TestRunsScreen::filterOf(QComboBox *box) const
{
    return box->currentData().toString();
}

QCoro::Task<void> TestRunsScreen::load()
{
    return runChatTestLoad(
        this, m_load,
        [this] { return m_client->listRuns(filterValue(filterOf(m_mode)), filterValue(filterOf(m_status))); },
        [this](QList<TestRun> runs) { m_runs = std::move(runs); }, [this] { refresh(); });
}

QWidget *TestRunsScreen::makeCard(const TestRun &run, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new FleetTile(parent);
    card->setObjectName(u"runCard"_qs);
    card->setProperty("runId", run.id);
    card->setClickable(true);
    const QString runId = run.id;
    connect(card, &FleetTile::clicked, this, [this, runId] { openRun(runId); });
    card->setLeading(runStatusMark(run, card));
    card->setTitle(runTitle(run), labelFont(QFont::Medium));
    card->setSubtitle(runSubtitle(run), smallBodyFont(), scheme.onSurfaceVariant);
    if (run.evaluationStatus == u"done") {
        QLabel *done = makeIconLabel(MaterialIcon("check_circle"), chatTestColor(u"#4CAF50"_qs), 18, card);
        done->setObjectName(u"evaluationDone"_qs);
        done->setToolTip(u"Evaluated"_qs);
        card->addTrailing(done);
    }
    return card;
}

HALVO_PAGE_WAY({"runPage", "chat-test-runs", "runCard"});
void TestRunsScreen::openRun(const QString &runId)
{
    auto *page = new QWidget;
    page->setObjectName(u"runPage"_qs);
    halvo_pluggable_ui::setUpPage(page, runId);
    auto *detail = new RunDetailScreen(m_client, page);
    page->layout()->addWidget(detail);
    halvo_pluggable_ui::pushPage(this, page);
    halvo_log::runDetached(detail->open(runId));
    emit runOpened(detail);
}

void TestRunsScreen::refresh()
{
    fillChatTestList(m_state, m_list, m_load, m_runs,
                     [this](const TestRun &run, QWidget *parent) { return makeCard(run, parent); });
    emit stateChanged();
}

} // namespace chat_test_admin
