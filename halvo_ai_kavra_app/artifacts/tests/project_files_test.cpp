/*
 * Drives the project file browser through a real Qt window while a fake coordinator service
 * answers its HTTP requests. Each browser test builds a FilesFixture, adds files or scripted
 * replies to the fake, calls browse() to show one project folder, and then reads back rows, paths,
 * errors, the shared context or recorded shares. Listing, opening and sharing are asynchronous, so
 * checks come after runTask, waitUntil or listedAgain. The last test needs no window and checks
 * the order, routes and names of the planning plugins.
 */
#include "halvo_ai_kavra_app/artifacts/plugins/planning_plugins.h"
#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/project_file_browser.h"

#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "platform/private_temp_dir.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_artifacts.h"

#include <QBuffer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <quazip.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using halvo_pluggable_ui::ChatPanelMode;
using testing::runTask;
using testing::waitUntil;

namespace {

// Ends in a slash, so the tests append a folder or file path directly; the same string prefixes
// both seeded files and expected request paths.
const QString kRepo = u"tarvek-r-olund/repos/solo-bench/branches/main/"_s;

// Member order matters here. The client is built from the coordinator's base URL, the reporter
// from logSink and chat from uiContext, so each of these must be declared after what it uses.
// Members are destroyed in reverse, so window, which owns the browser, goes first, while the
// services and notifiers the browser works with still exist.
struct FilesFixture
{
    // Stores the addresses of context and chat in services, so a copied or moved fixture would
    // still point at the members of the old one. The theme goes onto qApp, which means a
    // QApplication must exist before a fixture is made.
    FilesFixture()
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
        testing::seedStandInProjectFiles(coordinator);
        services.client = client;
        services.currentContext = &context;
        services.chat = &chat;
        services.share = share;
        services.clipboard = std::make_shared<platform::FakeClipboard>();
    }

    // Shows a new browser in the shared window and returns once its first listing has succeeded or
    // failed. The window takes ownership and disposes of its previous central widget, so a pointer
    // from an earlier call must not be used after the next one.
    ProjectFileBrowser *browse(ProjectFolder folder, int width = 1280)
    {
        window.resize(width, 800);
        auto *browser = new ProjectFileBrowser(folder, services, u"talvik"_s);
        window.setCentralWidget(browser);
        window.show();
        // EXPECT is needed because ASSERT returns void and this method returns a pointer. After a
        // timeout the test therefore goes on with an unlisted browser.
        EXPECT_TRUE(waitUntil([browser] { return browser->entries() || browser->error(); }))
            << "the folder neither listed nor failed";
        return browser;
    }

    testing::FakeCoordinatorService coordinator;
    testing::FakeHttpService logSink;
    halvo_log::ScopedErrorReporter reporter{logSink};
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"fleet-key"_s);
    halvo_pluggable_ui::CurrentContextNotifier context;
    halvo_pluggable_ui::UIContextNotifier uiContext;
    halvo_pluggable_ui::ChatNotifier chat{&uiContext};
    std::shared_ptr<platform::FakeShare> share = std::make_shared<platform::FakeShare>();
    ProjectFileServices services;
    QMainWindow window;
};

// Gives the accessible names of folder and file rows in the order findChildren visits them, not by
// position on screen. isVisibleTo asks whether a row would show along with the browser, so rows
// hidden inside it are left out.
QStringList shownRows(ProjectFileBrowser *browser)
{
    QStringList names;
    for (QWidget *row : browser->findChildren<QWidget *>()) {
        if ((row->objectName() == u"projectFolderRow" || row->objectName() == u"projectFileRow")
            && row->isVisibleTo(browser))
            names << row->accessibleName();
    }
    return names;
}

bool listedAgain(ProjectFileBrowser *browser)
{
    // An entry list or an error may already be there from before, so the loading flag must have
    // dropped as well.
    return waitUntil([browser] { return !browser->loading() && (browser->entries() || browser->error()); });
}

} // namespace

// Folders are sorted ascending in both kinds, while files run descending in KNOW-HOW and ascending
// in concepts.
TEST(ProjectFiles, WalksFoldersSortedPerFolderKind)
{
    FilesFixture f;
    // Added before browse(), so the first listing already contains them; deploy and tmux.md come
    // from the seeded files.
    f.coordinator.projectFiles().addFile(kRepo + u"KNOW-HOW/b.md"_s, "b");
    f.coordinator.projectFiles().addFile(kRepo + u"KNOW-HOW/A.md"_s, "A");
    f.coordinator.projectFiles().addFile(kRepo + u"KNOW-HOW/a.md"_s, "a");
    f.coordinator.projectFiles().addFolder(kRepo + u"KNOW-HOW/Zeta"_s);
    ProjectFileBrowser *knowhow = f.browse(ProjectFolder::knowhow);
    // browse() waits for the data, not for the widgets, so pending events run before the rows are
    // read.
    QCoreApplication::processEvents();
    // The comparison is by code unit: Z (0x5A) sorts before d (0x64) among the folders, and in the
    // descending files a (0x61) comes before A (0x41).
    EXPECT_EQ(shownRows(knowhow), (QStringList{u"Zeta"_s, u"deploy"_s, u"tmux.md"_s, u"b.md"_s, u"a.md"_s, u"A.md"_s}));
    EXPECT_EQ(knowhow->findChild<QLabel *>(u"projectFilesPath"_s)->text(), u"KNOW-HOW/");
    EXPECT_FALSE(knowhow->findChild<QToolButton *>(u"projectFilesBack"_s)->isVisibleTo(knowhow));

    ProjectFileBrowser *concepts = f.browse(ProjectFolder::concepts);
    QCoreApplication::processEvents();
    // Ascending by code unit puts the capital R (0x52) ahead of the small a (0x61), where an
    // alphabetical order would give the opposite.
    EXPECT_EQ(shownRows(concepts), (QStringList{u"archive"_s, u"drafts"_s, u"Roadmap 2026.md"_s, u"agent-handoff.md"_s}));
    EXPECT_TRUE(f.window.grab().save(shotPath(u"concepts-browser-1280.png"_s)));
    f.window.resize(420, 800);
    // The resize only takes effect in the layout once events have run; a grab before that could
    // show the wide arrangement.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(f.window.grab().save(shotPath(u"concepts-browser-420.png"_s)));

    // Two steps down build the sub path "drafts/old". The label puts the folder name in front and
    // a slash behind, while the request path carries no trailing slash.
    concepts->enter(u"drafts"_s);
    ASSERT_TRUE(listedAgain(concepts));
    concepts->enter(u"old"_s);
    ASSERT_TRUE(listedAgain(concepts));
    EXPECT_EQ(concepts->findChild<QLabel *>(u"projectFilesPath"_s)->text(), u"concepts/drafts/old/");
    EXPECT_EQ(f.coordinator.http().lastRequest()->path, u"/api/talvik/files/"_s + kRepo + u"concepts/drafts/old"_s);
    // Each goUp() drops one segment, "drafts/old" to "drafts" to the empty string, and at the
    // empty path the back button is hidden again.
    concepts->goUp();
    ASSERT_TRUE(listedAgain(concepts));
    EXPECT_EQ(concepts->subPath(), u"drafts");
    concepts->goUp();
    ASSERT_TRUE(listedAgain(concepts));
    EXPECT_EQ(concepts->subPath(), u"");
    EXPECT_FALSE(concepts->findChild<QToolButton *>(u"projectFilesBack"_s)->isVisibleTo(concepts));

    concepts->enter(u"archive"_s);
    ASSERT_TRUE(listedAgain(concepts));
    // A folder without entries is a successful listing with its own label, distinct from the error
    // view tested next.
    EXPECT_TRUE(concepts->findChild<QLabel *>(u"projectFilesEmpty"_s));

    // A failing folder shows the error; "Retry" lists that same folder.
    concepts->goUp();
    ASSERT_TRUE(listedAgain(concepts));
    const QString drafts = u"/api/talvik/files/"_s + kRepo + u"concepts/drafts"_s;
    // The scripted reply takes the place of the seeded listing for this one path. The text shown
    // for the 502 is the browser's own message, not the "gone" from the body.
    f.coordinator.http().on(u"GET"_s, drafts, testing::ScriptedReply::json(R"({"detail":"gone"})", 502));
    concepts->enter(u"drafts"_s);
    ASSERT_TRUE(listedAgain(concepts));
    EXPECT_EQ(*concepts->error(), u"Der Dienst ist gerade nicht erreichbar.");
    EXPECT_TRUE(concepts->findChild<QWidget *>(u"projectFilesError"_s));
    // Its button speaks the page's German, as its words do.
    EXPECT_EQ(concepts->findChild<QPushButton *>(u"projectFilesRetry"_s)->text(), u"Erneut versuchen");
    // Removing the scripted route lets the seeded listing answer again, and clearing the request
    // log makes sure that lastRequest() below comes from the retry.
    f.coordinator.http().clearRoutes();
    f.coordinator.http().clearRequests();
    clickChild(concepts, u"projectFilesRetry"_s);
    ASSERT_TRUE(waitUntil([&] { return concepts->entries().has_value(); }));
    EXPECT_EQ(f.coordinator.http().lastRequest()->path, drafts);

    // A reload that fails while entries are shown keeps them, without error view.
    f.coordinator.http().on(u"GET"_s, drafts, testing::ScriptedReply::json("{}", 500));
    // runTask waits for the reload to finish, so both results can be checked straight away.
    runTask(concepts->loadDir());
    EXPECT_TRUE(concepts->entries().has_value());
    EXPECT_FALSE(concepts->findChild<QWidget *>(u"projectFilesError"_s));
}

TEST(ProjectFiles, AListingOfAFolderNoLongerShownIsDropped)
{
    FilesFixture f;
    ProjectFileBrowser *concepts = f.browse(ProjectFolder::concepts);
    // The first listing must be complete before the root route is scripted, otherwise it could
    // receive the stale reply itself.
    ASSERT_TRUE(concepts->entries());
    const QString root = u"/api/talvik/files/"_s + kRepo + u"concepts"_s;
    f.coordinator.http().on(u"GET"_s, root,
                            testing::ScriptedReply{200, {}, R"([{"name":"stale","type":"dir"}])", 300});
    // Started but not awaited, so the request for the root is still open when enter() moves on to
    // drafts.
    auto slow = concepts->loadDir();
    concepts->enter(u"drafts"_s);
    // This wait ends with the listing of drafts. The names are compared only after the second wait
    // below, because a late root answer that was wrongly accepted would replace them with "stale".
    ASSERT_TRUE(waitUntil([&] { return concepts->entries().has_value(); }));
    // The stale listing has answered too.
    ASSERT_TRUE(waitUntil([&] { return !concepts->loading(); }));
    QStringList names;
    for (const Json &entry : *concepts->entries())
        names << halvo_base::readString(entry, "name");
    EXPECT_EQ(names, (QStringList{u"old"_s, u"voice-first.md"_s}));
}

TEST(ProjectFiles, OpensDocumentsWithTheirContextAndTheChat)
{
    FilesFixture f;
    // A name with characters that mean something in an address.
    const QString odd = u"R&D #1 ?50%.md"_s;
    // The file is stored under its plain name. Left unescaped in a URL, # would start the fragment
    // and ? the query, so getting this exact text back shows that the name reached the service
    // whole.
    f.coordinator.projectFiles().addFile(kRepo + u"concepts/"_s + odd, "# Odd\n\nIt is the right one.\n");
    // Sets up what an earlier screen might have left. Opening the document replaces kind and adds
    // the window "main" and the target "coordination:main", which is the session and window
    // joined, while tmux_session stays as it is.
    f.context.patch(QMap<QString, QString>{{u"kind"_s, u"tmux_pane"_s}, {u"tmux_machine"_s, u"talvik"_s},
                                           {u"tmux_session"_s, u"coordination"_s}});
    ProjectFileBrowser *concepts = f.browse(ProjectFolder::concepts);
    ProjectFileDetailScreen *detail = nullptr;
    // The signal is how the test gets hold of the detail screen, so it has to be connected before
    // openFile() runs. The test deletes the screen itself.
    QObject::connect(concepts, &ProjectFileBrowser::detailOpened, [&](ProjectFileDetailScreen *d) { detail = d; });
    runTask(concepts->openFile(odd));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->content(), u"# Odd\n\nIt is the right one.\n");
    // The context is not necessarily filled when openFile() finishes, so its arrival is awaited.
    ASSERT_TRUE(waitUntil([&] { return f.context.state().extra.contains(u"concept_path"_s); }));
    const QMap<QString, QString> expected{{u"kind"_s, u"concept_feedback"_s},
                                          {u"concept_path"_s, kRepo + u"concepts/"_s + odd},
                                          {u"concept_title"_s, odd},
                                          {u"tmux_machine"_s, u"talvik"_s},
                                          {u"tmux_target"_s, u"coordination:main"_s},
                                          {u"tmux_window"_s, u"main"_s},
                                          {u"tmux_session"_s, u"coordination"_s}};
    EXPECT_EQ(f.context.state().extra, expected);
    detail->resize(1280, 800);
    detail->show();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(detail->grab().save(shotPath(u"concept-detail-1280.png"_s)));
    detail->resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(detail->grab().save(shotPath(u"concept-detail-420.png"_s)));
    // Destroying the screen is what clears its context keys, and the result is visible at once,
    // without another turn of the event loop.
    delete detail;
    // The six keys go, whoever set them; the others stay.
    EXPECT_EQ(f.context.state().extra, (QMap<QString, QString>{{u"tmux_session"_s, u"coordination"_s}}));

    // A to-do document names its full path and brings a closed chat into view.
    ASSERT_EQ(f.chat.state().panelMode, ChatPanelMode::closed);
    // This browser replaces the concepts one, so detailOpened must be connected again.
    ProjectFileBrowser *todos = f.browse(ProjectFolder::todos);
    QObject::connect(todos, &ProjectFileBrowser::detailOpened, [&](ProjectFileDetailScreen *d) { detail = d; });
    todos->enter(u"notes"_s);
    ASSERT_TRUE(listedAgain(todos));
    runTask(todos->openFile(u"plan.md"_s));
    ASSERT_TRUE(waitUntil([&] { return f.context.state().extra.contains(u"todo_path"_s); }));
    EXPECT_EQ(f.context.state().extra.value(u"todo_path"_s), kRepo + u"todos/notes/plan.md"_s);
    EXPECT_EQ(f.context.state().extra.value(u"kind"_s), u"todo_feedback");
    EXPECT_NE(f.chat.state().panelMode, ChatPanelMode::closed);
    delete detail;

    // A file that cannot be read is reported with its source; nothing opens.
    detail = nullptr;
    ProjectFileBrowser *knowhow = f.browse(ProjectFolder::knowhow);
    // Not run to its end with runTask, because the failure raises a dialog that the test itself
    // has to close further down.
    auto opening = knowhow->openFile(u"missing.md"_s);
    QDialog *error = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                error = d;
        return error != nullptr;
    }));
    error->reject();
    EXPECT_FALSE(detail);
    bool logged = false;
    // Reads what the scoped reporter passed on to logSink. The source combines the folder kind and
    // the action.
    for (const Json &entry : f.reporter.uploadedEntries())
        logged = logged || halvo_base::readString(entry, "source") == u"knowhow.open_file";
    EXPECT_TRUE(logged);
}

// Shares a folder twice and then a file, with the temporary directory redirected so that the
// written archive lands in a folder of the test's own.
TEST(ProjectFiles, SharesAFolderAsAZipFromThePrivateFolder)
{
    QTemporaryDir temp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    {
        // The inner block ends the fixture before TMPDIR is put back and before the temporary
        // directory is removed.
        FilesFixture f;
        ProjectFileBrowser *concepts = f.browse(ProjectFolder::concepts);
        bool done = false;
        QObject::connect(concepts, &ProjectFileBrowser::shareFinished, [&] { done = true; });
        // The second round shares the same folder again while the archive from the first may still
        // be on disk.
        for (int round = 0; round < 2; ++round) {
            // Reset before the click, so each round waits for its own shareFinished.
            done = false;
            // Folder rows are ascending, archive then drafts, so index 1 is the button of drafts.
            concepts->findChildren<QToolButton *>(u"projectFolderShare"_s).value(1)->click();
            ASSERT_TRUE(waitUntil([&] { return done; }));
        }
        ASSERT_EQ(f.share->requests.size(), 2);
        // A reference into the recorded requests, used only before the next share adds to that
        // list; the file check further down calls last() anew.
        const platform::ShareRequest &request = f.share->requests.last();
        EXPECT_EQ(request.subject, u"drafts");
        ASSERT_EQ(request.files.size(), 1);
        EXPECT_EQ(request.files[0].mimeType, u"application/zip");
        EXPECT_EQ(request.files[0].name, u"drafts.zip");
        // A real archive of the folder, also written into the private folder.
        QBuffer buffer(const_cast<QByteArray *>(&request.files[0].bytes));
        // QBuffer takes a non-const array, hence the cast above, but the archive is opened for
        // unzipping and the recorded bytes are only read.
        QuaZip archive(&buffer);
        ASSERT_TRUE(archive.open(QuaZip::mdUnzip));
        QStringList names = archive.getFileNameList();
        names.sort();
        // Entry names are relative to the shared folder: no "drafts/" in front, but the subfolder
        // "old/" is kept. Sorting first makes the check independent of the order inside the
        // archive.
        EXPECT_EQ(names, (QStringList{u"old/first-idea.md"_s, u"voice-first.md"_s}));
        QFile written(platform::privateTempDir() + u"/drafts.zip"_s);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), request.files[0].bytes);

        // A file's text, with its name as subject.
        done = false;
        // Files in concepts are ascending, so index 0 is the roadmap. A file is shared as text, a
        // folder as an attachment.
        concepts->findChildren<QToolButton *>(u"projectFileShare"_s).value(0)->click();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(f.share->requests.last().subject, u"Roadmap 2026.md");
        EXPECT_TRUE(f.share->requests.last().text.startsWith(u"# Roadmap 2026"_s));
    }
    qputenv("TMPDIR", savedTmp);
}

TEST(ProjectFiles, PluginsAreListedWithTheirRoutes)
{
    PlanningPluginServices services;
    QStringList routes;
    // first() needs at least one navigation item per plugin. The joined strings fix the order of
    // the plugins as well as their routes and names.
    for (const auto &plugin : planningPlugins(services))
        routes << plugin->navigationItems().first().route + u' ' + plugin->displayName();
    EXPECT_EQ(routes, (QStringList{u"/personal-todos Meine TODOs"_s, u"/todos Todos"_s, u"/knowhow Knowhow"_s,
                                   u"/concepts Konzepte"_s, u"/artifacts Artifacts"_s}));
}
