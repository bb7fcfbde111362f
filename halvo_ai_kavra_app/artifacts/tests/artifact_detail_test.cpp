#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"
#include "halvo_ai_kavra_app/artifacts/views/artifacts_root_screen.h"

#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/page_state.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_artifacts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// The stand-in's artifacts on a loopback coordinator, with the thread
// pipeline the requirement edits go through.
struct TreeRig
{
    // The initializers run in the order the members are declared: the service needs the
    // coordinator's address, the history needs the service's preferences, and the thread notifier
    // needs all of these plus the notifications and the clock. Moving a member can hand an unbuilt
    // object to another.
    TreeRig()
        : service(coordinator.baseUrl())
        , history(std::make_shared<halvo_ai_kavra_app::TranscriptHistoryService>(service.preferences))
        , notifications(platformNotifications)
        , threads(std::make_shared<halvo_ai_kavra_app::ThreadNotifier>(service.service(), history, notifications,
                                                                        clock))
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
        testing::seedStandInArtifacts(coordinator);
        services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
        services.context = &context;
        services.threads = threads;
        // The load is run to its end here, so a test starts with a filled map. The result is
        // assigned into the existing map, not to the pointer, so every holder of that pointer sees
        // the same records.
        const ArtifactTree tree = assembleArtifactTree(runTask(loadAllArtifacts(services.client)));
        *bySlug = tree.bySlug;
    }

    // Shows the detail of a seeded slug in the window, which takes ownership of the screen, and
    // returns once its load has ended. A failed load ends too, so callers look at detail() to tell
    // the outcomes apart. An unknown slug would give the screen a null record.
    ArtifactDetailScreen *open(const QString &slug)
    {
        auto *screen = new ArtifactDetailScreen(services, bySlug->value(slug), bySlug);
        window.setCentralWidget(screen);
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); })) << "still loading " << slug.toStdString();
        QCoreApplication::processEvents();
        return screen;
    }

    // Declared first and so destroyed last: the services below talk to its address until they are
    // gone.
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig service;
    std::shared_ptr<halvo_ai_kavra_app::TranscriptHistoryService> history;
    std::shared_ptr<platform::FakeLocalNotifications> platformNotifications =
        std::make_shared<platform::FakeLocalNotifications>();
    halvo_ai_kavra_app::NotificationService notifications;
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 12, 1), QTime(10, 0))};
    std::shared_ptr<halvo_ai_kavra_app::ThreadNotifier> threads;
    halvo_pluggable_ui::CurrentContextNotifier context;
    ArtifactScreenServices services;
    std::shared_ptr<ArtifactSlugMap> bySlug = std::make_shared<ArtifactSlugMap>();
    // Declared last so that it is destroyed first, together with the screen inside it. That screen
    // holds a plain pointer to the context above, which therefore has to live longer.
    QMainWindow window;
};

// Collects accessible names in the order of the object tree, which is what lets the tests compare
// whole lists. isVisibleTo asks whether a widget would show if the screen did, so the answer does
// not depend on the window itself being on display.
QStringList visibleNames(QWidget *screen, const QString &objectName)
{
    QStringList names;
    for (QWidget *widget : screen->findChildren<QWidget *>(objectName)) {
        if (widget->isVisibleTo(screen))
            names << widget->accessibleName();
    }
    return names;
}

// Doesn't filter by visibility, unlike visibleNames: an empty result means that the labels do not
// exist at all, not that they are hidden.
QStringList iterationLines(QWidget *screen)
{
    QStringList lines;
    for (QLabel *label : screen->findChildren<QLabel *>(u"iterationLine"_s))
        lines << label->text();
    return lines;
}

// The top-level page of this type that is shown, or null.
template<typename Page>
Page *shownPage()
{
    // Forms open as windows of their own, so they are searched among the application's top-level
    // widgets. The visibility check passes over a page that is closed but not yet deleted. Qt
    // gives no order for this list, so a test should keep only one page of a type open.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *page = qobject_cast<Page *>(widget); page && page->isVisible())
            return page;
    }
    return nullptr;
}

} // namespace

TEST(ArtifactDetail, ShowsItsSectionsFlipsThemAndPublishesTheArtifactInTheContext)
{
    TreeRig rig;
    // Set before the screen opens, to tell two kinds of key apart at the end: "view" has to go
    // when the screen closes, "tmux_target" has to survive both opening and closing.
    rig.context.patch(QMap<QString, QString>{{u"tmux_target"_s, u"coordination:main"_s}, {u"view"_s, u"root"_s}});
    {
        ArtifactDetailScreen *screen = rig.open(u"kavra-client"_s);
        ASSERT_TRUE(screen->detail());
        EXPECT_EQ(visibleNames(screen, u"artifactSectionHeader"_s),
                  (QStringList{u"Requirements (3)"_s, u"Iterations (2)"_s, u"Sub-Artifacts (8)"_s}));
        // The expected order is not that of the ids, neither by number nor by text, so sorting the
        // tiles by id would break this.
        EXPECT_EQ(visibleNames(screen, u"requirementTile"_s), (QStringList{u"R2"_s, u"R1"_s, u"R10"_s}));
        EXPECT_EQ(visibleNames(screen, u"subArtifactTile"_s).first(), u"Planungs-Screens");
        EXPECT_EQ(screen->findChildren<QLabel *>(u"subArtifactChildCount"_s).first()->text(), u"3");
        // The iterations start collapsed; a tap flips that section alone.
        EXPECT_TRUE(iterationLines(screen).isEmpty());
        screen->toggle(ArtifactDetailScreen::Section::iterations);
        QCoreApplication::processEvents();
        EXPECT_EQ(iterationLines(screen),
                  (QStringList{u"· it-2026-11 [done] Planung und Stand-in"_s,
                               u"· 2026-12 [running] Goals und Artifacts"_s}));
        EXPECT_TRUE(screen->expanded(ArtifactDetailScreen::Section::requirements));
        EXPECT_TRUE(screen->expanded(ArtifactDetailScreen::Section::subArtifacts));

        // A copy of the context while the screen is open, holding the artifact's keys next to the
        // terminal key that was there before.
        const auto extra = rig.context.state().extra;
        EXPECT_EQ(extra.value(u"kind"_s), u"artifact_node");
        EXPECT_EQ(extra.value(u"artifact_tenant"_s), u"halvo");
        EXPECT_EQ(extra.value(u"artifact_slug"_s), u"kavra-client");
        EXPECT_EQ(extra.value(u"artifact_title"_s), u"AI Kavra Desktop-Client");
        EXPECT_EQ(extra.value(u"artifact_parent_of"_s), u"");
        EXPECT_EQ(extra.value(u"implementation_status"_s), u"partial");
        EXPECT_EQ(extra.value(u"tmux_target"_s), u"coordination:main");

        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(rig.window.grab().save(shotPath(u"artifact-detail-1280.png"_s)));
        // The second picture shows the same screen in a narrow window; events are drained again
        // first so that the new layout is in place.
        rig.window.resize(420, 800);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(rig.window.grab().save(shotPath(u"artifact-detail-420.png"_s)));
        // Deleted directly and not left to the event loop, because the check after this block
        // expects the keys to be gone at once: the clean-up has to happen while the screen is
        // being destroyed.
        delete screen;
    }
    // Closing removes the node keys and "view"; the terminal keys stay.
    EXPECT_EQ(rig.context.state().extra, (QMap<QString, QString>{{u"tmux_target"_s, u"coordination:main"_s}}));
}

TEST(ArtifactDetail, AnArtifactWithoutRequirementsIterationsOrChildrenShowsItsCardAlone)
{
    TreeRig rig;
    ArtifactDetailScreen *screen = rig.open(u"billing"_s);
    // The detail is set although its lists are empty, so the missing headers below mean that there
    // is nothing to list, not that the load failed.
    ASSERT_TRUE(screen->detail());
    EXPECT_TRUE(visibleNames(screen, u"artifactSectionHeader"_s).isEmpty());
    EXPECT_TRUE(screen->findChild<QWidget *>(u"artifactHeaderCard"_s));
}

// Requirements that could not be read are not requirements that are not
// there: the detail tells the failure in words with a retry, never shows the
// artifact as one without requirements.
TEST(ArtifactDetail, ARequirementsLoadThatFailsShowsItsWordsAndARetry)
{
    TreeRig rig;
    const QString listing = u"/api/talvik/files/halvo/artifacts/kavra-client/requirements"_s;
    // Scripted only now because the rig's constructor has already loaded the tree; the 503 meets
    // just the load that open starts for the detail.
    rig.coordinator.http().on(u"GET"_s, listing, ScriptedReply::json(R"({"detail":"down"})", 503));
    ArtifactDetailScreen *screen = rig.open(u"kavra-client"_s);
    EXPECT_FALSE(screen->detail());
    EXPECT_TRUE(visibleNames(screen, u"artifactSectionHeader"_s).isEmpty());
    auto *error = screen->findChild<QLabel *>(u"artifactDetailError"_s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisibleTo(screen));
    EXPECT_EQ(error->text(),
              u"Requirements und Iterations konnten nicht geladen werden.\nDer Dienst ist gerade nicht erreichbar."_s);
    EXPECT_TRUE(waitUntil([&] { return testing::laidOut(&rig.window); }));
    EXPECT_TRUE(rig.window.grab().save(shotPath(u"artifact-detail-failed-1280.png"_s)));

    // Takes the scripted 503 away, so the retry gets the seeded requirements and ends with the
    // usual three tiles.
    rig.coordinator.http().clearRoutes();
    clickChild(screen, u"artifactDetailRetry"_s);
    ASSERT_TRUE(waitUntil([&] { return screen->detail().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleNames(screen, u"requirementTile"_s), (QStringList{u"R2"_s, u"R1"_s, u"R10"_s}));
}

TEST(ArtifactDetail, OnlyTheLatestStartedLoadSetsTheDetail)
{
    TreeRig rig;
    const QString listing = u"/api/talvik/files/halvo/artifacts/kavra-client/requirements"_s;
    // The first load's listing comes late and empty; the second's at once.
    ScriptedReply late = ScriptedReply::json("[]");
    // Long enough for the second load to finish while the first still waits. If the late reply
    // counted, its empty list would replace the one requirement already shown.
    late.delayMs = 300;
    rig.coordinator.http().onSequence(u"GET"_s, listing,
                                      {late, ScriptedReply::json(R"([{"name":"R1.yaml","type":"file"}])")});
    // Built by hand, since the rig's open would wait until the first load is over, and this test
    // needs it still running.
    auto *screen = new ArtifactDetailScreen(rig.services, rig.bySlug->value(u"kavra-client"_s), rig.bySlug);
    rig.window.setCentralWidget(screen);
    rig.window.show();
    // The first request must have arrived before the second load starts; otherwise the second load
    // could be given the late, empty reply and the roles would be swapped.
    ASSERT_TRUE(testing::waitForRequests(rig.coordinator.http(), u"GET"_s, listing, 1));
    runTask(screen->load());
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->requirements.size(), 1);
    // The first load ends after its iterations listing.
    const QString iterations = u"/api/talvik/files/halvo/artifacts/kavra-client/iterations"_s;
    // A load asks for the iterations after its requirements, so the second such request shows that
    // the delayed listing has reached the first load. The wait below then lets that load end
    // before the detail is checked again.
    ASSERT_TRUE(testing::waitForRequests(rig.coordinator.http(), u"GET"_s, iterations, 2));
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_TRUE(screen->detail());
    EXPECT_EQ(screen->detail()->requirements.size(), 1);
    EXPECT_EQ(visibleNames(screen, u"requirementTile"_s), QStringList{u"R1"_s});
}

TEST(ArtifactDetail, ARequirementEditIsSentToTheCoordinatorAgentAsText)
{
    struct Case
    {
        const char *name;
        const char *statement; // typed into the field; null keeps it
        const char *priority;
        const char *status;
        QString expectedText;
        QString expectedStatement;
    };
    // Has to match the seeded statement of R2 word for word, as the unchanged case expects it back
    // from the untouched field.
    const QString r2 = u"Jede Ansicht ist mit der Tastatur bedienbar."_s;
    // The first case shows that saving without a change still sends the edit, with equal new and
    // old values. In the second, the spaces around "  Alles per Tastatur.  " are dropped from both
    // the text and the context. Both expect "was: P1" and "was: open", because each round edits
    // the same record.
    const QList<Case> cases{
        {"unchanged", nullptr, "P1", "open",
         u"[requirement-edit kavra-client/R2] Operator updated requirement. New values:\n"
         u"  priority: P1 (was: P1)\n  status: open (was: open)\n  statement: "_s + r2,
         r2},
        {"changed and trimmed", "  Alles per Tastatur.  ", "P3", "met",
         u"[requirement-edit kavra-client/R2] Operator updated requirement. New values:\n"
         u"  priority: P3 (was: P1)\n  status: met (was: open)\n  statement: Alles per Tastatur."_s,
         u"Alles per Tastatur."_s},
    };
    TreeRig rig;
    ArtifactDetailScreen *screen = rig.open(u"kavra-client"_s);
    // A copy, so each round starts from the values first loaded, whatever the screen does with its
    // detail in between.
    const Requirement r2Record = screen->detail()->requirements.first();
    ASSERT_EQ(r2Record.id, u"R2");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The coordinator's list grows over the rounds, so each one waits for exactly one more
        // entry than it found.
        const qsizetype before = rig.coordinator.submissions().size();
        screen->editRequirement(r2Record);
        QWidget *sheet = nullptr;
        // A sheet from an earlier round may still be waiting for its deletion. The loop has no
        // break and so keeps the last match, which is the one added most recently.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *w : rig.window.findChildren<QWidget *>(u"requirementEditSheet"_s))
                sheet = w;
            return sheet != nullptr;
        }));
        // The sheet speaks the page's German.
        QStringList labels;
        for (const QLabel *label : sheet->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(u"R2 bearbeiten"_s) && labels.contains(u"Aussage"_s)
                    && labels.contains(u"Priorität"_s))
            << labels.join(u" | "_s).toStdString();
        // Without a new statement the field is left alone, which tests that the sheet was filled
        // with the record's own text.
        if (c.statement)
            sheet->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(QString::fromUtf8(c.statement));
        sheet->findChild<QComboBox *>(u"requirementPriority"_s)->setCurrentText(QString::fromUtf8(c.priority));
        sheet->findChild<QComboBox *>(u"requirementStatus"_s)->setCurrentText(QString::fromUtf8(c.status));
        std::optional<bool> submitted;
        QObject listening; // ends with this round, like `submitted`
        QObject::connect(screen, &ArtifactDetailScreen::editFinished, &listening, [&](bool ok) { submitted = ok; });
        clickChild(sheet, u"requirementEditSave"_s);
        ASSERT_TRUE(waitUntil([&] { return rig.coordinator.submissions().size() == before + 1; }));
        const Json body = rig.coordinator.submissions().last();
        EXPECT_EQ(QString::fromStdString(body["content"].get<std::string>()), c.expectedText);
        EXPECT_EQ(body["target"], "coordination:main");
        EXPECT_EQ(body["source"], "text");
        const Json expectedContext{{"kind", "requirement_edit"},
                                   {"artifact_slug", "kavra-client"},
                                   {"requirement_id", "R2"},
                                   {"new_priority", c.priority},
                                   {"new_status", c.status},
                                   {"new_statement", c.expectedStatement.toStdString()}};
        EXPECT_EQ(body["context"].dump(), expectedContext.dump());
        // The bar may still show the round before; the signal is this round's.
        ASSERT_TRUE(waitUntil([&] { return submitted.has_value(); }));
        EXPECT_TRUE(*submitted);
        auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text(), u"Änderung gesendet — der Worker übernimmt sie.");
        // Closed; its deletion waits for the outer event loop.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *sheet : rig.window.findChildren<QWidget *>(u"requirementEditSheet"_s))
                if (sheet->isVisible())
                    return false;
            return true;
        }));
    }

    // Cancelling sends nothing.
    const qsizetype before = rig.coordinator.submissions().size();
    screen->editRequirement(r2Record);
    QWidget *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = rig.window.findChild<QWidget *>(u"requirementEditSheet"_s)); }));
    clickChild(sheet, u"requirementEditCancel"_s);

    // A refused submission stays in the sheet, which says why, with what was
    // typed; the next one sends it and closes the sheet.
    rig.coordinator.refuseSubmissions(1);
    screen->editRequirement(r2Record);
    // Turns null by itself when the sheet is deleted, so the waits below can tell a sheet that is
    // gone from one that is still open, without touching freed memory.
    QPointer<QWidget> open;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : rig.window.findChildren<QWidget *>(u"requirementEditSheet"_s))
            open = w->isVisible() ? w : open.data();
        return !open.isNull();
    }));
    open->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(u"Alles per Maus."_s);
    // A refused submission is counted by refusedSubmissions() and not added to submissions(), so
    // this count is still the right one to compare with after the second save.
    const qsizetype refusedAt = rig.coordinator.submissions().size();
    clickChild(open, u"requirementEditSave"_s);
    auto *failure = open->findChild<QLabel *>(u"requirementEditFailure"_s);
    // Also stops when the sheet has disappeared: its label would be gone with it, and the
    // assertion below then names the real problem.
    ASSERT_TRUE(waitUntil([&] { return !open || failure->isVisible(); }));
    ASSERT_TRUE(open && open->isVisible()) << "the sheet went with what was typed";
    EXPECT_EQ(failure->text(), u"Requirement-Edit konnte nicht gesendet werden.\nDer Dienst ist gerade nicht erreichbar."_s);
    EXPECT_EQ(open->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->toPlainText(), u"Alles per Maus."_s);
    // That submission, answered, is the only one since: the cancelled sheet sent none.
    EXPECT_EQ(rig.coordinator.submissions().size(), before) << "the cancelled sheet was sent";
    EXPECT_EQ(rig.coordinator.refusedSubmissions(), 1);
    // Only one refusal was ordered, so the same sheet, with its text untouched, gets through this
    // time.
    clickChild(open, u"requirementEditSave"_s);
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator.submissions().size() > refusedAt; }));
    EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
}

// Pins the limits of the guard that runs before a sub-artifact form opens. Up to 6 children there
// is no question, from 7 to 9 a warning, and from 10 a stronger one. Even the stronger one can be
// confirmed: with 10 children and a yes the form opens, with 12 and a no it doesn't.
TEST(ArtifactDetail, TheHierarchyGuardCountsTheSharedSlugMap)
{
    struct Case
    {
        int children;
        QString dialogTitle; // empty: no dialog
        bool confirm;
        bool formOpens;
    };
    const QList<Case> cases{
        {6, QString(), false, true},
        {7, u"Knapp am 7-9-Limit"_s, false, false},
        {9, u"Knapp am 7-9-Limit"_s, true, true},
        {10, u"10+ — Tree-Übersicht weg"_s, true, true},
        {12, u"10+ — Tree-Übersicht weg"_s, false, false},
    };
    TreeRig rig;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.children);
        auto bySlug = std::make_shared<ArtifactSlugMap>();
        auto node = std::make_shared<Artifact>();
        node->tenant = u"halvo"_s;
        node->slug = u"node"_s;
        node->title = u"Node"_s;
        bySlug->insert(node->slug, node);
        // The children are put only into the map and name the node as their parent; the node's own
        // list of children stays empty. The count in the dialog can therefore come only from the
        // map.
        for (int i = 0; i < c.children; ++i) {
            auto child = std::make_shared<Artifact>();
            child->slug = u"child-%1"_s.arg(i);
            child->parent = u"node"_s;
            bySlug->insert(child->slug, child);
        }
        auto *screen = new ArtifactDetailScreen(rig.services, node, bySlug);
        rig.window.setCentralWidget(screen);
        rig.window.show();
        QWidget *form = nullptr;
        // Connected before the call, because with 6 children no dialog holds the form back.
        QObject::connect(screen, &ArtifactDetailScreen::pageOpened, screen, [&](QWidget *page) { form = page; });
        // Started without waiting for it: the task pauses until the dialog is answered, and the
        // click that answers it comes from this same function further down.
        halvo_log::runDetached(screen->addSubArtifact());
        if (!c.dialogTitle.isEmpty()) {
            QDialog *dialog = waitForDialog(u"confirmDialog"_s);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), c.dialogTitle);
            EXPECT_TRUE(dialogText(dialog).startsWith(u"Dieser Knoten hat schon %1 sub-artifacts."_s.arg(c.children)));
            if (c.children == 10) {
                QCoreApplication::processEvents();
                EXPECT_TRUE(dialog->grab().save(shotPath(u"artifact-grouping-block.png"_s)));
            }
            clickChild(dialog, c.confirm ? u"dialogConfirm"_s : u"dialogCancel"_s);
        }
        // Gives the answered task time to go on. In the cancelled rounds this is what makes a form
        // that stays null mean something.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(form != nullptr, c.formOpens);
        EXPECT_EQ(qobject_cast<SubArtifactAddScreen *>(form) != nullptr, c.formOpens);
        // The form is a separate page and would otherwise stay open into the next round; deleting
        // null where none opened does nothing.
        delete form;
    }
}

TEST(ArtifactDetail, ASubArtifactAddedHereAppearsInItsSectionWithoutReloadingTheRoot)
{
    TreeRig rig;
    // The same record that the screen is given through the map, so the child added later can be
    // observed on it.
    const ArtifactRef dataPlatform = rig.bySlug->value(u"data-platform"_s);
    ArtifactDetailScreen *screen = rig.open(u"data-platform"_s);
    EXPECT_EQ(visibleNames(screen, u"subArtifactTile"_s), QStringList{u"Ingest-Pipeline"_s});
    // Can be waited for here, since one existing child is far below the limit and no dialog will
    // ask for an answer.
    runTask(screen->addSubArtifact());
    auto *form = shownPage<SubArtifactAddScreen>();
    ASSERT_TRUE(form);
    form->findChild<QLineEdit *>(u"subArtifactTitle"_s)->setText(u"Online Academy"_s);
    // The slug is filled in from the title without being typed: "Online Academy" becomes
    // "online-academy".
    EXPECT_EQ(form->findChild<QLineEdit *>(u"subArtifactSlug"_s)->text(), u"online-academy");
    clickChild(form, u"subArtifactSubmit"_s);
    // Waits for both, the child on the record and the end of the screen's load, since the tiles
    // are read right afterwards.
    ASSERT_TRUE(waitUntil([&] { return dataPlatform->children.size() == 2 && !screen->loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleNames(screen, u"subArtifactTile"_s),
              (QStringList{u"Ingest-Pipeline"_s, u"Online Academy"_s}));
    const Json expected{{"tenant", "drovani"}, {"parent", "data-platform"}, {"slug", "online-academy"},
                        {"title", "Online Academy"}};
    ASSERT_FALSE(rig.coordinator.artifacts().created().isEmpty());
    EXPECT_EQ(rig.coordinator.artifacts().created().last().dump(), expected.dump());
    // The shared map is the root's last load: the guard does not count it.
    int counted = 0;
    // The const view keeps the loop from detaching the map, which would copy it. Only
    // "Ingest-Pipeline" names this parent there, so the count stays 1 although the record now has
    // two children.
    for (const ArtifactRef &record : std::as_const(*rig.bySlug))
        counted += record->parent == u"data-platform" ? 1 : 0;
    EXPECT_EQ(counted, 1);
}

TEST(ArtifactDetail, TheRootOpensTheDetailOfATappedCard)
{
    TreeRig rig;
    auto *root = new ArtifactsRootScreen(rig.services);
    rig.window.setCentralWidget(root);
    rig.window.show();
    ASSERT_TRUE(waitUntil([&] { return root->roots().has_value(); }));
    QCoreApplication::processEvents();
    ArtifactDetailScreen *opened = nullptr;
    QObject::connect(root, &ArtifactsRootScreen::artifactOpened, root, [&](ArtifactDetailScreen *d) { opened = d; });
    // The second card; value() gives null when there are fewer, which the next assertion reports
    // instead of a crash.
    auto *card = root->findChildren<PlanningRow *>(u"rootArtifactCard"_s).value(1);
    ASSERT_TRUE(card);
    // The signal is sent before this call returns, so the opened detail can be checked without a
    // wait.
    card->onOpen();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->artifact()->slug, u"data-platform");
    // Compares addresses: the detail works on the very record in the root's map and not on a copy,
    // so a change to it is seen by both.
    EXPECT_EQ(opened->artifact().get(), root->slugMap()->value(u"data-platform"_s).get());
    delete opened;
}

TEST(ArtifactDetail, ARequirementAddedHereIsListedAfterTheFormCloses)
{
    TreeRig rig;
    ArtifactDetailScreen *screen = rig.open(u"kavra-client"_s);
    ASSERT_EQ(screen->detail()->requirements.size(), 3);
    screen->addRequirement();
    // The form is already up when addRequirement returns, so no wait is needed.
    auto *form = shownPage<RequirementAddScreen>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(hasLabel(*form, u"zu AI Kavra Desktop-Client"_s));
    form->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(u"Tastenkürzel für alles"_s);
    form->findChild<QComboBox *>(u"requirementPriority"_s)->setCurrentIndex(0);
    clickChild(form, u"requirementSubmit"_s);
    // The detail is tested before its size because it is an optional, which has no list to read
    // while it is empty.
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->requirements.size() == 4; }));
    // The new id follows the highest number and not the count: after R2, R1 and R10 comes R11,
    // where counting the three would give R4. The first entry of the priority box is P1, and the
    // new requirement is listed ahead of the others.
    EXPECT_EQ(screen->detail()->requirements.first().id, u"R11");
    EXPECT_EQ(screen->detail()->requirements.first().priority, u"P1");
}
