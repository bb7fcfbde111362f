#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/page_poll.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "platform/net/failure_words.h"
#include "testing/run_task.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace halvo_pluggable_ui;
using namespace std::chrono_literals;

namespace {

// An answer the test hands out when it likes: a fetch waits on its gate.
class Gate final : public QObject
{
    Q_OBJECT
public:
    void open(QString value = {})
    {
        m_value = value;
        m_open = true;
        emit opened();
    }
    void fail(QString text)
    {
        m_failure = text;
        open();
    }
    QCoro::Task<QString> wait()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
        m_passed = true;
        if (!m_failure.isEmpty())
            throw std::runtime_error(m_failure.toStdString());
        co_return m_value;
    }
    // Whether a wait went through (the answer reached the fetch).
    bool passed() const { return m_passed; }

signals:
    void opened();

private:
    QString m_value;
    QString m_failure;
    bool m_open = false;
    bool m_passed = false;
};

} // namespace

TEST(LatestLoad, TheLoadStartedLastWinsWhicheverAnswersFirst)
{
    struct Case
    {
        const char *name;
        bool firstAnswersFirst;
    };
    for (const Case &c : {Case{"in order", true}, Case{"out of order", false}}) {
        SCOPED_TRACE(c.name);
        QObject owner;
        LatestLoad loads;
        Gate first;
        Gate second;
        QStringList applied;
        loads.run(&owner, [&] { return first.wait(); }, [&](QString value) { applied << value; });
        loads.run(&owner, [&] { return second.wait(); }, [&](QString value) { applied << value; });
        EXPECT_TRUE(loads.isRunning());
        if (c.firstAnswersFirst) {
            first.open(u"first"_qs);
            second.open(u"second"_qs);
        } else {
            second.open(u"second"_qs);
            first.open(u"first"_qs);
        }
        EXPECT_TRUE(testing::waitUntil([&] { return !loads.isRunning(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(applied, QStringList{u"second"_qs});
    }
}

TEST(LatestLoad, NoAnswerReachesAGoneOwnerOrACancelledLoad)
{
    Gate gate;
    bool applied = false;
    bool failed = false;
    {
        auto owner = std::make_unique<QObject>();
        LatestLoad loads;
        loads.run(
            owner.get(), [&] { return gate.wait(); }, [&](QString) { applied = true; },
            [&](const halvo_log::CaughtError &) { failed = true; });
        owner.reset();
        gate.open(u"late"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return gate.passed(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);

    QObject owner;
    LatestLoad loads;
    Gate cancelled;
    loads.run(
        &owner, [&] { return cancelled.wait(); }, [&](QString) { applied = true; },
        [&](const halvo_log::CaughtError &) { failed = true; });
    loads.cancel();
    EXPECT_FALSE(loads.isRunning());
    cancelled.fail(u"boom"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return cancelled.passed(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);
    EXPECT_FALSE(failed);

    // The ticket form: a load checks its ticket after the wait.
    LoadTicket early = loads.start(&owner);
    EXPECT_TRUE(early.current());
    LoadTicket late = loads.start(&owner);
    EXPECT_FALSE(early.current());
    EXPECT_TRUE(late.current());
    EXPECT_FALSE(LoadTicket().current());
}

TEST(LatestLoad, AValueShowsTheOutcomeOfTheLatestLoad)
{
    QObject owner;
    LatestValue<QString> value;
    EXPECT_TRUE(value.isRunning());
    Gate slow;
    Gate failing;
    int shown = 0;
    value.start(&owner, [&] { return slow.wait(); }, [&] { ++shown; });
    value.start(&owner, [&] { return failing.wait(); }, [&] { ++shown; });
    failing.fail(u"no route"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !value.isRunning(); }));
    slow.open(u"stale"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return slow.passed(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    ASSERT_NE(value.failure(), nullptr);
    EXPECT_EQ(value.failure()->text, u"no route"_qs);
    EXPECT_EQ(value.value(), nullptr);
}

namespace {

// A poll whose runs wait on gates the test opens; it records what applied.
struct PollProbe
{
    std::vector<std::unique_ptr<Gate>> gates;
    QStringList applied;
    Poll poll;

    explicit PollProbe(std::chrono::milliseconds interval)
        : poll(interval, [this](const LoadTicket &ticket) { return run(ticket); })
    {
    }
    // Lets every run still waiting end.
    ~PollProbe()
    {
        poll.stop();
        poll.cancel();
        for (const auto &gate : gates)
            gate->open();
        EXPECT_TRUE(testing::waitUntil([&] {
            return std::all_of(gates.begin(), gates.end(), [](const auto &gate) { return gate->passed(); });
        })) << "a run held at its gate did not end";
        QCoreApplication::processEvents();
    }
    // Answers the latest run and lets the answer arrive.
    void answerLast(const QString &value)
    {
        gates.back()->open(value);
        EXPECT_TRUE(testing::waitUntil([&] { return gates.back()->passed(); })) << "the answer did not arrive";
        QCoreApplication::processEvents();
    }
    QCoro::Task<void> run(const LoadTicket &ticket)
    {
        gates.push_back(std::make_unique<Gate>());
        const QString value = co_await gates.back()->wait();
        if (ticket)
            applied << value;
    }
    int runs() const { return int(gates.size()); }
};

} // namespace

TEST(Poll, RunsNeverOverlapAndAHungRunIsGivenUpAfterItsBound)
{
    PollProbe probe(20ms);
    probe.poll.setBound(300ms);
    probe.poll.start();
    ASSERT_EQ(probe.runs(), 1);
    // Asked for again while the first still waits: skipped.
    probe.poll.runNow();
    EXPECT_EQ(probe.runs(), 1);
    // The first never answers; the bound gives it up and the next goes out.
    ASSERT_TRUE(testing::waitUntil([&] { return probe.runs() == 2; }));
    probe.gates[0]->open(u"hung"_qs);
    probe.gates[1]->open(u"fresh"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return probe.gates[0]->passed() && probe.runs() >= 3; }));
    EXPECT_EQ(probe.applied.first(), u"fresh"_qs);
    EXPECT_FALSE(probe.applied.contains(u"hung"_qs));
}

TEST(Poll, PausedPollsRunNothingAndRunOnceWhenResumed)
{
    PollProbe probe(20ms);
    probe.poll.setPaused(true);
    probe.poll.start();
    // Paused: no tick to come.
    EXPECT_FALSE(probe.poll.isTimerActive());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(probe.runs(), 0);
    probe.poll.setPaused(false);
    EXPECT_EQ(probe.runs(), 1);
    probe.answerLast(u"one"_qs);
    probe.poll.setPaused(true);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(probe.runs(), 1);
    EXPECT_FALSE(probe.poll.isTimerActive());

    // A refresh drops the answer of the run in flight and runs anew, even
    // while paused.
    probe.poll.setPaused(false);
    ASSERT_EQ(probe.runs(), 2);
    halvo_log::runDetached(probe.poll.refresh());
    ASSERT_EQ(probe.runs(), 3);
    probe.gates[2]->open(u"refreshed"_qs);
    probe.gates[1]->open(u"superseded"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return probe.gates[1]->passed() && probe.gates[2]->passed(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.applied, (QStringList{u"one"_qs, u"refreshed"_qs}));

    probe.poll.stop();
    const int runs = probe.runs();
    EXPECT_FALSE(probe.poll.isTimerActive());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(probe.runs(), runs);
}

TEST(Poll, APagePollsOnlyWhileShownAndRunsAtOnceWhenShownOrRestored)
{
    PollProbe probe(1h);
    QWidget window;
    auto *stack = new QStackedWidget(&window);
    (new QVBoxLayout(&window))->addWidget(stack);
    auto *other = new QWidget(stack);
    auto *page = new QWidget(stack);
    stack->addWidget(other);
    stack->addWidget(page);
    pollWhileShown(probe.poll, page);
    probe.poll.start();
    EXPECT_EQ(probe.runs(), 0) << "not shown yet";

    const auto answerLast = [&] { probe.answerLast(u"x"_qs); };
    window.show();
    EXPECT_EQ(probe.runs(), 0) << "another page of the stack shows";
    stack->setCurrentWidget(page);
    ASSERT_EQ(probe.runs(), 1);
    answerLast();

    // Another page pushed over it: paused; back: one run at once.
    stack->setCurrentWidget(other);
    EXPECT_TRUE(probe.poll.isPaused());
    stack->setCurrentWidget(page);
    ASSERT_EQ(probe.runs(), 2);
    answerLast();

    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(probe.poll.isPaused());
    window.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(probe.poll.isPaused());
    EXPECT_EQ(probe.runs(), 3);
}

TEST(SubmitGuard, OnePressSendsOneRequestAndAFailureKeepsTheForm)
{
    QWidget form;
    auto *field = new QLineEdit(&form);
    auto *button = new QPushButton(u"Register"_qs, &form);
    SubmitGuard guard(&form);
    guard.addControl(field);
    guard.addButton(button, u"Registering..."_qs);
    QString shownError;
    guard.setErrorSink([&](std::exception_ptr error) { shownError = halvo_log::CaughtError::fromExceptionPtr(error).text; });
    int sent = 0;
    Gate gate;
    QObject::connect(button, &QPushButton::clicked, [&] {
        guard.run([&]() -> QCoro::Task<void> {
            ++sent;
            co_await gate.wait();
        });
    });
    form.show();
    field->setText(u"agent-7"_qs);

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(guard.run([&]() -> QCoro::Task<void> {
        ++sent;
        co_return;
    }));
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(guard.isBusy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(button->text(), u"Registering..."_qs);

    gate.fail(u"409 name taken"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !guard.isBusy(); }));
    ASSERT_TRUE(gate.passed());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(button->text(), u"Register"_qs);
    EXPECT_EQ(field->text(), u"agent-7"_qs);
    EXPECT_EQ(shownError, u"409 name taken"_qs);

    // The next press goes out again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sent, 2);
}

// Disabling the focused field while its action runs would move the keyboard
// focus on to the next control; the guard takes it off the field instead and
// gives it back when the action ends, unless the user moved it meanwhile.
TEST(SubmitGuard, TheFocusComesBackWhereItWas)
{
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    auto *field = new QLineEdit(&form);
    auto *save = new QPushButton(u"Save"_qs, &form);
    auto *other = new QPushButton(u"Other"_qs, &form);
    auto *elsewhere = new QLineEdit(&form);
    for (QWidget *each : {static_cast<QWidget *>(field), static_cast<QWidget *>(save), static_cast<QWidget *>(other),
                          static_cast<QWidget *>(elsewhere)})
        column->addWidget(each);
    SubmitGuard guard(&form);
    guard.addControl(field);
    guard.addButton(save, u"Saving…"_qs);
    guard.setErrorSink([](std::exception_ptr) {});
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const bool userMovesIt : {false, true}) {
        SCOPED_TRACE(userMovesIt ? "moved by the user" : "left alone");
        field->setFocus();
        ASSERT_TRUE(testing::waitUntil([&] { return field->hasFocus(); }));
        Gate gate;
        guard.run([&]() -> QCoro::Task<void> { co_await gate.wait(); });
        ASSERT_FALSE(field->hasFocus());
        // Nothing else takes it meanwhile (a scroll area would follow it).
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
        if (userMovesIt)
            elsewhere->setFocus();
        gate.fail(u"refused"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return !guard.isBusy(); }));
        EXPECT_EQ(QApplication::focusWidget(), userMovesIt ? static_cast<QWidget *>(elsewhere) : static_cast<QWidget *>(field));
    }
}

// After an action the focus stays where the user was, never on the next
// control of the window: a failed save in a dialog leaves it on the dialog's
// button (the dialog still the active window), and where the failure is said
// in a dialog of its own, the control gets it back once that closes.
TEST(SubmitGuard, AfterAFailureTheFocusStaysWhereTheUserWas)
{
    QWidget window;
    auto *behind = new QPushButton(u"Neu"_qs, &window);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    behind->setFocus();
    for (const bool saidInADialog : {false, true}) {
        SCOPED_TRACE(saidInADialog ? "said in a dialog of its own" : "said in the dialog");
        auto *dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *column = new QVBoxLayout(dialog);
        auto *field = new QLineEdit(dialog);
        auto *save = new QPushButton(u"Speichern"_qs, dialog);
        auto *failure = new QLabel(dialog);
        failure->hide();
        column->addWidget(field);
        column->addWidget(save);
        column->addWidget(failure);
        auto *guard = new SubmitGuard(dialog);
        guard->addControl(field);
        guard->addButton(save, u"Speichert…"_qs);
        QPointer<QDialog> said;
        guard->setErrorSink([&, failure, save](std::exception_ptr) {
            halvo_pluggable_ui::showHoldingPlace(save, [failure] {
                failure->setText(u"Nicht gespeichert."_qs);
                failure->show();
            }, failure);
        });
        Gate gate;
        QObject::connect(save, &QPushButton::clicked, guard, [&, guard, dialog] {
            guard->run([&, dialog]() -> QCoro::Task<void> {
                if (saidInADialog) {
                    said = new QDialog(dialog);
                    said->setAttribute(Qt::WA_DeleteOnClose);
                    auto *close = new QPushButton(u"Schliessen"_qs, said);
                    QObject::connect(close, &QPushButton::clicked, said.data(), &QDialog::reject);
                    said->open();
                }
                co_await gate.wait();
            });
        });
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Pressed as a user presses it: the press gives it the focus.
        ASSERT_TRUE(testing::waitUntil([&] {
            save->setFocus(Qt::MouseFocusReason);
            return save->hasFocus();
        }));
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(guard->isBusy());
        if (saidInADialog)
            ASSERT_TRUE(QTest::qWaitForWindowActive(said));
        gate.fail(u"refused"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return !guard->isBusy(); }));
        if (saidInADialog) {
            said->reject();
            ASSERT_TRUE(testing::waitUntil([&] { return !said; }));
        }
        ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == dialog; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        EXPECT_EQ(QApplication::focusWidget(), save)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->property("text").toString().toStdString() : "");
        EXPECT_FALSE(behind->hasFocus());
        dialog->close();
    }
}

// "Try again" goes as the list loads: the focus goes with the list, not
// on to the next control of the page (a row's "Deny").
TEST(LoadStateView, AfterTryAgainTheFocusGoesToTheList)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *list = new RowList(u"planted"_qs, &page);
    auto *state = new LoadStateView(list, {u"Leer"_qs, {}, {}, {}}, &page);
    column->addWidget(state);
    page.resize(400, 400);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    state->showError(u"Nicht geladen."_qs);
    auto *retry = state->findChild<QPushButton *>(u"retryButton"_qs);
    QObject::connect(state, &LoadStateView::retryRequested, state, [state] { state->showLoading(); });
    QTest::mouseClick(retry, Qt::LeftButton);
    // The rows come in with the answer.
    auto *deny = new QPushButton(u"Deny"_qs);
    list->addRow(deny);
    state->showContent();
    EXPECT_FALSE(deny->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), list);
    // Failing again, the next step is "Try again" once more.
    state->showError(u"Nicht geladen."_qs);
    EXPECT_EQ(QApplication::focusWidget(), retry);
}

// A failed action is handled by the guard, said in the window's message bar
// where no sink takes it, and never left to the handling of uncaught
// errors: neither where the form still is nor where it went (a dialog
// closed while its request ran).
TEST(SubmitGuard, AFailureIsHandledWhetherTheFormStayedOrWent)
{
    const int uncaughtBefore = halvo_log::uncaughtExceptionsReported();
    QWidget window;
    window.resize(400, 300);
    auto *button = new QPushButton(u"Save"_qs, &window);
    window.show();
    Gate stays;
    {
        SubmitGuard guard(&window);
        guard.addButton(button, {});
        ASSERT_TRUE(guard.run([&]() -> QCoro::Task<void> { co_await stays.wait(); }));
        stays.fail(u"no answer"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return !guard.isBusy(); }));
        MessageBar *bar = MessageBar::current(&window);
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->text().isEmpty());
    }
    Gate went;
    auto *gone = new SubmitGuard(&window);
    ASSERT_TRUE(gone->run([&]() -> QCoro::Task<void> { co_await went.wait(); }));
    delete gone;
    went.fail(u"no answer"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return went.passed(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(halvo_log::uncaughtExceptionsReported(), uncaughtBefore);
}

namespace {

// A create the test ends when it likes: as it was sent, without an answer
// (the outcome unknown), refused, or taken.
struct ScriptedCreates
{
    int sent = 0;
    bool stored = false; // what the service holds
    CreateOnce::Find find()
    {
        return [this](QDateTime) -> QCoro::Task<bool> { co_return stored; };
    }
    CreateOnce::Create create(Gate &gate, bool storeIt, bool answered)
    {
        return [this, &gate, storeIt, answered]() -> QCoro::Task<void> {
            ++sent;
            co_await gate.wait();
            stored = stored || storeIt;
            if (!answered)
                throw platform::WordedError("no answer in time",
                                            platform::Words(u"Keine Antwort."_qs, u"No answer."_qs), true);
        };
    }
};

QString createFailure(CreateOnce &creates, const QString &sent, CreateOnce::Find find, CreateOnce::Create create)
{
    try {
        testing::runTask(creates.run(sent, std::move(find), std::move(create)));
    } catch (...) {
        return halvo_log::CaughtError::current().shownWords(platform::Language::english);
    }
    return {};
}

} // namespace

// A create's state is its shell's register's, not its form's: a form made
// again (a dialog opened anew, a page left and opened again) finds the save
// underway and sends nothing, finds it unknown and looks first, and a
// corrected save after an unknown one says so instead of creating a second
// record. Another user's shell has a register of its own.
TEST(CreateOnce, ItsStateOutlivesTheFormAndStaysWithItsShell)
{
    QWidget shell;
    markOverlayOwner(&shell);
    const QString target = u"directory/recipients"_qs;
    ScriptedCreates service;
    Gate stall;
    auto firstForm = std::make_unique<QWidget>(&shell);
    CreateOnce first(firstForm.get(), target);
    bool firstDone = false;
    QString firstFailure;
    auto firstRun = [&]() -> QCoro::Task<void> {
        try {
            co_await first.run(u"Night shift"_qs, service.find(), service.create(stall, true, false));
        } catch (...) {
            firstFailure = halvo_log::CaughtError::current().shownWords(platform::Language::english);
        }
        firstDone = true;
    };
    halvo_log::runDetached(firstRun());
    ASSERT_TRUE(testing::waitUntil([&] { return service.sent == 1; }));

    // Dropped during its save and opened again: underway, nothing is sent.
    firstForm.reset();
    QWidget again(&shell);
    CreateOnce second(&again, target);
    EXPECT_TRUE(second.isUnderway());
    Gate open;
    open.open();
    EXPECT_TRUE(createFailure(second, u"Night shift"_qs, service.find(), service.create(open, true, true))
                    .contains(u"being saved already"_qs));
    EXPECT_EQ(service.sent, 1);

    // Its answer never comes: it may have been stored, and the form opened
    // again knows it and looks first.
    stall.open();
    ASSERT_TRUE(testing::waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(firstFailure.contains(u"may have been saved"_qs)) << firstFailure.toStdString();
    EXPECT_TRUE(second.mayHaveStored());
    EXPECT_EQ(testing::runTask(second.run(u"Night shift"_qs, service.find(), service.create(open, true, true))),
              CreateOnce::Result::foundStored);
    EXPECT_EQ(service.sent, 1);
    EXPECT_FALSE(second.mayHaveStored());

    // A field corrected after an unknown save creates nothing silently;
    // saved again, it is created.
    service.stored = false;
    Gate late;
    late.open();
    EXPECT_FALSE(createFailure(second, u"Night shift B"_qs, service.find(), service.create(late, false, false))
                     .isEmpty());
    ASSERT_TRUE(second.mayHaveStored());
    EXPECT_TRUE(createFailure(second, u"Night shift C"_qs, service.find(), service.create(open, true, true))
                    .contains(u"earlier save"_qs));
    EXPECT_EQ(service.sent, 2);
    EXPECT_EQ(testing::runTask(second.run(u"Night shift C"_qs, service.find(), service.create(open, true, true))),
              CreateOnce::Result::created);
    EXPECT_EQ(service.sent, 3);

    // Another user's shell: its own register, which knows none of this.
    service.stored = false;
    EXPECT_TRUE(createFailure(second, u"Day shift"_qs, service.find(), service.create(late, false, false))
                    .contains(u"may have been saved"_qs));
    QWidget otherShell;
    markOverlayOwner(&otherShell);
    QWidget otherForm(&otherShell);
    CreateOnce other(&otherForm, target);
    EXPECT_FALSE(other.mayHaveStored());
    EXPECT_NE(&submissionRegisterOf(&otherForm), &submissionRegisterOf(&again));
}

// A record that carries no time of its own: the look-up after an unknown
// save takes none that stood before it went out (an earlier identical one),
// and where what stands cannot be read, nothing is sent.
TEST(CreateOnce, ALookUpTakesNoRecordThatStoodBeforeTheSave)
{
    QWidget shell;
    markOverlayOwner(&shell);
    QWidget form(&shell);
    QStringList stored{u"req-1"_qs}; // an identical requirement made last week
    int sent = 0;
    bool listFails = false;
    const auto find = [&](const CreateOnce::Earlier &earlier) -> QCoro::Task<bool> {
        for (const QString &key : stored) {
            if (!earlier.before || !earlier.before->contains(key))
                co_return true;
        }
        co_return false;
    };
    const auto create = [&](bool answered) {
        return [&, answered]() -> QCoro::Task<void> {
            ++sent;
            if (!answered)
                throw platform::WordedError("no answer in time", platform::Words(u"Keine Antwort."_qs, u"No answer."_qs),
                                            true);
            stored.append(u"req-%1"_qs.arg(stored.size() + 1));
            co_return;
        };
    };
    CreateOnce creates(&form, u"requirements/halvo"_qs);
    creates.readingBefore([&]() -> QCoro::Task<QStringList> {
        if (listFails)
            throw platform::WordedError("list failed", platform::Words(u"Keine Liste."_qs, u"No list."_qs), true);
        co_return QStringList(stored); // a copy: QCoro moves from what it returns
    });

    // Where what stands cannot be read, nothing goes out, and nothing may
    // have been stored.
    listFails = true;
    const QString unread = createFailure(creates, u"Must log"_qs, find, create(true));
    EXPECT_TRUE(unread.contains(u"Nothing was saved"_qs)) << unread.toStdString();
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(creates.mayHaveStored());

    // Sent without an answer and not stored: the earlier identical record is
    // not taken for it, and saving again creates it.
    listFails = false;
    EXPECT_TRUE(createFailure(creates, u"Must log"_qs, find, create(false)).contains(u"may have been saved"_qs));
    EXPECT_EQ(testing::runTask(creates.run(u"Must log"_qs, find, create(true))), CreateOnce::Result::created);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(stored.size(), 2) << stored.join(u',').toStdString();
}

#include "load_poll_submit_test.moc"
