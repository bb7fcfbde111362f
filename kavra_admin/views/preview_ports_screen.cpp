/*
 * Shows the preview port pool of one machine as a grid of slot cards and lets the user end the
 * process that holds a slot. bootstrap() lists the machines and settles which one is selected,
 * then refresh() loads that machine's snapshot. State lives in a few members (loading, error,
 * killing, snapshot, selection); after changing them the code calls update(), which brings the
 * widgets in line. Cards are built lazily from the snapshot by fillGrid() and makeCard(). The
 * coroutines run detached, so they check a QPointer to the screen after an await before they touch
 * it again.
 */
#include "kavra_admin/views/preview_ports_screen.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "kavra_admin/models/preview_texts.h"
#include "kavra_admin/services/fleet_outcome.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/tmux_view_helpers.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

namespace {

// Used for the card itself and, with the gap added, for the row height given to the grid: 148 + 12
// = 160 pixels. The two have to agree.
constexpr int kCardHeight = 148;
constexpr int kCardGap = 12;

// The round mark of a slot: filled when held, a ring when free.
class SlotDot final : public QWidget
{
public:
    SlotDot(const QColor &color, bool filled, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
        , m_filled(filled)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_filled ? Qt::NoPen : QPen(m_color, 1.5));
        painter.setBrush(m_filled ? QBrush(m_color) : Qt::NoBrush);
        // The inset leaves a circle 9 pixels wide in the 12 pixel box. Half of the 1.5 pixel pen
        // lies outside the outline, and the inset keeps the ring from being cut off at the edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    QColor m_color;
    bool m_filled;
};

} // namespace

PreviewPortsScreen::PreviewPortsScreen(PreviewScreenServices services, QString machine, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_selected(std::move(machine))
{
    setObjectName(u"previewPortsScreen"_qs);
    // The screen speaks English, also where no plug-in places it.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new FleetHeader(u"poolSummary"_qs, this);
    m_machineTitle = fleetSmallLabel(m_selected, 14, scheme.outline, m_header);
    m_machineTitle->setObjectName(u"portsMachine"_qs);
    QFont titleFont = m_machineTitle->font();
    titleFont.setWeight(QFont::DemiBold);
    m_machineTitle->setFont(titleFont);
    m_header->row()->insertWidget(0, m_machineTitle);
    m_machinePicker = new halvo_pluggable_ui::FittingComboBox(m_header);
    m_machinePicker->setObjectName(u"portsMachinePicker"_qs);
    m_machinePicker->setAccessibleName(u"Machine"_qs);
    m_header->row()->insertWidget(1, m_machinePicker);
    m_header->row()->insertSpacing(2, 12);
    // `activated` fires only for a choice made by the user, not when update() sets the index.
    connect(m_machinePicker, &QComboBox::activated, this, [this](int index) {
        const QString name = m_machinePicker->itemText(index);
        if (name.isEmpty())
            return;
        m_selected = name;
        halvo_log::runDetached(refresh());
    });
    m_refresh = makeTmuxIconButton(u"refreshPorts"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 20, m_header);
    connect(m_refresh, &QToolButton::clicked, this, [this] { halvo_log::runDetached(refresh()); });
    m_header->addControl(m_refresh);
    column->addWidget(m_header);
    column->addWidget(fleetDivider(Qt::Horizontal, this));

    m_grid = new LazyColumn;
    m_grid->setObjectName(u"slotGrid"_qs);
    m_grid->setFrameShape(QFrame::NoFrame);
    // No inset at the bottom, because each row already carries the gap below its cards.
    m_grid->setContentInsets(QMargins(kCardGap, kCardGap, kCardGap, 0));
    m_state = new FleetLoadState(m_grid, {}, this);
    m_state->setObjectName(u"portsState"_qs);
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(refresh()); });
    column->addWidget(m_state, 1);

    // Both calls need the header, picker, grid and state widgets, so they come after all of those
    // are built.
    update();
    halvo_log::runDetached(bootstrap());
}

// Runs once, from the constructor. The machine list is fetched before any ports, because the
// machine asked for may not be in it.
QCoro::Task<void> PreviewPortsScreen::bootstrap()
{
    QPointer self(this);
    FleetOutcome<QList<Machine>> machines = co_await outcomeOf(m_services.client->listMachines());
    if (!self)
        co_return;
    if (machines.failure) {
        // Without a machine list no ports are requested; the error takes the place of the grid.
        m_error = halvo_log::reportedFailure(*machines.failure, u"kavra_admin.preview_ports"_qs, {}, platform::Language::english);
        m_loading = false;
        update();
        co_return;
    }
    m_machines = std::move(*machines.value);
    const bool listed = std::any_of(m_machines.begin(), m_machines.end(),
                                    [&](const Machine &machine) { return machine.name == m_selected; });
    // A selection that is not in the list falls back to the first machine. With an empty list the
    // given name is kept, and refresh() asks for it all the same.
    if (!m_machines.isEmpty() && !listed)
        m_selected = m_machines.first().name;
    co_await refresh();
}

// Loads the selected machine's ports and leaves either a new snapshot or an error behind. A
// failure ends up in m_error rather than being thrown, so kill() can await this and carry on.
QCoro::Task<void> PreviewPortsScreen::refresh()
{
    m_loading = true;
    m_error.reset();
    // Shows the loading state before the wait. The old snapshot is kept meanwhile, and the header
    // goes on showing its summary.
    update();
    QPointer self(this);
    FleetOutcome<PreviewPortsSnapshot> loaded = co_await outcomeOf(m_services.client->getPreviewPorts(m_selected));
    if (!self)
        co_return;
    if (loaded.value)
        m_snapshot = std::move(loaded.value);
    else
        m_error = halvo_log::reportedFailure(*loaded.failure, u"kavra_admin.preview_ports"_qs, {}, platform::Language::english);
    m_loading = false;
    // A new snapshot builds its cards anew.
    m_columns = 0;
    update();
}

// Derives what the widgets show from the members, so it can be called after any state change and
// as often as needed. The cards are rebuilt only if fillGrid() finds a different column count.
void PreviewPortsScreen::update()
{
    // With one machine or none there is nothing to choose, so the plain title stands in for the
    // picker.
    const bool picker = m_machines.size() >= 2;
    m_machineTitle->setText(m_selected);
    m_machineTitle->setVisible(!picker);
    m_machinePicker->setVisible(picker);
    if (picker) {
        QStringList names;
        for (const Machine &machine : m_machines)
            names.append(machine.name);
        // Clearing and refilling moves the current index several times; blocked signals keep
        // listeners from seeing those steps as changes.
        m_machinePicker->blockSignals(true);
        m_machinePicker->clear();
        m_machinePicker->addItems(names);
        m_machinePicker->setCurrentIndex(int(names.indexOf(m_selected)));
        m_machinePicker->blockSignals(false);
    }
    m_header->label()->setText(m_snapshot ? previewPoolSummary(*m_snapshot) : QString());
    // Off during a kill as well, because kill() starts a refresh of its own at the end.
    m_refresh->setEnabled(!m_loading && !m_killing);
    if (m_loading)
        m_state->showLoading();
    else if (m_error)
        m_state->showError(*m_error);
    else
        m_state->showContent();
    // fillGrid() reads the snapshot without a check, so its callers make sure there is one.
    if (!m_loading && !m_error && m_snapshot)
        fillGrid();
    // Only rows that exist already are reached here. Rows built later, when scrolled to, take the
    // flag from makeCard(), so both places are needed.
    for (int index : m_grid->builtItems()) {
        for (QToolButton *kill : m_grid->itemWidget(index)->findChildren<QToolButton *>(u"killListener"_qs))
            kill->setEnabled(!m_killing);
    }
    emit stateChanged();
}

void PreviewPortsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Cards stretch with their row, so a new width matters only when it changes the number of
    // columns. Before the first snapshot there is nothing to lay out.
    if (m_snapshot && previewCardColumns(width()) != m_columns)
        fillGrid();
}

void PreviewPortsScreen::fillGrid()
{
    const int columns = previewCardColumns(width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    const int slotCount = previewSlotCount(*m_snapshot);
    // Rounds up so that a part-filled last row counts: 10 slots in 3 columns give (10 + 2) / 3 = 4
    // rows. It needs at least one column.
    const int rows = (slotCount + columns - 1) / columns;
    // The row builder can run long after this call, and it reads m_snapshot at that time. A new
    // snapshot therefore has to come with a reset of the grid, which refresh() brings about by
    // setting m_columns to 0.
    m_grid->reset(
        rows,
        [this, columns, slotCount](int row, QWidget *parent) {
            auto *line = new QWidget(parent);
            auto *cells = new QHBoxLayout(line);
            cells->setContentsMargins(0, 0, 0, kCardGap);
            cells->setSpacing(kCardGap);
            for (int c = 0; c < columns; ++c) {
                // With 10 slots in 3 columns, row 3 holds slot 9; positions 10 and 11 become
                // stretches, which keep the last card as wide as those above it.
                const int slot = row * columns + c;
                if (slot < slotCount)
                    cells->addWidget(makeCard(slot, line), 1);
                else
                    cells->addStretch(1);
            }
            return line;
        },
        [](int, int) { return kCardHeight + kCardGap; });
}

// Builds the card for one slot, counted from 0. Whether it is held depends only on a listener in
// the snapshot having the slot's port.
QWidget *PreviewPortsScreen::makeCard(int number, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    const PreviewPortsSnapshot &snapshot = *m_snapshot;
    // Slots map to consecutive ports: with a pool starting at 4100, slot 3 is port 4103. A
    // listener on a port that no slot covers gets no card.
    const int port = snapshot.poolFirst + number;
    std::optional<PreviewPortListener> listener;
    for (const PreviewPortListener &candidate : snapshot.listeners) {
        if (candidate.port == port)
            listener = candidate; // the last one on the port
    }
    const bool held = listener.has_value();
    const QColor accent = held ? scheme.primary : scheme.outline;

    auto *card = new QFrame(parent);
    card->setObjectName(held ? u"heldSlot"_qs : u"freeSlot"_qs);
    card->setFixedHeight(kCardHeight);
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // give the labels inside the card the same background and corners. The object name has to be
    // set before this line.
    card->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 12px; }"_qs.arg(
        card->objectName(), (held ? scheme.primaryContainer : scheme.surfaceContainerHighest).name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 10, 8, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    // Held and free cards keep their lines level, with or without the button.
    auto *topRow = new QWidget(card);
    topRow->setFixedHeight(30);
    topRow->setLayout(top);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new SlotDot(accent, held, card));
    auto *title = new QLabel(previewSlotTitle(number, port), card);
    title->setObjectName(u"slotTitle"_qs);
    QFont titleFont = fleetMonospaceFont(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    setTextColor(title, accent);
    top->addWidget(title, 1);
    if (held) {
        QToolButton *kill = makeTmuxIconButton(u"killListener"_qs, MaterialIcon("close"), u"Send SIGTERM"_qs, {}, 18, card);
        kill->setEnabled(!m_killing);
        // The listener is copied into the handler, so the click does not depend on the snapshot or
        // on makeCard()'s local variable.
        connect(kill, &QToolButton::clicked, this,
                [this, l = *listener] { halvo_log::runDetached(this->kill(l)); });
        top->addWidget(kill);
    }
    column->addWidget(topRow);

    auto *host = new QLabel(previewSlotHost(m_services.hostPattern, number), card);
    host->setObjectName(u"slotHost"_qs);
    host->setTextFormat(Qt::PlainText);
    host->setFont(fleetMonospaceFont(13));
    host->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(host);
    column->addStretch(1);

    // The listener may be read only in the held branch; it is empty for a free slot.
    auto *bottom = new FleetElidedLabel(
        held ? u"%1  \u00B7  pid %2  \u00B7  %3"_qs.arg(listener->command, QString::number(listener->pid), listener->user)
             : u"free \u2014 any agent can bind to :%1"_qs.arg(port),
        card);
    bottom->setObjectName(u"slotLine"_qs);
    QFont bottomFont = bottom->font();
    bottomFont.setPixelSize(12);
    bottomFont.setItalic(!held);
    bottom->setFont(bottomFont);
    setTextColor(bottom, held ? scheme.onPrimaryContainer : scheme.outline);
    column->addWidget(bottom);
    return card;
}

HALVO_DIALOG_WAY({"freeSlotDialog", "kavra-preview-ports", "killListener"});
// Asks for confirmation, sends the signal, then reloads the ports or shows the error. The listener
// is taken by value because the coroutine outlives the click, and the card it came from may be
// rebuilt meanwhile.
QCoro::Task<void> PreviewPortsScreen::kill(PreviewPortListener listener)
{
    QPointer self(this);
    auto *question = new QDialog(this);
    question->setObjectName(u"freeSlotDialog"_qs);
    const QString title = u"Free slot %1?"_qs.arg(twoDigitSlot(listener.slot));
    question->setWindowTitle(title);
    // The dialog deletes itself once closed, so it is not touched after the wait below.
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setMinimumWidth(400);
    auto *column = new QVBoxLayout(question);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    QLabel *heading = fleetHeading(title, 22, question);
    heading->setObjectName(u"freeSlotTitle"_qs);
    column->addWidget(heading);
    QLabel *text = fleetBodyText(u"Send SIGTERM to PID %1 (%2) on port %3.\n\n%4"_qs.arg(QString::number(listener.pid),
                                                                               listener.command,
                                                                               QString::number(listener.port),
                                                                               listener.hostname),
                                 question);
    text->setObjectName(u"freeSlotText"_qs);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, question);
    cancel->setObjectName(u"cancelButton"_qs);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *confirm = new QPushButton(u"Send SIGTERM"_qs, question);
    confirm->setObjectName(u"confirmSigterm"_qs);
    confirm->setStyleSheet(u"QPushButton { background: %1; color: %2; border-radius: 18px; padding: 8px 20px; }"_qs.arg(
        bubbleScheme().secondaryContainer.name(), bubbleScheme().onSecondaryContainer.name()));
    connect(confirm, &QPushButton::clicked, question, &QDialog::accept);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // open() returns at once and the event loop goes on running; the answer arrives through the
    // await.
    question->open();
    emit confirmationShown(question);
    const std::optional<int> answer = co_await DialogFinished{question};
    // An empty answer differs from Accepted too, so it counts as a refusal just like Cancel.
    if (!self || answer != QDialog::Accepted)
        co_return;

    // Set only after the user has agreed. update() then disables the refresh button and the kill
    // buttons, which prevents a second kill from being started there.
    m_killing = true;
    update();
    const FleetOutcome<halvo_base::Json> killed =
        co_await outcomeOf(killPreviewPortOnce(this, m_services.client, m_selected, listener.port));
    if (!self)
        co_return;
    if (!killed.failure) {
        // SIGTERM only asks a process to end, and it may take a moment to do so. The half second
        // gives it time to release the port; an immediate reload could still list it as held.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(500);
        co_await pause;
        if (!self)
            co_return;
        // m_killing stays true through the reload, so the new cards start with their buttons off.
        // The update() that follows turns them on.
        co_await refresh();
        if (!self)
            co_return;
        m_killing = false;
        update();
        co_return;
    }
    // The cards stay as they were; the flag goes before the error is shown.
    m_killing = false;
    update();
    const halvo_base::Json extra{{"port", listener.port}};
    // The port goes along as extra data for the log entry. Nothing touches the screen after this
    // wait, so no further check of `self` follows.
    co_await halvo_log_views::logAndShowError(this, m_services.clipboard,
                                              u"Could not end the preview port."_qs, *killed.failure,
                                              u"preview_ports.kill"_qs, std::nullopt, extra);
}

} // namespace kavra_admin
