#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::DocumentViewState;

namespace {

const QString kPlan = u"/opt/projects/data/chat-sessions/s1/plan.md"_qs; // key s1_plan.md
const QString kNotes = u"/home/anna/work/docs/notes.md"_qs;              // key work_docs_notes.md
const QString kUserAnna = u"u-anna"_qs;

Json storedState(const char *path, const char *anchor, const char *commentId)
{
    Json comment = Json::object();
    comment["id"] = commentId;
    comment["text"] = "gespeichert";
    comment["created_at"] = "2025-01-01T00:00:00.000Z";
    comment["updated_at"] = "2025-01-01T00:00:00.000Z";
    Json state = Json::object();
    state["schema_version"] = 1;
    state["document_path"] = path;
    state["last_visible_range"] = nullptr;
    state["selected_sections"] = Json::array();
    state["comments"] = Json::object();
    state["comments"][anchor] = Json::array({comment});
    return state;
}

QStringList anchorsOf(const std::optional<Json> &stored, const char *member)
{
    QStringList out;
    if (!stored)
        return {u"<none>"_qs};
    if (std::string(member) == "selected_sections") {
        for (const auto &s : stored->at("selected_sections"))
            out.append(QString::fromStdString(s.at("anchor").get<std::string>()));
    } else {
        for (auto it = stored->at("comments").begin(); it != stored->at("comments").end(); ++it)
            out.append(QString::fromStdString(it.key()));
    }
    return out;
}

class DocumentViewTest : public ::testing::Test
{
protected:
    DocumentViewTest() { notifier.configure(&client, [this] { return userId; }); }

    std::optional<Json> stored(const char *key, const QString &user = kUserAnna) const
    {
        return fleet.document(user, u"document-view/"_qs + QString::fromUtf8(key));
    }
    // Whether the notifier came to have nothing left to send: no load
    // running, no save waiting for its time, none on its way. The service
    // has then answered every save it will have.
    [[nodiscard]] bool allSaved() const
    {
        return testing::waitUntil(
            [&] { return !notifier.isLoading() && !notifier.isSavePending() && !notifier.isSaving(); });
    }
    qsizetype putsTo(const char *key) const
    {
        return http.requestsTo(u"PUT"_qs, u"/api/talvik/user-prefs/document-view/"_qs + QString::fromUtf8(key)).size();
    }

    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    QString userId = kUserAnna;
    halvo_base::ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC)};
    CurrentDocumentViewNotifier notifier{clock};
};

} // namespace

TEST(DocumentViewPaths, RelativisedToTheChatSessionFolders)
{
    const std::pair<QString, QString> cases[] = {
        {kPlan, u"s1/plan.md"_qs},
        {u"/a/b/c/d.md"_qs, u"b/c/d.md"_qs},
        {u"/b/c.md"_qs, u"/b/c.md"_qs},
        {u"c.md"_qs, u"c.md"_qs},
    };
    for (const auto &[path, relative] : cases)
        EXPECT_EQ(CurrentDocumentViewNotifier::relativiseChatSessionsPath(path), relative);
}

TEST_F(DocumentViewTest, OpenLoadsAndABurstOfChangesMakesOneSave)
{
    fleet.putDocument(kUserAnna, u"document-view/s1_plan.md"_qs, storedState("ignored", "intro", "c_1"));
    testing::runTask(notifier.open(kPlan, u"Plan"_qs));
    ASSERT_TRUE(notifier.state());
    EXPECT_EQ(notifier.state()->sanitisedKey, u"s1_plan.md"_qs);
    EXPECT_EQ(notifier.state()->viewState.documentPath, u"s1/plan.md"_qs);
    EXPECT_EQ(notifier.state()->viewState.commentsFor(u"intro"_qs)->size(), 1);

    notifier.toggleSelection(u"a"_qs, u"A"_qs);
    notifier.toggleSelection(u"b"_qs, u"B"_qs);
    notifier.toggleSelection(u"a"_qs, u"A"_qs); // twice: unselected again
    EXPECT_EQ(putsTo("s1_plan.md"), 0);
    ASSERT_TRUE(allSaved());
    EXPECT_EQ(putsTo("s1_plan.md"), 1);
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "selected_sections"), QStringList{u"b"_qs});
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "comments"), QStringList{u"intro"_qs});
    EXPECT_EQ(stored("s1_plan.md")->at("document_path"), "s1/plan.md");
}

TEST_F(DocumentViewTest, Comments)
{
    EXPECT_THROW(notifier.addComment(u"a"_qs, u"x"_qs), DocumentViewStateError);
    notifier.toggleSelection(u"a"_qs, u"A"_qs); // ignored: nothing open
    notifier.deleteComment(u"a"_qs, u"c"_qs);
    testing::runTask(notifier.open(kNotes, u"Notizen"_qs));

    // Two comments in one millisecond keep the id form and still differ.
    const auto first = notifier.addComment(u"a"_qs, u"eins"_qs);
    const auto second = notifier.addComment(u"a"_qs, u"zwei"_qs);
    EXPECT_EQ(first.id, u"c_%1"_qs.arg(clock.nowMsecsSinceEpoch()));
    EXPECT_EQ(second.id, first.id + u"_2"_qs);

    clock.advanceSecs(60);
    const auto updated = notifier.updateComment(u"a"_qs, second.id, u"zwei!"_qs);
    EXPECT_EQ(updated.createdAt, second.createdAt);
    EXPECT_EQ(updated.updatedAt, clock.now());
    EXPECT_EQ(notifier.state()->viewState.commentsFor(u"a"_qs)->last(), updated);
    try {
        notifier.updateComment(u"a"_qs, u"nope"_qs, u"x"_qs);
        ADD_FAILURE() << "an unknown comment was updated";
    } catch (const DocumentViewStateError &error) {
        EXPECT_STREQ(error.what(), "Comment nope not in a");
    }

    notifier.addComment(u"b"_qs, u"bleibt"_qs);
    notifier.deleteComment(u"a"_qs, first.id);
    notifier.deleteComment(u"a"_qs, second.id);
    ASSERT_TRUE(testing::waitUntil([&] { return putsTo("work_docs_notes.md") == 1; }));
    EXPECT_EQ(anchorsOf(stored("work_docs_notes.md"), "comments"), QStringList{u"b"_qs});
}

TEST_F(DocumentViewTest, AChangeDuringASaveMakesExactlyOneMore)
{
    testing::runTask(notifier.open(kNotes, u"Notizen"_qs));
    fleet.setReplyDelayMs(400);
    notifier.toggleSelection(u"a"_qs, u"A"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return putsTo("work_docs_notes.md") == 1; }));
    notifier.toggleSelection(u"b"_qs, u"B"_qs);
    notifier.toggleSelection(u"c"_qs, u"C"_qs);
    ASSERT_TRUE(allSaved());
    EXPECT_EQ(putsTo("work_docs_notes.md"), 2);
    EXPECT_EQ(anchorsOf(stored("work_docs_notes.md"), "selected_sections"),
              (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

TEST_F(DocumentViewTest, SwitchingAndClosingLoseNothingOfEitherDocument)
{
    fleet.putDocument(kUserAnna, u"document-view/s1_plan.md"_qs, storedState("s1/plan.md", "plan-intro", "c_1"));
    fleet.putDocument(kUserAnna, u"document-view/work_docs_notes.md"_qs,
                      storedState("work/docs/notes.md", "notes-intro", "c_2"));
    testing::runTask(notifier.open(kPlan, u"Plan"_qs));

    // A change to the plan, then the notes open at once and load slowly: the
    // service holds the load.
    fleet.setReplyDelayMs(400);
    notifier.toggleSelection(u"plan-x"_qs, u"X"_qs);
    const QString notesPath = u"/api/talvik/user-prefs/document-view/work_docs_notes.md"_qs;
    http.holdWhere([&](const testing::RecordedRequest &request) {
        return request.method == u"GET"_qs && request.path == notesPath;
    });
    auto opening = notifier.open(kNotes, u"Notizen"_qs);
    EXPECT_TRUE(notifier.isLoading());
    notifier.toggleSelection(u"notes-y"_qs, u"Y"_qs); // made while the stored state loads
    // Never before the load has finished: once the change has had its time
    // and no save is on its way, the service has had none of the notes.
    ASSERT_TRUE(testing::waitUntil([&] { return !notifier.isSavePending() && !notifier.isSaving(); }));
    EXPECT_TRUE(notifier.isLoading());
    EXPECT_EQ(putsTo("work_docs_notes.md"), 0);
    http.release();
    testing::runTask(std::move(opening));
    EXPECT_EQ(anchorsOf(notifier.state()->viewState.toJson(), "comments"), QStringList{u"notes-intro"_qs});
    EXPECT_EQ(notifier.state()->viewState.selectedAnchors(), QSet<QString>{u"notes-y"_qs});

    // Closed right after a change: still saved, under the notes' own key.
    notifier.toggleSelection(u"notes-z"_qs, u"Z"_qs);
    notifier.close();
    EXPECT_FALSE(notifier.state());
    ASSERT_TRUE(allSaved());

    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "selected_sections"), QStringList{u"plan-x"_qs});
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "comments"), QStringList{u"plan-intro"_qs});
    EXPECT_EQ(anchorsOf(stored("work_docs_notes.md"), "selected_sections"),
              (QStringList{u"notes-y"_qs, u"notes-z"_qs}));
    EXPECT_EQ(anchorsOf(stored("work_docs_notes.md"), "comments"), QStringList{u"notes-intro"_qs});
}

TEST_F(DocumentViewTest, ALoadThatArrivesAfterTheNextOpenIsDropped)
{
    fleet.putDocument(kUserAnna, u"document-view/s1_plan.md"_qs, storedState("s1/plan.md", "plan-intro", "c_1"));
    fleet.setReplyDelayMs(200);
    auto first = notifier.open(kPlan, u"Plan"_qs);
    auto second = notifier.open(kNotes, u"Notizen"_qs);
    testing::runTask(std::move(first));
    testing::runTask(std::move(second));
    EXPECT_EQ(notifier.state()->title, u"Notizen"_qs);
    EXPECT_EQ(notifier.state()->viewState, DocumentViewState::empty(u"work/docs/notes.md"_qs));
}

TEST_F(DocumentViewTest, ASignOutSavesForTheUserWhoMadeTheChange)
{
    testing::runTask(notifier.open(kNotes, u"Notizen"_qs));
    notifier.toggleSelection(u"annas"_qs, u"A"_qs);
    userId = u"u-ben"_qs;
    notifier.onUserChanged();
    EXPECT_FALSE(notifier.state());
    ASSERT_TRUE(testing::waitUntil([&] { return putsTo("work_docs_notes.md") == 1; }));
    EXPECT_EQ(anchorsOf(stored("work_docs_notes.md"), "selected_sections"), QStringList{u"annas"_qs});

    testing::runTask(notifier.open(kNotes, u"Notizen"_qs));
    EXPECT_TRUE(notifier.state()->viewState.selectedSections.isEmpty());
    EXPECT_EQ(stored("work_docs_notes.md", u"u-ben"_qs), std::nullopt);
}

// A stored view state that could not be read is not the user's: the changes
// made over it stay here, nothing is saved over it, and the next change reads
// it again; once read, the changes go out on top of it.
TEST_F(DocumentViewTest, AStateThatCouldNotBeReadIsNotSavedOver)
{
    fleet.putDocument(kUserAnna, u"document-view/s1_plan.md"_qs, storedState("s1/plan.md", "intro", "c_1"));
    const QString path = u"/api/talvik/user-prefs/document-view/s1_plan.md"_qs;
    http.on(u"GET"_qs, path, testing::ScriptedReply::text("down", 503));
    testing::runTask(notifier.open(kPlan, u"Plan"_qs));
    EXPECT_TRUE(notifier.readFailed());

    notifier.toggleSelection(u"a"_qs, u"A"_qs);
    ASSERT_TRUE(allSaved());
    EXPECT_TRUE(notifier.readFailed());
    EXPECT_GE(http.requestsTo(u"GET"_qs, path).size(), 2) << "the change did not read again";
    EXPECT_EQ(putsTo("s1_plan.md"), 0);
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "selected_sections"), QStringList());
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "comments"), QStringList{u"intro"_qs});

    http.clearRoutes();
    notifier.toggleSelection(u"b"_qs, u"B"_qs);
    ASSERT_TRUE(allSaved());
    EXPECT_FALSE(notifier.readFailed());
    EXPECT_EQ(putsTo("s1_plan.md"), 1);
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "selected_sections"), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(anchorsOf(stored("s1_plan.md"), "comments"), QStringList{u"intro"_qs});
}
