/*
 * Lets the user choose one agent on one machine, in a sheet that first lists the machines and
 * then, if needed, the agents of the chosen one. Both steps are drawn from the notifier's state
 * into the same column by a full rebuild, which runs whenever the notifier reports a change or the
 * chosen machine changes. A click either moves between the two steps or stores a selection and
 * emits it. The coroutine at the end opens the sheet, starts a refresh, waits for the sheet to
 * close and returns the selection, or nothing if none was made.
 */
#include "halvo_ai_kavra_app/voice/views/machine_agent_picker.h"

#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {


// Plain text format matters here because callers pass names and error words that come from
// outside, which would otherwise be read as markup if they looked like it. The size is relative to
// the label's own font, so 10 points become 8.5.
QLabel *pickerSmall(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString agentCount(qsizetype n)
{
    return u"%1 agent(s)"_qs.arg(n);
}

// The picker's words are English, whichever page opened it: so are the
// failures' words.
QString pickerFailure(const QString &what, const halvo_log::CaughtError &error)
{
    return halvo_log::failureMessage(what, error, platform::Language::english);
}

} // namespace

// Groups hold indexes into `machine.agents`, not copies, so they are valid only while that list
// stays unchanged. Agents with the sessions "web", "" and "web" give first web {0, 2} and
// "(default)" {1}; sorting then puts "(default)" in front, as "(" comes before letters and digits.
// Inside a group the agents keep their listed order.
QList<AgentSessionGroup> groupAgentsBySession(const MachineWithAgents &machine)
{
    QList<AgentSessionGroup> groups;
    for (int i = 0; i < machine.agents.size(); ++i) {
        const QString key = machine.agents[i].session.isEmpty() ? u"(default)"_qs : machine.agents[i].session;
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const AgentSessionGroup &g) { return g.key == key; });
        if (it == groups.end())
            groups.append({key, {i}});
        else
            it->agentIndexes.append(i);
    }
    // Plain code-unit order (QString's operator<).
    std::stable_sort(groups.begin(), groups.end(),
                     [](const AgentSessionGroup &a, const AgentSessionGroup &b) { return a.key < b.key; });
    return groups;
}

// Keeps a reference to `fleet`, which must outlive the picker. The title and the row column have
// to exist before the closing `redraw()`, which writes to both.
MachineAgentPicker::MachineAgentPicker(KavraNotifier &fleet, QWidget *parent)
    : QWidget(parent)
    , m_fleet(fleet)
{
    setObjectName(u"machineAgentPicker"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(this);
    m_title->setObjectName(u"pickerTitle"_qs);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setContentsMargins(16, 4, 16, 8);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(voicePageScheme().outlineVariant)));
    column->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    // Lets the inner widget grow to the viewport, so that the stretches added around the loading,
    // error and empty displays have spare height to centre them in.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    // The builders get their parent widget back through `m_rows->parentWidget()`, so this layout
    // must stay installed on `rows`.
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(8, 4, 8, 8);
    m_rows->setSpacing(2);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    connect(&m_fleet, &KavraNotifier::changed, this, &MachineAgentPicker::redraw);
    redraw();
}

QString MachineAgentPicker::titleText() const
{
    return m_title->text();
}

// A name opens that machine's agents, `nullopt` goes back to the machine list. The name is not
// checked here; `redraw()` deals with one that is not listed.
void MachineAgentPicker::chooseMachine(std::optional<QString> name)
{
    m_machine = std::move(name);
    redraw();
}

// Empties the column and builds the current step again, so nothing kept only in the row widgets,
// such as a collapsed group, survives a change of the fleet.
void MachineAgentPicker::redraw()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // This can run inside the click handler of one of these very widgets, so they must not
            // be deleted at once. Hiding them keeps the old rows from showing beside the new ones
            // until the event loop deletes them.
            widget->hide();
            widget->deleteLater();
        }
        // `takeAt` hands over the layout item, and deleting it leaves its widget alone. Stretches
        // have an item but no widget, hence the check above.
        delete item;
    }
    // Only the name is remembered and it is looked up again on each rebuild, so no pointer into
    // the notifier's list is held across a refresh.
    if (m_machine) {
        m_title->setText(u"Select Agent on "_qs + *m_machine);
        const QList<MachineWithAgents> &machines = m_fleet.state().machines;
        const auto it = std::find_if(machines.cbegin(), machines.cend(),
                                     [this](const MachineWithAgents &m) { return m.machine.name == *m_machine; });
        if (it != machines.cend()) {
            buildAgentList(*it);
            return;
        }
        // A refresh took the machine away meanwhile: say so under the way back.
        buildAgentList(MachineWithAgents{Machine{*m_machine, {}, false}, {}});
        // With no agents the builder leaves just the back button at index 0 and a stretch after
        // it, so index 1 places the message directly between them.
        m_rows->insertWidget(1, pickerSmall(u"This machine is no longer listed."_qs, voicePageScheme().error,
                                            m_rows->parentWidget()));
        return;
    }
    m_title->setText(u"Select Machine"_qs);
    buildMachineList();
}

// An empty list shows exactly one of three things: the spinner while loading, else the failure,
// else the note that there are no machines. Loading comes first, so a retry replaces an earlier
// error with the spinner. A filled list stays visible during loading and after a failed refresh.
void MachineAgentPicker::buildMachineList()
{
    QWidget *host = m_rows->parentWidget();
    const ColorScheme &s = voicePageScheme();
    const KavraState &state = m_fleet.state();
    if (state.machines.isEmpty()) {
        m_rows->addStretch(1);
        if (state.loading) {
            m_rows->addWidget(new ProgressRing(28, 3.0, host), 0, Qt::AlignHCenter);
        } else {
            // A failed load says only its failure: never that there are no
            // machines.
            if (state.error) {
                m_rows->addWidget(voiceIcon(MaterialIcon("error_outline"), 40, s.error, host), 0, Qt::AlignHCenter);
                QLabel *error = pickerSmall(pickerFailure(u"The machines could not be loaded."_qs, *state.error), s.error, host);
                error->setObjectName(u"pickerError"_qs);
                error->setWordWrap(true);
                error->setAlignment(Qt::AlignCenter);
                halvo_pluggable_ui::markAsFailureDisplay(error);
                m_rows->addWidget(error);
            } else {
                m_rows->addWidget(voiceIcon(MaterialIcon("cloud_off"), 40, s.outline, host), 0, Qt::AlignHCenter);
                auto *none = new QLabel(u"No machines available."_qs, host);
                none->setObjectName(u"pickerEmpty"_qs);
                m_rows->addWidget(none, 0, Qt::AlignHCenter);
            }
            addRetry();
        }
        m_rows->addStretch(1);
        return;
    }
    // Said over the list: a refresh that failed (the list may be out of
    // date) and each machine whose agents could not be listed.
    QStringList failures;
    // An earlier refresh error is dropped from view while a new load is under way; failures of
    // single machines' agents remain shown.
    if (state.error && !state.loading)
        failures << pickerFailure(u"The machines could not be refreshed; the list may be out of date."_qs, *state.error);
    for (auto it = state.agentFailures.cbegin(); it != state.agentFailures.cend(); ++it)
        failures << pickerFailure(u"The agents of %1 could not be loaded."_qs.arg(it.key()), it.value());
    for (const QString &text : std::as_const(failures)) {
        QLabel *error = pickerSmall(text, s.error, host);
        error->setObjectName(u"pickerError"_qs);
        error->setWordWrap(true);
        error->setContentsMargins(8, 4, 8, 4);
        halvo_pluggable_ui::markAsFailureDisplay(error);
        m_rows->addWidget(error);
    }
    for (const MachineWithAgents &entry : state.machines) {
        const bool online = entry.machine.online;
        auto *row = new ListTile(host);
        row->setObjectName(u"pickerMachine_"_qs + entry.machine.name);
        row->setLeading(
            voiceIcon(MaterialIcon("computer"), 24, online ? QColor(0x2e, 0x7d, 0x32) : QColor(0x9e, 0x9e, 0x9e), row));
        row->setTitle(entry.machine.name, row->font());
        if (!entry.machine.description.isEmpty()) {
            QFont small = row->font();
            small.setPointSizeF(small.pointSizeF() * 0.9);
            row->setSubtitle(entry.machine.description, small, s.onSurfaceVariant);
        }
        const bool agentsFailed = state.agentFailures.contains(entry.machine.name);
        // Being offline outranks failed agents, and both outrank the count, so a count appears
        // only for a machine that is online and whose agents were not reported as failed.
        QLabel *status = !online       ? pickerSmall(u"offline"_qs, QColor(0xc6, 0x28, 0x28), row)
                         : agentsFailed ? pickerSmall(u"agents not loaded"_qs, s.error, row)
                                        : pickerSmall(agentCount(entry.agents.size()), s.outline, row);
        status->setObjectName(u"pickerMachineStatus"_qs);
        row->addTrailing(status);
        // An online machine with no agents reads "0 agent(s)" and cannot be opened, since its
        // agent list would offer nothing to pick.
        const bool tappable = online && !entry.agents.isEmpty();
        row->setClickable(tappable);
        row->setEnabled(tappable);
        // `entry` is captured by value because the notifier's list may change while the row
        // exists. A machine with exactly one agent skips the second step and is picked straight
        // away.
        connect(row, &ListTile::clicked, this, [this, entry] {
            if (entry.agents.size() == 1)
                pick({entry.machine.name, entry.agents.front().name, entry.agents.front().session});
            else
                chooseMachine(entry.machine.name);
        });
        m_rows->addWidget(row);
    }
    if (!failures.isEmpty())
        addRetry();
    m_rows->addStretch(1);
}

// The refresh runs detached and nothing here waits for it; the picker redraws only when the
// notifier emits `changed`.
void MachineAgentPicker::addRetry()
{
    const ColorScheme &s = voicePageScheme();
    auto *retry = new QPushButton(materialQIcon(MaterialIcon("refresh"), s.onPrimary, 18), u"Retry"_qs,
                                  m_rows->parentWidget());
    retry->setObjectName(u"pickerRetry"_qs);
    retry->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 8px 20px; }"_qs
                             .arg(cssColor(s.primary), cssColor(s.onPrimary)));
    connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(m_fleet.refresh()); });
    m_rows->addWidget(retry, 0, Qt::AlignHCenter);
}

// Adds the way back first, then a collapsible header and body per session. `machine` is needed
// only during the call, as the click handlers copy what they use.
void MachineAgentPicker::buildAgentList(const MachineWithAgents &machine)
{
    QWidget *host = m_rows->parentWidget();
    const ColorScheme &s = voicePageScheme();
    auto *back = new QPushButton(materialQIcon(MaterialIcon("arrow_back"), s.onSurface, 18), u"Back to machines"_qs, host);
    back->setObjectName(u"pickerBack"_qs);
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { chooseMachine(std::nullopt); });
    m_rows->addWidget(back, 0, Qt::AlignLeft);
    const QFont mono = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    for (const AgentSessionGroup &group : groupAgentsBySession(machine)) {
        auto *header = new QToolButton(host);
        header->setObjectName(u"pickerGroup_"_qs + group.key);
        header->setCheckable(true);
        header->setChecked(true);
        header->setAutoRaise(true);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Set by hand to match the open state, because `toggled` is connected only further down
        // and does not report the initial check.
        header->setIcon(materialQIcon(MaterialIcon("expand_more"), s.onSurfaceVariant, 18));
        header->setText(group.key + u"\n"_qs + agentCount(group.agentIndexes.size()));
        header->setFont(mono);
        // Gives assistive tools the session key alone, without the line break and count of the
        // visible text.
        header->setAccessibleName(group.key);
        m_rows->addWidget(header);
        auto *body = new QWidget(host);
        body->setObjectName(u"pickerGroupBody_"_qs + group.key);
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 0, 0, 4);
        bodyColumn->setSpacing(0);
        for (int index : group.agentIndexes) {
            const TmuxAgent &agent = machine.agents[index];
            auto *row = new ListTile(body);
            row->setObjectName(u"pickerAgent_"_qs + agent.name);
            row->setLeading(voiceIcon(MaterialIcon("smart_toy"), 20, s.primary, row));
            row->setTitle(agent.name, row->font());
            // A missing and an empty command are treated alike, so no blank subtitle line appears.
            if (agent.currentCommand && !agent.currentCommand->isEmpty()) {
                QFont small = row->font();
                small.setPointSizeF(small.pointSizeF() * 0.9);
                row->setSubtitle(*agent.currentCommand, small, s.onSurfaceVariant);
            }
            // Passes on the agent's own session, not the group key: an agent shown under
            // "(default)" is picked with an empty session.
            connect(row, &ListTile::clicked, this,
                    [this, name = machine.machine.name, agent] { pick({name, agent.name, agent.session}); });
            bodyColumn->addWidget(row);
        }
        m_rows->addWidget(body);
        // With `body` as the context the connection ends when the body is deleted, and the colour
        // scheme is copied into the handler.
        connect(header, &QToolButton::toggled, body, [header, body, s](bool open) {
            body->setVisible(open);
            header->setIcon(materialQIcon((open ? MaterialIcon("expand_more") : MaterialIcon("chevron_right")), s.onSurfaceVariant, 18));
        });
    }
    m_rows->addStretch(1);
}

// Stores the selection before emitting, so it is already in place when the listeners run.
void MachineAgentPicker::pick(MachineAgentSelection selection)
{
    m_selection = std::move(selection);
    emit picked(*m_selection);
}

HALVO_DIALOG_WAY({"machineAgentPicker", "kavra-recording", "recordingSend", false, "transcribed recording"});
// Returns the picked agent, or `nullopt` if the sheet closes without a pick. `fleet` must live
// until then, and a non-empty key is configured before the picker first draws. The refresh is
// queued with the picker as its context, so it is dropped if the picker is gone before it runs.
QCoro::Task<std::optional<MachineAgentSelection>> showMachineAgentPicker(QWidget *parent, KavraNotifier &fleet,
                                                                          QString operatorKey)
{
    if (!operatorKey.isEmpty())
        fleet.configure(operatorKey);
    auto *picker = new MachineAgentPicker(fleet);
    BottomSheet::Size size;
    size.initial = 0.5;
    size.min = 0.3;
    size.max = 0.8;
    QPointer<BottomSheet> sheet = BottomSheet::open(parent, picker, size);
    // Shared between this coroutine and the handler below, so the handler never writes into a
    // coroutine frame that has already ended.
    auto result = std::make_shared<std::optional<MachineAgentSelection>>();
    // Writes the result before closing the sheet, because closing is what lets the wait below
    // finish and read it.
    QObject::connect(picker, &MachineAgentPicker::picked, sheet, [sheet, result](const MachineAgentSelection &pick) {
        *result = pick;
        if (sheet)
            sheet->close();
    });
    // After the sheet's first frame, without waiting for the refresh.
    QMetaObject::invokeMethod(
        picker, [&fleet] { halvo_log::runDetached(fleet.refresh()); }, Qt::QueuedConnection);
    BottomSheetClosed closed{sheet.data()};
    co_await closed;
    co_return *result;
}

} // namespace halvo_ai_kavra_app
