/*
 * Drives the to-do list screen and its editor through their real widgets against a fake HTTP
 * service, and checks both what is shown and what is sent. A fixture holds the fake service, the
 * platform fakes and the log sink, and hands them to the screen as one set of services. A test
 * seeds the service, shows the screen in a window, waits for the first load, then acts by clicks
 * or by running the screen's coroutines. Results are read back from the recorded requests, the
 * stored to-dos, the log entries and the visible texts. Request counts build up over a test, so
 * later checks depend on the loads and saves before them.
 */
#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/todo_edit_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/layout_probe.h"
#include "testing/page_state.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_artifacts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using testing::runTask;
using testing::waitUntil;

namespace {

// Holds both the "talvik" given to the screen in ShownScreen and the fixture's slug. If one of
// those changes, this path has to change with it, or the request lookups find nothing.
const QString kTodosPath = u"/api/talvik/users/tarvek-olund/todos"_s;

// Members are built in the order they are declared, and two depend on an earlier one: the reporter
// refers to logSink, and the client takes its address from the coordinator. Keep those orders. A
// test declares the fixture before its window, so the window and screen go first when the test
// ends.
struct TodoFixture
{
    TodoFixture()
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
        services.client = client;
        // The slug is read through the fixture at each call, so a test can take it away in the
        // middle with slug.reset(). The lambda keeps this, so a copied or moved fixture would
        // still read the slug of the first one.
        services.userSlug = [this] { return slug; };
        services.preferences = preferences;
        services.picker = picker;
        services.clipboard = clipboard;
    }

    // The log events reported so far, as (source, event) with the entry.
    QList<Json> logEvents(const QString &event)
    {
        // Filters by the event name alone. The entries keep the order of the upload, and the list
        // is empty when nothing of that name was reported, which is why callers check the size
        // before they index.
        QList<Json> found;
        for (const Json &entry : reporter.uploadedEntries()) {
            if (halvo_base::readString(entry, "event") == event)
                found.append(entry);
        }
        return found;
    }

    testing::FakeCoordinatorService coordinator;
    testing::FakeHttpService logSink;
    halvo_log::ScopedErrorReporter reporter{logSink};
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"fleet-key"_s);
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<platform::FakeDateTimePicker> picker = std::make_shared<platform::FakeDateTimePicker>();
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    // Optional because a missing slug is a case of its own: the list is then shown empty and
    // nothing is sent.
    std::optional<QString> slug = u"tarvek-olund"_s;
    // Filled in the constructor body, after the fakes above exist. Screens get it from here, so
    // one fixture can serve several screens that share the same preferences.
    TodoServices services;
};

// A window holding the screen, as the shell shows it.
struct ShownScreen
{
    // The width matters to tests that take pictures or check for cut texts; the height is the same
    // for all.
    explicit ShownScreen(TodoFixture &f, int width = 1280)
    {
        window.resize(width, 800);
        screen = new TodosTabScreen(f.services, u"talvik"_s);
        // The window takes ownership of the screen here, so the screen is deleted with the window
        // and needs no delete of its own.
        window.setCentralWidget(screen);
        window.show();
    }
    // Waits for the loading flag to drop, whether the load worked or failed. It says nothing about
    // a reload that has yet to begin, so after an action the tests wait for the new GET first and
    // call this afterwards.
    bool waitLoaded() { return waitUntil([this] { return !screen->isLoading(); }); }
    QMainWindow window;
    TodosTabScreen *screen = nullptr;
};

// Finds a row by its accessible name, which is the to-do's title. Hidden rows are passed over, the
// first of several equal titles wins, and null comes back when none matches. Look the row up again
// after a reload instead of keeping the pointer.
QWidget *rowTitled(QWidget *screen, const QString &title)
{
    for (QWidget *row : screen->findChildren<QWidget *>(u"todoRow"_s)) {
        // isVisibleTo asks whether the row would show if the screen did, so the answer does not
        // depend on the window itself being visible.
        if (row->accessibleName() == title && row->isVisibleTo(screen))
            return row;
    }
    return nullptr;
}

// Gives the titles in the order of the widget tree. The tests compare the whole list, so a header
// in the wrong place fails as much as a missing one.
QStringList headersShown(QWidget *screen, const QString &name)
{
    QStringList titles;
    for (QWidget *header : screen->findChildren<QWidget *>(name)) {
        if (header->isVisibleTo(screen))
            titles << header->accessibleName();
    }
    return titles;
}

} // namespace

// Three screens are built on one fixture, one after the other. They share the preferences, which
// is how the mode chosen in the first reaches the second, and how the unknown word set by hand
// reaches the third.
TEST(TodosTab, ShowsSectionsGroupedOrFlatAndRemembersTheMode)
{
    TodoFixture f;
    testing::seedStandInTodos(f.coordinator);
    // Taken from the current time, so the to-do is one day old whenever the test runs.
    const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-1);
    f.coordinator.todos().addTodo(
        u"tarvek-olund"_s,
        {{"id", "long-1"}, {"title", "Angebot für das Kundenportal schreiben und noch einmal mit allen durchgehen"},
         {"type", "todo"}, {"state", "open"}, {"project", "drovani"}, {"tags", {"deepwork", "angebot", "kunden"}},
         {"created_at", created.toString(Qt::ISODate).toStdString()},
         {"updated_at", created.toString(Qt::ISODate).toStdString()}});
    {
        // The inner scope ends this screen before the next one is built. The mode can then come
        // back by way of the preferences alone.
        ShownScreen shown(f);
        ASSERT_TRUE(shown.waitLoaded());
        const auto request = f.coordinator.http().requestsTo(u"GET"_s, kTodosPath);
        ASSERT_EQ(request.size(), 1);
        // The list is asked for as one page from the start; the size check above makes sure that
        // no second page was fetched.
        EXPECT_EQ(request.first().rawQuery, u"limit=500&offset=0");
        QCoreApplication::processEvents();
        EXPECT_EQ(headersShown(shown.screen, u"todoSectionHeader"_s),
                  (QStringList{u"Offene Aufgaben"_s, u"Heute / Diese Woche"_s, u"Überfällig"_s, u"Ideen-Inbox"_s,
                               u"Wiederkehrend"_s, u"Kürzlich erledigt"_s}));
        EXPECT_EQ(headersShown(shown.screen, u"todoGroupHeader"_s),
                  (QStringList{u"Kunden Portal Neu"_s, u"Drovani"_s, u"Ohne Projekt"_s}));
        // The row must be missing or hidden; rowTitled gives null for both.
        EXPECT_FALSE(rowTitled(shown.screen, u"Alter Entwurf"_s));
        EXPECT_TRUE(shown.window.grab().save(shotPath(u"todos-grouped-1280.png"_s)));
        shown.window.resize(420, 800);
        // The narrow layout has to be worked out before the picture is taken and the texts are
        // measured; resize alone only asks for it.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(shown.window.grab().save(shotPath(u"todos-grouped-420.png"_s)));
        // A title longer than its row ends in "…", never cut through a letter.
        for (QWidget *row : shown.screen->findChildren<QWidget *>(u"todoRow"_s))
            EXPECT_EQ(testing::cutTexts(row), QStringList());

        shown.screen->findChild<QAbstractButton *>(u"todosFlat"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.screen->viewMode(), TodoViewMode::flatByDeadline);
        EXPECT_TRUE(headersShown(shown.screen, u"todoGroupHeader"_s).isEmpty());
        // The mode is stored as the word "flatByDeadline". Renaming it would make choices already
        // stored unreadable, and those fall back to grouping, as the end of this test shows.
        EXPECT_EQ(f.preferences->value(u"todos_view_mode"_s).toString(), u"flatByDeadline");
        // Switching draws from the loaded list; nothing is fetched again.
        EXPECT_EQ(f.coordinator.http().requestsTo(u"GET"_s, kTodosPath).size(), 1);
        EXPECT_TRUE(shown.window.grab().save(shotPath(u"todos-flat-420.png"_s)));
        shown.window.resize(1280, 800);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(shown.window.grab().save(shotPath(u"todos-flat-1280.png"_s)));
    }
    {
        ShownScreen again(f);
        // Checked without waiting for the load: the mode is there as soon as the screen is built.
        EXPECT_EQ(again.screen->viewMode(), TodoViewMode::flatByDeadline);
        EXPECT_TRUE(again.screen->findChild<QAbstractButton *>(u"todosFlat"_s)->isChecked());
    }
    // "flat" is not the word the screen stores. An unknown value gives the grouped mode instead of
    // an error.
    f.preferences->setValue(u"todos_view_mode"_s, u"flat"_s);
    ShownScreen other(f);
    EXPECT_EQ(other.screen->viewMode(), TodoViewMode::groupedByProject);
}

// One pass through adding, ticking and reopening, then the same actions without a slug. The GET
// count goes from 1 on opening to 2 after the add and 3 after the tick, so an extra action put in
// between shifts the numbers waited for.
TEST(TodosTab, AddTickReopenAndNothingWithoutASlug)
{
    TodoFixture f;
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "a1"}, {"title", "Open one"}, {"state", "open"}});
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "d1"}, {"title", "Done one"}, {"state", "done"}});
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());

    // The add form, with a due date whose time picker is dismissed.
    shown.screen->findChild<QToolButton *>(u"todosAdd"_s)->click();
    AddTodoForm *form = shown.screen->addForm();
    ASSERT_TRUE(form);
    form->findChild<QLineEdit *>(u"addTodoTitle"_s)->setText(u"  Torvan-Call vorbereiten "_s);
    // Index 2 is sent as "idea" here and as "P2" in the next box, as the body below shows.
    // Reordering the entries of either box breaks this test.
    form->findChild<QComboBox *>(u"addTodoType"_s)->setCurrentIndex(2);
    form->findChild<QComboBox *>(u"addTodoPriority"_s)->setCurrentIndex(2);
    // One date is queued and no time. The first pickDue therefore gets 5 January 2030 with no
    // time, which becomes 00:00, and the second finds no date left and counts as dismissed.
    f.picker->dates = {QDate(2030, 1, 5)};
    runTask(form->pickDue());
    ASSERT_EQ(f.picker->dateRequests.size(), 1);
    const QDate today = QDate::currentDate();
    // The picker reaches from 30 days back to 1825 days ahead, which is five years of 365 days,
    // and starts at today while no due date is set.
    EXPECT_EQ(f.picker->dateRequests[0].first, today.addDays(-30));
    EXPECT_EQ(f.picker->dateRequests[0].last, today.addDays(1825));
    EXPECT_EQ(f.picker->dateRequests[0].initial, today);
    EXPECT_EQ(form->due(), halvo_base::localDateTime(QDate(2030, 1, 5), QTime(0, 0)));
    EXPECT_TRUE(shown.window.grab().save(shotPath(u"todos-add-form-1280.png"_s)));
    // A dismissed date changes nothing.
    runTask(form->pickDue());
    EXPECT_EQ(form->due(), halvo_base::localDateTime(QDate(2030, 1, 5), QTime(0, 0)));

    // Return in the title adds it, as "Speichern" does.
    auto *title = form->findChild<QLineEdit *>(u"addTodoTitle"_s);
    // The key press is sent to the title field, so it stands for a user who types and presses
    // Return without touching the button.
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Return);
    // The form goes once the add has succeeded, so addForm() giving null is the sign of success.
    // The form and title pointers are not used after this.
    ASSERT_TRUE(testing::waitUntil([&] { return !shown.screen->addForm(); }));
    const auto posts = f.coordinator.http().requestsTo(u"POST"_s, kTodosPath);
    ASSERT_EQ(posts.size(), 1);
    // Comparing the dumped text checks the keys, their order and that no others are sent. The
    // title has lost its outer spaces, and due_at is local time without an offset, unlike the
    // editor's deadline, which goes out in UTC.
    EXPECT_EQ(bodyOf(posts[0].body).dump(),
              R"({"title":"Torvan-Call vorbereiten","type":"idea","priority":"P2","due_at":"2030-01-05T00:00:00.000"})");
    EXPECT_FALSE(shown.screen->addForm());
    // The second GET is the reload after the add. It is waited for before waitLoaded, which could
    // otherwise return before that load had started.
    ASSERT_TRUE(testing::waitForRequests(f.coordinator.http(), u"GET"_s, kTodosPath, 2));
    ASSERT_TRUE(shown.waitLoaded());

    // Tick one done and reopen the other.
    rowTitled(shown.screen, u"Open one"_s)->findChild<QToolButton *>(u"todoToggle"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/a1"_s).isEmpty(); }));
    EXPECT_EQ(bodyOf(f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/a1"_s)[0].body).dump(),
              R"({"state":"done"})");
    ASSERT_TRUE(testing::waitForRequests(f.coordinator.http(), u"GET"_s, kTodosPath, 3));
    ASSERT_TRUE(shown.waitLoaded());
    // Index 1 has to be the to-do stored second, d1; the PATCH path checked next would be missing
    // otherwise. The coroutine is run directly here, while the tick above went through the button.
    runTask(shown.screen->markOpen(shown.screen->todos().at(1)));
    EXPECT_EQ(bodyOf(f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/d1"_s)[0].body).dump(),
              R"({"state":"open"})");

    // Without a slug nothing is sent and the typed title stays.
    f.slug.reset();
    // Cleared after the slug is gone, so the check for no requests at the end covers everything
    // from here on.
    f.coordinator.http().clearRequests();
    runTask(shown.screen->refresh());
    // Without a slug the refresh ends in the empty display, not in the error panel.
    EXPECT_TRUE(shown.screen->showsEmpty());
    // value(0) gives a default to-do when the list is empty, where at(0) would be out of range.
    // Marking it must send nothing.
    runTask(shown.screen->markDone(shown.screen->todos().value(0)));
    EXPECT_EQ(shown.screen->openEdit(Todo{}), nullptr);
    shown.screen->setAddFormOpen(true);
    shown.screen->addForm()->findChild<QLineEdit *>(u"addTodoTitle"_s)->setText(u"Kept"_s);
    // The submit ends without a request and leaves the form open, so the title can still be read
    // from it below.
    runTask(shown.screen->addForm()->submit());
    EXPECT_TRUE(f.coordinator.http().requests().isEmpty());
    EXPECT_EQ(shown.screen->addForm()->findChild<QLineEdit *>(u"addTodoTitle"_s)->text(), u"Kept");
}

// A tick pressed again while it is on its way waits, and so do the other
// rows' ticks: the to-do is marked once, not opened again by the second
// press. Counted at the service.
TEST(TodosTab, ATickOnItsWayTakesNoSecondPress)
{
    TodoFixture f;
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "a1"}, {"title", "Open one"}, {"state", "open"}});
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "d1"}, {"title", "Done one"}, {"state", "done"}});
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());
    // Looks the button up afresh on each call, because a reload may replace the rows. Null means
    // that the row is not there, which the waits below allow for.
    const auto tick = [&](const QString &title) {
        QWidget *row = rowTitled(shown.screen, title);
        return row ? row->findChild<QToolButton *>(u"todoToggle"_s) : nullptr;
    };
    // An empty text stands for both a missing row and a row with no mark underway.
    const auto underway = [&](const QString &title) {
        QWidget *row = rowTitled(shown.screen, title);
        QLabel *said = row ? row->findChild<QLabel *>(u"todoMarkUnderway"_s) : nullptr;
        return said ? said->text() : QString();
    };
    // PATCH requests are kept unanswered until release(), so the state between the press and the
    // answer stays still long enough to be checked. GET requests pass as usual.
    f.coordinator.http().holdWhere([](const testing::RecordedRequest &request) { return request.method == u"PATCH"; });
    EXPECT_EQ(underway(u"Open one"_s), QString());
    tick(u"Open one"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !f.coordinator.http().held().isEmpty(); }));
    // The row says that its tick is on its way.
    EXPECT_EQ(underway(u"Open one"_s), u"wird als erledigt gespeichert …"_s);
    for (const QString &title : {u"Open one"_s, u"Done one"_s}) {
        // Both rows are checked, not just the pressed one: a single mark underway locks the other
        // row's tick too. Qt ignores click() on a disabled button, so the presses that follow must
        // leave no trace in the counts below.
        EXPECT_FALSE(tick(title)->isEnabled()) << title.toStdString();
        tick(title)->click();
    }
    f.coordinator.http().release();
    // All the conditions are needed together. Not loading is also true in the moment before the
    // reload starts, and only the reloaded list shows a1 as done.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Todo> &todos = shown.screen->todos();
        return !shown.screen->isLoading() && tick(u"Open one"_s) && tick(u"Open one"_s)->isEnabled()
               && std::any_of(todos.begin(), todos.end(),
                              [](const Todo &todo) { return todo.id == u"a1" && todo.state == u"done"; });
    }));
    EXPECT_EQ(f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/a1"_s).size(), 1);
    EXPECT_TRUE(f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/d1"_s).isEmpty());
    EXPECT_EQ(underway(u"Open one"_s), QString());

    // A reopening whose answer did not come (stored all the same): the row
    // keeps "done", and ticked again the to-do is read first; it is open
    // already, which is said, and nothing more is sent.
    const QString reopen = kTodosPath + u"/d1"_s;
    // The request is passed on to the fake list first and the connection dropped afterwards. The
    // service then has d1 as open, while the screen has no answer and still shows it as done.
    f.coordinator.http().onHandler(u"PATCH"_s, reopen, [&](const testing::RecordedRequest &request) {
        f.coordinator.todos().handle(request);
        return testing::ScriptedReply::dropped();
    });
    tick(u"Done one"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(shown.screen) != nullptr; }));
    EXPECT_TRUE(halvo_pluggable_ui::MessageBar::current(shown.screen)->text().contains(u"vielleicht trotzdem angekommen"_s))
        << halvo_pluggable_ui::MessageBar::current(shown.screen)->text().toStdString();
    // The tick has to be free again before the second press, which would otherwise be ignored and
    // let the test pass for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return tick(u"Done one"_s) && tick(u"Done one"_s)->isEnabled(); }));
    tick(u"Done one"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        halvo_pluggable_ui::MessageBar *bar = halvo_pluggable_ui::MessageBar::current(shown.screen);
        return bar && bar->text() == u"„Done one“ war schon wieder offen."_s;
    }));
    EXPECT_EQ(f.coordinator.http().requestsTo(u"PATCH"_s, reopen).size(), 1);
}

// An add whose answer did not come (a gateway time-out) may have been
// stored: the dialog says so, and saving again looks in the list first,
// adding it once when it is not there. (Stored all the same: the to-do
// form's row of HalvoApp.EveryWayOfSendingHoldsItsSubmissionOnce.)
TEST(TodosTab, AnAddThatMayHaveBeenStoredIsLookedUpBeforeItIsSavedAgain)
{
    // A save the test waits on while it answers the dialog the save shows.
    const auto submit = [](AddTodoForm *form, bool &done) -> QCoro::Task<void> {
        // The save stops at its dialog until someone answers it. runTask would wait there without
        // end, so the test starts the coroutine, answers the dialog and then waits for the flag.
        // The flag is held by reference and must outlive the save.
        co_await form->submit();
        done = true;
    };
    {
        TodoFixture f;
        ShownScreen shown(f);
        ASSERT_TRUE(shown.waitLoaded());
        int posts = 0;
        f.coordinator.http().onHandler(u"POST"_s, kTodosPath, [&](const testing::RecordedRequest &) {
            // The first POST gets the 504 and is not stored anywhere, so the look in the list
            // before the next save finds nothing. Later ones are answered as added.
            if (++posts == 1)
                return testing::ScriptedReply::text("gateway time-out", 504);
            return testing::ScriptedReply::json(R"({"id":"n2","title":"Zertifikat"})", 201);
        });
        shown.screen->setAddFormOpen(true);
        AddTodoForm *form = shown.screen->addForm();
        form->findChild<QLineEdit *>(u"addTodoTitle"_s)->setText(u"Zertifikat"_s);
        bool submitted = false;
        auto first = submit(form, submitted);
        QDialog *dialog = waitForDialog(u"messageDialog"_s);
        ASSERT_TRUE(dialog);
        // A time-out leaves open whether the to-do was stored, so the title says "vielleicht"
        // where a plain 500 is reported as a failed add.
        EXPECT_EQ(dialog->windowTitle(), u"Todo ist vielleicht angelegt");
        EXPECT_TRUE(dialogText(dialog).contains(u"vielleicht trotzdem gespeichert"_s)) << dialogText(dialog).toStdString();
        clickChild(dialog, u"dialogOk"_s);
        ASSERT_TRUE(waitUntil([&] { return submitted; }));
        // The very same form must still be open: the second save runs on it, with the title typed
        // before.
        ASSERT_EQ(shown.screen->addForm(), form);

        // No dialog is expected this time, so the save can be run to its end in one go.
        runTask(form->submit());
        EXPECT_EQ(posts, 2) << "stored other than once";
        EXPECT_FALSE(shown.screen->addForm()) << "the form stays after the to-do was found or added";
    }
    {
        // The same to-do added a moment before is another one: after an add
        // that stored nothing, saving again adds it.
        TodoFixture f;
        ShownScreen shown(f);
        ASSERT_TRUE(shown.waitLoaded());
        int posts = 0;
        f.coordinator.http().onHandler(u"POST"_s, kTodosPath, [&](const testing::RecordedRequest &request) {
            // Three POSTs are expected: the first is stored as n1, the second times out and is not
            // stored, the third is stored as n3. Only n1 is in the list when the third save looks
            // there.
            if (++posts == 2)
                return testing::ScriptedReply::text("gateway time-out", 504);
            halvo_base::Json todo = halvo_base::Json::parse(request.body.toStdString());
            todo["id"] = "n" + std::to_string(posts);
            // The current time makes n1 as recent as the add that timed out. With an equal title
            // as well, the lookup has to tell it apart as a to-do that was there before.
            todo["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
            f.coordinator.todos().addTodo(u"tarvek-olund"_s, todo);
            return testing::ScriptedReply::json(QByteArray::fromStdString(todo.dump()), 201);
        });
        // Opens the form and types the same title each time, so the two adds differ in nothing but
        // their moment.
        const auto add = [&] {
            shown.screen->setAddFormOpen(true);
            AddTodoForm *form = shown.screen->addForm();
            form->findChild<QLineEdit *>(u"addTodoTitle"_s)->setText(u"Zertifikat"_s);
            return form;
        };
        runTask(add()->submit());
        ASSERT_EQ(posts, 1);
        // The first form has to be gone before the next is opened, or the second add would run on
        // the old one.
        ASSERT_TRUE(waitUntil([&] { return !shown.screen->addForm(); }));
        AddTodoForm *form = add();
        bool submitted = false;
        auto timedOut = submit(form, submitted);
        QDialog *dialog = waitForDialog(u"messageDialog"_s);
        ASSERT_TRUE(dialog);
        clickChild(dialog, u"dialogOk"_s);
        ASSERT_TRUE(waitUntil([&] { return submitted; }));
        runTask(form->submit());
        // A count of 2 would mean that the lookup took n1 for the add that timed out and dropped
        // the user's second to-do.
        EXPECT_EQ(posts, 3) << "the to-do added before was taken for this add";
    }
}

// Goes through a failed add, a failed mark, lists of the wrong shape and a screen deleted early.
// The scripted routes stay in force until clearRoutes, so the failing POST and PATCH are still set
// while the list is loaded.
TEST(TodosTab, FailuresAreLoggedAndKeepTheInput)
{
    TodoFixture f;
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "a1"}, {"title", "Open one"}});
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());

    f.coordinator.http().on(u"POST"_s, kTodosPath, testing::ScriptedReply::json(R"({"detail":"db down"})", 500));
    shown.screen->setAddFormOpen(true);
    AddTodoForm *form = shown.screen->addForm();
    form->findChild<QLineEdit *>(u"addTodoTitle"_s)->setText(u"Bleibt stehen"_s);
    form->findChild<QComboBox *>(u"addTodoType"_s)->setCurrentIndex(1);
    bool submitted = false;
    auto submit = [](AddTodoForm *form, bool &done) -> QCoro::Task<void> {
        co_await form->submit();
        done = true;
    };
    auto running = submit(form, submitted);
    QDialog *dialog = waitForDialog(u"messageDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Todo konnte nicht angelegt werden");
    // The service's own "db down" must not reach the user; the dialog has a general sentence for a
    // server error.
    EXPECT_EQ(dialogText(dialog), u"Auf dem Server ist ein Fehler aufgetreten."_s);
    clickChild(dialog, u"dialogOk"_s);
    ASSERT_TRUE(waitUntil([&] { return submitted; }));
    ASSERT_EQ(shown.screen->addForm(), form);
    EXPECT_EQ(form->findChild<QLineEdit *>(u"addTodoTitle"_s)->text(), u"Bleibt stehen");
    EXPECT_EQ(form->findChild<QComboBox *>(u"addTodoType"_s)->currentIndex(), 1);
    // With this flag left set, the form that stayed open could not be taken as ready for another
    // try.
    EXPECT_FALSE(form->submitting());
    const auto added = f.logEvents(u"add_failed"_s);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(halvo_base::readString(added[0], "source"), u"screen_agent.todos");
    // The typed title goes into the log entry's extra data, and the failed mark further down logs
    // the to-do's id there.
    EXPECT_EQ(added[0]["extra"]["title"], "Bleibt stehen");

    // A failed mark says so in the screen's words and is logged; the list
    // is not loaded again.
    f.coordinator.http().on(u"PATCH"_s, kTodosPath + u"/a1"_s, testing::ScriptedReply::json("{}", 503));
    // Counted before the mark, so the comparison below shows that a failure starts no reload,
    // while a successful mark does.
    const qsizetype loads = f.coordinator.http().requestsTo(u"GET"_s, kTodosPath).size();
    runTask(shown.screen->markDone(shown.screen->todos().at(0)));
    const auto marked = f.logEvents(u"mark_done_failed"_s);
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0]["extra"]["id"], "a1");
    EXPECT_EQ(f.coordinator.http().requestsTo(u"GET"_s, kTodosPath).size(), loads);
    auto *bar = halvo_pluggable_ui::MessageBar::current(&shown.window);
    ASSERT_TRUE(bar && bar->isVisible()) << "a failed mark is not said";
    EXPECT_TRUE(bar->text().startsWith(u"„Open one“ konnte nicht als erledigt markiert werden: "_s))
        << bar->text().toStdString();

    // Answers of the wrong shape fail the load into the error panel; retry
    // loads again.
    for (const QByteArray &answer : {QByteArray(R"({"todos":"x"})"), QByteArray(R"({"todos":[{"tags":"a"}]})"),
                                     QByteArray("[]")}) {
        // The wrong shape sits at a different level each time: the list itself, one field of one
        // to-do, and the outermost value. Even a single bad field fails the whole load; the to-do
        // is not skipped.
        f.coordinator.http().on(u"GET"_s, kTodosPath, testing::ScriptedReply::json(answer));
        runTask(shown.screen->refresh());
        EXPECT_TRUE(shown.screen->showsError()) << answer.toStdString();
    }
    EXPECT_TRUE(hasLabel(*shown.screen, u"TODOs konnten nicht geladen werden.\nEin unerwarteter Fehler ist aufgetreten."_s));
    // Takes the scripted answers away, so that the retry gets the seeded list from the fake
    // service again.
    f.coordinator.http().clearRoutes();
    clickChild(shown.screen->findChild<QWidget *>(u"todosError"_s), u"retryButton"_s);
    ASSERT_TRUE(waitUntil([&] { return !shown.screen->isLoading() && !shown.screen->showsError(); }));

    // A load that completes after the screen went changes nothing.
    f.coordinator.http().on(u"GET"_s, kTodosPath, testing::ScriptedReply{200, {}, R"({"todos":[]})", 200});
    // This screen has no parent and is not shown, so the test deletes it itself, without waiting
    // for a load.
    auto *late = new TodosTabScreen(f.services, u"talvik"_s);
    delete late;
    // Its answer came in and was dropped.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
}

// Follows one to-do through every field of the editor, a failed save and a successful one. The
// edits pile up on the same editor, and the body at the end is the sum of them all.
TEST(TodoEditor, EditsEverythingAndSendsTheNineKeys)
{
    TodoFixture f;
    // The values are picked to be awkward: a type and a project outside the offered ones, a
    // deadline far before the picker's range, and a due_at that the editor does not send back.
    f.coordinator.todos().addTodo(u"tarvek-olund"_s,
                                  Json{{"id", "e1"}, {"title", "Plan"}, {"type", "custom"}, {"state", "open"},
                                       {"deadline", "2000-06-01T08:00:00Z"}, {"project", "archiv"},
                                       {"tags", Json::array({"a"})}, {"urgency", 4}, {"due_at", "2025-01-01T10:00:00"}});
    f.coordinator.todos().setTenants(u"tarvek-olund"_s, {u"drovani"_s, u"quenlo"_s});
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());
    TodoEditScreen *editor = shown.screen->openEdit(shown.screen->todos().at(0));
    ASSERT_TRUE(editor);
    // Turns null when the editor is deleted, which is how the end of the test sees that a
    // successful save closed it.
    QPointer<TodoEditScreen> guard(editor);
    editor->resize(1280, 800);
    editor->show();
    // The project box is looked up after this wait, because it depends on the loaded tenants; when
    // they fail to load there is no such box.
    ASSERT_TRUE(waitUntil([&] { return editor->tenants().has_value(); }));
    // A project outside the list is offered last; a stored type outside
    // the entries is kept.
    auto *project = editor->findChild<QComboBox *>(u"todoEditProject"_s);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->currentText(), u"archiv");
    // The entry for a new tenant stands last of all, so a project from outside the list comes just
    // before it.
    EXPECT_EQ(project->itemText(project->count() - 1), u"➕ Neuer Tenant…");
    EXPECT_EQ(editor->findChild<QComboBox *>(u"todoEditType"_s)->currentText(), u"custom");

    // The stored deadline lies before the range: the picker starts at its
    // first day; a dismissed time gives 12:00.
    f.picker->dates = {QDate(QDate::currentDate().year(), 12, 24)};
    runTask(editor->pickDeadline());
    ASSERT_EQ(f.picker->dateRequests.size(), 1);
    const int year = QDate::currentDate().year();
    // In 2030, for example, the range would be 1 January 2029 to 1 January 2035. The stored
    // deadline of 2000 lies before it and is moved up to 1 January 2029 as the starting day.
    EXPECT_EQ(f.picker->dateRequests[0].first, QDate(year - 1, 1, 1));
    EXPECT_EQ(f.picker->dateRequests[0].last, QDate(year + 5, 1, 1));
    EXPECT_EQ(f.picker->dateRequests[0].initial, QDate(year - 1, 1, 1));
    EXPECT_EQ(editor->edit().deadline, halvo_base::localDateTime(QDate(year, 12, 24), QTime(12, 0)));

    // A new tenant: the normalised name, last in the answer, is chosen.
    auto adding = editor->promptNewTenant();
    QDialog *dialog = waitForDialog(u"textDialog"_s);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit *>(u"dialogField"_s)->setText(u"  Acme Holding AG "_s);
    clickChild(dialog, u"dialogConfirm"_s);
    // "  Acme Holding AG " is sent without its outer spaces, and the project becomes the
    // "acme-holding-ag" of the answer, not the name as typed.
    ASSERT_TRUE(waitUntil([&] { return editor->edit().project == u"acme-holding-ag"_s; }));
    const auto tenantPost = f.coordinator.http().requestsTo(u"POST"_s, u"/api/talvik/users/tarvek-olund/tenants"_s);
    ASSERT_EQ(tenantPost.size(), 1);
    EXPECT_EQ(bodyOf(tenantPost[0].body).dump(), R"({"name":"Acme Holding AG"})");

    editor->findChild<QComboBox *>(u"todoEditState"_s)->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it itself. Index 1 is sent as "in-progress".
    emit editor->findChild<QComboBox *>(u"todoEditState"_s)->activated(1);
    // The reset clears the stored urgency of 4, which has to arrive as null, not as a missing key
    // or a zero.
    editor->findChild<TodoSliderRow *>(u"todoUrgency"_s)->findChild<QPushButton *>(u"sliderReset"_s)->click();
    editor->findChild<TodoSliderRow *>(u"todoImportance"_s)->slider()->setValue(5);
    // Empty parts between and after the commas are dropped, so this becomes the two tags deepwork
    // and torvan, and the stored "a" is replaced.
    editor->findChild<QLineEdit *>(u"todoEditTags"_s)->setText(u"deepwork, ,torvan,"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->grab().save(shotPath(u"todo-editor-1280.png"_s)));
    editor->resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(editor->grab().save(shotPath(u"todo-editor-420.png"_s)));

    // A failed save keeps every edit; the second press sends them again.
    f.coordinator.http().on(u"PATCH"_s, kTodosPath + u"/e1"_s, testing::ScriptedReply::json("{}", 500));
    auto saving = editor->save();
    QDialog *failed = waitForDialog(u"messageDialog"_s);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->windowTitle(), u"Speichern fehlgeschlagen");
    // Its words are the dialog's failure display.
    const QList<QLabel *> lines = failed->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QLabel *line) {
        return halvo_pluggable_ui::isFailureDisplay(line) && !line->text().isEmpty();
    })) << "the failure is not marked as said";
    clickChild(failed, u"dialogOk"_s);
    // Waits for the flag and the closed dialog together, so the second save starts from an idle
    // editor.
    ASSERT_TRUE(waitUntil([&] { return !editor->saving() && !openDialog(u"messageDialog"_s); }));
    EXPECT_EQ(f.logEvents(u"patch_failed"_s).size(), 1);
    f.coordinator.http().clearRoutes();
    const qsizetype loads = f.coordinator.http().requestsTo(u"GET"_s, kTodosPath).size();
    runTask(editor->save());
    const auto patches = f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/e1"_s);
    ASSERT_EQ(patches.size(), 2);
    // Equal bodies show that the failure lost none of the edits and added nothing.
    EXPECT_EQ(patches[0].body, patches[1].body);
    // Worked out from local noon in the same way as the editor does it, so the expected text fits
    // the time zone of the machine.
    const QString deadline = halvo_base::formatUtcIso(halvo_base::localDateTime(QDate(year, 12, 24), QTime(12, 0)));
    // All nine keys are sent, including those the user left alone. Fields without a value go as
    // null, which is what tells the service to clear them.
    EXPECT_EQ(bodyOf(patches[1].body).dump(),
              R"({"title":"Plan","type":"custom","state":"in-progress","priority":null,"urgency":null,"importance":5,)"
              R"("deadline":")" + deadline.toStdString() + R"(","project":"acme-holding-ag","tags":["deepwork","torvan"]})");
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    ASSERT_TRUE(testing::waitForRequests(f.coordinator.http(), u"GET"_s, kTodosPath, loads + 1));
}

// The user's tenants that could not be loaded are said with their retry:
// never offered as a user without tenants.
TEST(TodoEditor, TenantsThatFailedToLoadAreSaidAndRetried)
{
    TodoFixture f;
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", "e1"}, {"title", "Plan"}, {"project", "archiv"}});
    f.coordinator.todos().setTenants(u"tarvek-olund"_s, {u"drovani"_s, u"quenlo"_s});
    const QString tenants = u"/api/talvik/users/tarvek-olund/tenants"_s;
    // Only the tenants fail; the list of to-dos loads as usual, so the editor can be opened.
    f.coordinator.http().on(u"GET"_s, tenants, testing::ScriptedReply::json(R"({"error":"boom"})", 500));
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());
    TodoEditScreen *editor = shown.screen->openEdit(shown.screen->todos().at(0));
    ASSERT_TRUE(editor);
    editor->resize(1280, 800);
    editor->show();
    ASSERT_TRUE(waitUntil([&] { return editor->tenantsFailure().has_value(); }));
    // The row's ring went with its load, not only once deleted.
    EXPECT_FALSE(testing::showsLoading(editor)) << "a ring spins beside the failure";
    auto *failed = editor->findChild<QWidget *>(u"todoEditTenantsFailed"_s);
    ASSERT_TRUE(failed && failed->isVisible()) << "the failure is not said";
    const QList<QLabel *> lines = failed->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QLabel *line) {
        return halvo_pluggable_ui::isFailureDisplay(line)
               && line->text().startsWith(u"Die Tenants konnten nicht geladen werden."_s);
    }));
    // A box without the tenants would look like a user who has none, so it is left out until they
    // are loaded.
    EXPECT_EQ(editor->findChild<QComboBox *>(u"todoEditProject"_s), nullptr) << "a picker without the tenants";

    f.coordinator.http().clearRoutes();
    clickChild(editor, u"todoEditTenantsRetry"_s);
    ASSERT_TRUE(waitUntil([&] { return editor->tenants().has_value(); }));
    // The failure must be cleared by the load that worked, or the message would stand beside the
    // box.
    EXPECT_FALSE(editor->tenantsFailure());
    auto *project = editor->findChild<QComboBox *>(u"todoEditProject"_s);
    ASSERT_TRUE(project);
    // The stored project is not one of the two tenants and must still be selected after the retry,
    // or the next save would change it.
    EXPECT_EQ(project->currentData().toString(), u"archiv"_s);
}

// Three editors are opened in turn on the same to-do: one is saved, one cancelled, one used to
// delete it.
TEST(TodoEditor, UntouchedDeadlineGoesBackAndDeleteAndCancel)
{
    TodoFixture f;
    // The id is a number here and has to turn up as "7" in the request paths. The to-do has no
    // tags, which the save below sends as an empty list.
    f.coordinator.todos().addTodo(u"tarvek-olund"_s, Json{{"id", 7}, {"title", "Plan"},
                                                          {"deadline", "2026-03-07T08:00:00Z"}});
    ShownScreen shown(f);
    ASSERT_TRUE(shown.waitLoaded());
    {
        TodoEditScreen *editor = shown.screen->openEdit(shown.screen->todos().at(0));
        // A title of spaces counts as empty. The save is refused before anything is sent, and the
        // editor stays open for the correction that follows.
        editor->findChild<QPlainTextEdit *>(u"todoEditTitle"_s)->setPlainText(u"   "_s);
        runTask(editor->save());
        EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(editor)->text(), u"Titel ist Pflicht.");
        EXPECT_TRUE(f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/7"_s).isEmpty());
        editor->findChild<QPlainTextEdit *>(u"todoEditTitle"_s)->setPlainText(u"Plan"_s);
        runTask(editor->save());
        const auto patch = f.coordinator.http().requestsTo(u"PATCH"_s, kTodosPath + u"/7"_s);
        ASSERT_EQ(patch.size(), 1);
        // The deadline was not touched, so it must name the same instant. Only the way it is
        // written changes, with milliseconds added.
        EXPECT_EQ(bodyOf(patch[0].body)["deadline"], "2026-03-07T08:00:00.000Z");
        EXPECT_EQ(bodyOf(patch[0].body)["tags"], Json::array());
    }
    // Lets the closing of the saved editor run its course before the next one is opened.
    ASSERT_TRUE(testing::drainEvents());
    {
        QPointer<TodoEditScreen> editor = shown.screen->openEdit(shown.screen->todos().at(0));
        // Starts as true, so a false afterwards proves that the signal came and carried "nothing
        // changed".
        bool closedChanged = true;
        QObject::connect(editor, &TodoEditScreen::closedWith, [&](bool changed) { closedChanged = changed; });
        editor->findChild<QPushButton *>(u"todoEditCancel"_s)->click();
        EXPECT_FALSE(closedChanged);
    }
    ASSERT_TRUE(testing::drainEvents());
    TodoEditScreen *editor = shown.screen->openEdit(shown.screen->todos().at(0));
    QPointer<TodoEditScreen> guard(editor);
    // Nothing is deleted until the question is answered, so the removal runs on while the test
    // confirms it.
    auto removing = editor->remove();
    QDialog *confirm = waitForDialog(u"confirmDialog"_s);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), u"TODO löschen?");
    EXPECT_EQ(dialogText(confirm), u"Wird soft-deleted (state=cancelled). Audit-Eintrag bleibt erhalten.");
    clickChild(confirm, u"dialogConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(f.coordinator.http().requestsTo(u"DELETE"_s, kTodosPath + u"/7"_s).size(), 1);
    // The to-do is still stored at index 0 with a new state: deleting marks it as cancelled and
    // does not take it out of the list.
    EXPECT_EQ(f.coordinator.todos().todos(u"tarvek-olund"_s).at(0)["state"], "cancelled");
}
