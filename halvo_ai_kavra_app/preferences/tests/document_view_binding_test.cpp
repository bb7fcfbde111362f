#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_ai_kavra_app/preferences/views/document_view_binding.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using namespace halvo_pluggable_ui;

// The document view's gestures change the open document's view state, the
// view follows it, and the state reaches the user's preference store.
TEST(DocumentViewBinding, SelectionAndCommentsGoThroughTheNotifier)
{
    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    halvo_base::ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC)};
    CurrentDocumentViewNotifier notifier{clock};
    notifier.configure(&client, [] { return u"u-anna"_qs; });

    MarkdownWithToc view(u"# Ziele\nText\n# Ablauf\nSchritte"_qs);
    bindDocumentView(&view, notifier, {});
    // Without an open document a comment fails and nothing changes.
    EXPECT_THROW(testing::runTask(view.options().onAddComment(u"ziele"_qs, u"x"_qs)), DocumentViewStateError);

    testing::runTask(notifier.open(u"/home/anna/work/docs/notes.md"_qs, u"Notizen"_qs));
    view.options().onToggleSection(u"ablauf"_qs, u"Ablauf — Schritte"_qs);
    EXPECT_EQ(view.options().selectedAnchors, QSet<QString>{u"ablauf"_qs});
    const DocComment added = testing::runTask(view.options().onAddComment(u"ziele"_qs, u"Messbar?"_qs));
    EXPECT_EQ(added.text, u"Messbar?"_qs);
    ASSERT_EQ(view.options().comments.size(), 1);
    EXPECT_EQ(view.options().comments[0].anchor, u"ziele"_qs);

    ASSERT_TRUE(testing::waitUntil([&] {
        const auto stored = fleet.document(u"u-anna"_qs, u"document-view/work_docs_notes.md"_qs);
        return stored && stored->at("comments").contains("ziele") && stored->at("selected_sections").size() == 1;
    }));
}
