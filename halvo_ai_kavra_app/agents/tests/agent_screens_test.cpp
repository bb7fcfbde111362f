/*
 * Drives the question view, the outbox sheet and the activation inbox as real widgets against a
 * fake coordinator, and checks both what they show and which requests they send. The outbox and
 * inbox tests build an AgentRig, wait for the first list to load, act through filters, buttons or
 * calls, and then read the recorded requests. The question tests need no coordinator: they hand
 * the view a text with sections and a submit function of their own. Loading and sending are
 * asynchronous, so an action is followed by a qWaitFor on its result before the next step relies
 * on it. Replies and recorded requests build up on the rig during a test, so the order of its
 * steps matters.
 */
#include "platform/net/failure_words.h"
#include "halvo_ai_kavra_app/agents/state/section_response_controller.h"
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/agents/views/outbox_sheet.h"
#include "halvo_ai_kavra_app/agents/views/question_view.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_coordinator_service.h"
#include "testing/json_reply.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::ActivationInboxScreen;
using halvo_ai_kavra_app::OutboxDetailPage;
using halvo_ai_kavra_app::OutboxServices;
using halvo_ai_kavra_app::OutboxSheet;
using halvo_ai_kavra_app::QuestionSubmission;
using halvo_ai_kavra_app::QuestionView;
using halvo_base::Json;
using testing::ScriptedReply;

namespace {

// Draws the widget into the screenshot folder. Widgets added to a shown
// layout appear with the next turn of the event loop; the grab waits for it.
bool saveShot(QWidget &widget, const QString &name)
{
    // Two rounds, so that work which comes up while the first one runs, such as laying out a child
    // just shown, can still finish before the grab.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    // Creates missing parent folders too and succeeds when the folder exists. The result is not
    // looked at here: without a folder the save below returns false, and the callers expect true.
    QDir().mkpath(folder);
    return widget.grab().save(folder + u'/' + name);
}

// The coordinator with the stand-in's outbox and activations, and a client.
struct AgentRig
{
    // Runs after the members below are built, so the coordinator already exists. The machine name
    // is the one the tests pass to their sheets and screens and use in their /api/talvik/ paths.
    AgentRig()
    {
        coordinator.addMachine(u"talvik"_qs);
        testing::seedAgentInbox(coordinator);
    }

    // Hands out a pointer to the rig's own service, so the rig must outlive the widgets made from
    // it. The tests declare the rig first, which destroys it last.
    OutboxServices services() { return {&rig.service(), clipboard}; }

    // Picks the handle requests out of everything recorded so far, in the order they arrived. The
    // count runs through the whole test: after the second handled message the size is 2 and at(1)
    // is the newest. The message's slug and id stand in the middle of the path, so only its end is
    // compared.
    QList<testing::RecordedRequest> handles()
    {
        QList<testing::RecordedRequest> out;
        for (const auto &request : coordinator.http().requests()) {
            if (request.method == u"POST" && request.path.endsWith(u"/handle"_qs))
                out.append(request);
        }
        return out;
    }

    // The order of the members matters: the reporter takes the log by reference, and the client
    // below reads the coordinator's address while it is built. Destruction runs the other way
    // round, so neither loses what it refers to.
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
};

// Makes a submit function that only writes down what it was given. It keeps a reference to the
// list, so the list must be declared before the view that holds the function. The co_return makes
// the lambda a coroutine that completes without waiting for anything.
QuestionView::OnSubmit recordingSubmit(QList<QuestionSubmission> &sent)
{
    return [&sent](QuestionSubmission submission) -> QCoro::Task<void> {
        sent.append(submission);
        co_return;
    };
}

} // namespace

TEST(QuestionViewTest, TheSubmitButtonFollowsTheAnswersAndSendsACopyWithTheFormVersion)
{
    QList<QuestionSubmission> sent;
    // Three fields must be answered (pick, ok, f) and one is optional (note). The form brings its
    // schema inline, so the view gets by without a schema fetcher, the empty second argument.
    QuestionView view(u"---\nsections:\n  - {type: choice, field: pick, label: Wahl, options: [a, b]}\n"
                      "  - {type: confirm, field: ok}\n  - {type: form, field: f, form_version: 3, schema: {type: object, "
                      "properties: {n: {type: string}}}}\n  - {type: free_text, field: note, optional: true}\n---\nText"_qs,
                      {}, recordingSubmit(sent), u"Senden"_qs);
    view.resize(480, 600);
    view.show();
    QPushButton *submit = view.submitButton();
    ASSERT_TRUE(submit);
    EXPECT_FALSE(submit->isEnabled());
    auto *responses = view.responses();
    responses->set(u"pick"_qs, Json("b"));
    // Denying is an answer too: it stores false for "ok", which is different from leaving the
    // field untouched. The submitted fields below contain that false.
    view.findChild<QPushButton *>(u"denyButton"_qs)->click();
    EXPECT_FALSE(submit->isEnabled()) << "the form is still untouched";
    // The last of the three required answers. The optional note stays unset, and the button opens
    // all the same.
    responses->set(u"f"_qs, Json{{"n", "x"}});
    EXPECT_TRUE(submit->isEnabled());
    submit->click();
    // The submit function runs as a coroutine, so its record is waited for instead of being
    // expected right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }));
    // The answers are keyed by field name, with the form's own values nested under "f". The
    // unanswered note is left out, not sent as null.
    EXPECT_EQ(sent.at(0).responseFields, (Json{{"pick", "b"}, {"ok", false}, {"f", Json{{"n", "x"}}}}));
    // The version is the number 3 in the sections and comes out as the text "3".
    EXPECT_EQ(sent.at(0).formVersion, std::optional<QString>(u"3"_qs));
    // A successful submit does not use the button up: it ends enabled again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }));

    // A failing submit leaves its text below the button and the answers.
    QuestionView failing(u"---\nsections:\n  - {type: confirm, field: ok}\n---\n"_qs, {},
                         [](QuestionSubmission) -> QCoro::Task<void> {
                             // Thrown inside a coroutine, the exception is kept in the task and
                             // comes out where the view awaits it. The co_return after it is never
                             // reached, but without it the lambda would be an ordinary function
                             // and the exception would leave the call itself.
                             throw std::runtime_error("coordinator down");
                             co_return;
                         },
                         u"Senden"_qs);
    failing.responses()->set(u"ok"_qs, Json(true));
    failing.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing.errorText().isEmpty(); }));
    // The exception's own text, "coordinator down", is not what the view shows: the general German
    // failure words stand in its place.
    EXPECT_EQ(failing.errorText(), platform::generalFailureWords().german);
    EXPECT_TRUE(failing.submitButton()->isEnabled());

    // Markdown only, or no submit function: no button.
    EXPECT_EQ(QuestionView(u"---\nsections:\n  - {type: markdown, content: x}\n---\n"_qs, {}, recordingSubmit(sent),
                           u"S"_qs)
                  .submitButton(),
              nullptr);
    EXPECT_EQ(QuestionView(u"---\nsections:\n  - {type: confirm, field: ok}\n---\n"_qs, {}, {}, u"S"_qs).submitButton(),
              nullptr);
}

TEST(QuestionViewTest, FormSectionsShowTheirSchemaOrTheReasonThereIsNone)
{
    // One section for each way a form can get its schema: by a slug the fetcher knows, by a slug
    // it fails on, and with neither slug nor inline schema. The blocks checked below come in the
    // same order, a, b, c.
    const QString text = u"---\nsections:\n  - {type: form, field: a, form: known}\n  - {type: form, field: b, form: "
                         "missing}\n  - {type: form, field: c}\n---\n"_qs;
    // An empty submit function. The view then has no submit button, which does not matter here
    // because only the form blocks are checked.
    QuestionView::OnSubmit none;
    QuestionView withFetcher(
        text,
        [](QString slug) -> QCoro::Task<Json> {
            // Known slugs get an object schema with one text field, which is enough for a form to
            // be built. The other slug ends in the exception below.
            if (slug == u"known")
                co_return Json{{"type", "object"}, {"properties", Json{{"x", Json{{"type", "string"}}}}}};
            throw std::runtime_error("no schema returned for \"missing\"");
        },
        none, u"S"_qs);
    QList<halvo_ai_kavra_app::FormSectionBlock *> blocks =
        withFetcher.findChildren<halvo_ai_kavra_app::FormSectionBlock *>();
    // The view is never shown in this test, so the blocks have to exist and start loading from
    // construction on. The assertion also guards the at() calls below.
    ASSERT_EQ(blocks.size(), 3);
    // The two fetches finish independently, so the wait covers both. The third block has nothing
    // to fetch and needs no condition of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks.at(0)->hasForm() && !blocks.at(1)->error().isEmpty(); }));
    // The failure in words; its own text goes to the log.
    // In the page's words: what could not be loaded, then why.
    EXPECT_EQ(blocks.at(1)->error(), u"Das Formular konnte nicht geladen werden.\nEin unerwarteter Fehler ist aufgetreten."_qs);
    EXPECT_EQ(blocks.at(2)->error(), u"form section has neither inline schema nor slug"_qs);

    QuestionView withoutFetcher(u"---\nsections:\n  - {type: form, field: a, form: known}\n---\n"_qs, {}, none, u"S"_qs);
    // Checked without a turn of the event loop: a slug without a fetcher is reported while the
    // view is being built.
    EXPECT_EQ(withoutFetcher.findChild<halvo_ai_kavra_app::FormSectionBlock *>()->error(),
              u"no FormSchemaFetcher in scope — host did not register one"_qs);
}

TEST(OutboxSheetTest, FiltersSendTheirQueryAndEachHandlePathSendsItsBody)
{
    AgentRig rig;
    OutboxSheet sheet(u"talvik"_qs, rig.services());
    sheet.resize(1280, 800);
    sheet.show();
    // messages() has no value until the first list has arrived; the waits below read through it
    // without checking again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages().has_value(); }));
    EXPECT_EQ(sheet.messages()->size(), 3);
    // Reads the query of the newest list request, so it describes a filter change only after that
    // change's request was recorded. The checks below call it after the matching list has arrived.
    const auto listQuery = [&] {
        return rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/outbox/list"_qs).last().query();
    };
    EXPECT_EQ(listQuery().queryItemValue(u"state"_qs), u"open"_qs);
    EXPECT_EQ(listQuery().queryItemValue(u"limit"_qs), u"100"_qs);
    // Without a severity filter the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(listQuery().hasQueryItem(u"severity"_qs));
    EXPECT_TRUE(saveShot(sheet, u"outbox-sheet.png"_qs));
    // A preview the server cut inside a word reads to its last whole word
    // and "…"; one it did not cut stands as it is.
    QStringList previews;
    for (auto *preview : sheet.findChildren<halvo_pluggable_ui::ElidedLabel *>(u"outboxRowPreview"_qs))
        previews << preview->fullText();
    EXPECT_TRUE(previews.contains(u"Das TLS-Zertifikat von preview-03 läuft ab. Ich brauche die Freigabe für die…"_qs))
        << previews.join(u" | "_qs).toStdString();
    EXPECT_TRUE(previews.contains(u"Alle 412 Tests sind grün; das Artefakt liegt im Exchange-Ordner."_qs))
        << previews.join(u" | "_qs).toStdString();
    // Narrow, the preview is cut to its lines with "…", never through a line.
    sheet.resize(360, 800);
    // The resize only takes effect on the rows once the layout has run, and the measurements below
    // need the new width.
    QApplication::processEvents();
    EXPECT_EQ(testing::cutTexts(&sheet), QStringList());
    for (auto *preview : sheet.findChildren<halvo_pluggable_ui::ElidedLabel *>(u"outboxRowPreview"_qs)) {
        // Measures the text as it is drawn, already shortened, and not fullText(). The height of
        // 10000 is just ample room, so that wrapping at the label's width alone decides how tall
        // the text gets. A result taller than the label would mean a line cut through.
        const QRect drawn = preview->fontMetrics().boundingRect(QRect(0, 0, preview->contentsRect().width(), 10000),
                                                                Qt::TextWordWrap, preview->text());
        EXPECT_LE(drawn.height(), preview->contentsRect().height()) << preview->text().toStdString();
    }
    sheet.resize(1280, 800);

    sheet.setSeverityFilter(u"blocker"_qs);
    // The list held three messages before, so a size of 1 can only come from the filtered answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages()->size() == 1; }));
    sheet.setStateFilter(u"handled"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages()->isEmpty(); }));
    // The two filters add up: changing the state kept the severity chosen before it.
    EXPECT_EQ(listQuery().queryItemValue(u"severity"_qs), u"blocker"_qs);
    EXPECT_EQ(listQuery().queryItemValue(u"state"_qs), u"handled"_qs);
    EXPECT_TRUE(sheet.findChild<QLabel *>(u"outboxEmpty"_qs));
    // Resetting the state alone still asks for blockers only. The wait for three messages
    // therefore passes over that list in between and ends with the unfiltered one.
    sheet.setStateFilter(u"open"_qs);
    sheet.setSeverityFilter(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages()->size() == 3; }));

    // Marking done sends a null response and nothing else.
    OutboxDetailPage *report = sheet.openMessage(sheet.messages()->at(0));
    // The page loads its message after opening, and the input and buttons used below are looked up
    // only when the detail is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return report->detail().has_value() && report->answerInput(); }));
    auto *markDone = report->findChild<QPushButton *>(u"outboxMarkDone"_qs);
    auto *answerDone = report->findChild<QPushButton *>(u"outboxAnswerDone"_qs);
    // Spaces alone do not count as an answer, so answering stays closed. Marking done does not
    // depend on the text, and the spaces do not reach the request either.
    report->answerInput()->setPlainText(u"   "_qs);
    EXPECT_FALSE(answerDone->isEnabled());
    markDone->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.handles().size() == 1; }));
    EXPECT_EQ(kavra_app_tests::bodyOf(rig.handles().at(0)), Json({{"response", nullptr}}));
    // Waits for the page to close and for the list without the handled message. Without this the
    // next at(0) could still be the message just handled. The page's pointers are not used again
    // after this point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.currentPage() == nullptr && sheet.messages()->size() == 2; }));

    // Answering sends the trimmed text.
    OutboxDetailPage *blocker = sheet.openMessage(sheet.messages()->at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocker->answerInput() != nullptr; }));
    blocker->answerInput()->setPlainText(u"  Freigegeben.  "_qs);
    blocker->findChild<QPushButton *>(u"outboxAnswerDone"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.handles().size() == 2; }));
    EXPECT_EQ(kavra_app_tests::bodyOf(rig.handles().at(1)), Json({{"response", "Freigegeben."}}));

    // The question: its answers and form version, the response null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.currentPage() == nullptr && sheet.messages()->size() == 1; }));
    // Only the question is left, so at(0) is certain to be it.
    OutboxDetailPage *question = sheet.openMessage(sheet.messages()->at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->questionView() != nullptr; }));
    EXPECT_EQ(question->answerInput(), nullptr) << "a question has no footer";
    QuestionView *view = question->questionView();
    ASSERT_TRUE(view->submitButton());
    // The question has two form blocks, and the second one's form appears only after its schema
    // has arrived. Waiting for it puts the finished form into the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto blocks = view->findChildren<halvo_ai_kavra_app::FormSectionBlock *>();
        return blocks.size() == 2 && blocks.at(1)->hasForm();
    }));
    question->resize(1280, 1400);
    EXPECT_TRUE(saveShot(*question, u"outbox-question.png"_qs));
    auto *answers = view->responses();
    // These four answers are enough to enable the button. The note is left unanswered on purpose,
    // and the last check makes sure that it is missing from the request.
    answers->set(u"target"_qs, Json("staging"));
    answers->set(u"migrate"_qs, Json(true));
    answers->set(u"window"_qs, Json{{"start", "22:00"}});
    answers->set(u"rollback"_qs, Json{{"strategy", "revert"}});
    ASSERT_TRUE(view->submitButton()->isEnabled());
    view->submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.handles().size() == 3; }));
    const Json sent = kavra_app_tests::bodyOf(rig.handles().at(2));
    EXPECT_EQ(sent["response"], nullptr);
    EXPECT_EQ(sent["form_version"], "2");
    EXPECT_EQ(sent["response_fields"]["target"], "staging");
    EXPECT_EQ(sent["response_fields"]["migrate"], true);
    EXPECT_FALSE(sent["response_fields"].contains("note"));
}

TEST(OutboxSheetTest, TheListOfTheLastChosenFilterStaysWhenAnEarlierAnswerComesLate)
{
    // Two list requests overlap: the first is answered last. The sheet must end with the list that
    // belongs to the filter chosen last, whatever order the answers come in.
    AgentRig rig;
    OutboxSheet sheet(u"talvik"_qs, rig.services());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages().has_value(); }));

    // The blocker list answers late and empty; the unfiltered one at once.
    const QString listPath = u"/api/talvik/outbox/list"_qs;
    // Both requests go to the same path, so the handler tells them apart by their query: with a
    // severity it answers an empty list after 400 ms, without one a single message at once.
    rig.coordinator.http().onHandler(u"GET"_qs, listPath, [](const testing::RecordedRequest &request) {
        if (request.query().hasQueryItem(u"severity"_qs)) {
            ScriptedReply late = testing::jsonReply(Json{{"messages", Json::array()}});
            late.delayMs = 400;
            return late;
        }
        Json entry{{"slug", "worker-1"}, {"id", "m-1"}, {"state", "open"}, {"severity", "info"}, {"title", "Done"}};
        return testing::jsonReply(Json{{"messages", Json::array({entry})}});
    });
    const auto loads = [&] { return rig.coordinator.http().requestsTo(u"GET"_qs, listPath).size(); };
    // Taken after the first load, so that before + 1 means the blocker request and not an older
    // one.
    const auto before = loads();
    sheet.setSeverityFilter(u"blocker"_qs);
    // The blocker request must really be on its way before the filter changes again. Otherwise it
    // might never be sent, and no late answer would put the sheet to the test.
    ASSERT_TRUE(testing::waitForRequests(rig.coordinator.http(), u"GET"_qs, listPath, before + 1));
    sheet.setSeverityFilter(std::nullopt);
    // Both answers are in: the earlier one was dropped.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet.messages() && sheet.messages()->size() == 1 && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_TRUE(sheet.messages());
    EXPECT_EQ(sheet.messages()->size(), 1);
}

TEST(OutboxSheetTest, AMissingMessageAndAFailedHandleKeepThePage)
{
    AgentRig rig;
    OutboxSheet sheet(u"talvik"_qs, rig.services());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.messages().has_value(); }));

    // A message that the coordinator does not have. The page opens from slug and id alone, and the
    // failure shows only when it asks for the detail.
    halvo_ai_kavra_app::OutboxMessage gone;
    gone.slug = u"nobody"_qs;
    gone.id = u"x"_qs;
    OutboxDetailPage *missing = sheet.openMessage(gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing->errorText().isEmpty(); }));
    EXPECT_EQ(missing->errorText(), u"Nicht gefunden."_qs);

    OutboxDetailPage *page = sheet.openMessage(sheet.messages()->at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->answerInput() != nullptr; }));
    // Fails the handle request of exactly this message, the first in the seeded list. The reply
    // has to be in place before the click.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/outbox/message/release-worker/r-101/handle"_qs,
                              ScriptedReply::text("boom", 500));
    page->answerInput()->setPlainText(u"Danke"_qs);
    page->findChild<QPushButton *>(u"outboxAnswerDone"_qs)->click();
    // A failed request is recorded as well, so the count alone says only that it was sent. Once
    // the page is no longer busy the failure has been dealt with, and the checks below see its
    // outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.handles().size() == 1 && !page->isBusy(); }));
    EXPECT_EQ(sheet.currentPage(), page);
    // The typed answer is still there and the button is enabled, so the operator can send it again
    // without typing it anew.
    EXPECT_EQ(page->answerInput()->toPlainText(), u"Danke"_qs);
    EXPECT_TRUE(page->findChild<QPushButton *>(u"outboxAnswerDone"_qs)->isEnabled());

    // An entry without an id fails the whole list into the error view.
    rig.coordinator.addOutboxMessage(u"talvik"_qs, Json{{"slug", "broken"}, {"state", "open"}});
    sheet.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.findChild<QWidget *>(u"inlineErrorView"_qs) != nullptr; }));
}

TEST(ActivationInbox, GrantingRemovesTheCardBeforeTheRefreshAndAFailureKeepsIt)
{
    AgentRig rig;
    ActivationInboxScreen screen(u"talvik"_qs, rig.rig.service(), rig.clipboard);
    screen.resize(1280, 800);
    screen.show();
    // requests() has no value before the first load, so it is checked before its size is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.requests() && screen.requests()->size() == 2; }));
    EXPECT_TRUE(screen.poll().isActive());
    const auto cards = screen.findChildren<QLabel *>(u"activationKind"_qs);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->text(), u"Gateway"_qs);
    EXPECT_EQ(cards.at(1)->text(), u"Permission"_qs);
    EXPECT_TRUE(saveShot(screen, u"activation-inbox.png"_qs));
    screen.resize(420, 800);
    EXPECT_TRUE(saveShot(screen, u"activation-inbox-narrow.png"_qs));

    // The refresh after a grant answers late: the card is gone before.
    ScriptedReply slow = ScriptedReply::json(R"({"requests":[]})");
    slow.delayMs = 800;
    // Counted before the decision, so a later list request shows as a higher number.
    const int listedBefore =
        int(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs).size());
    screen.decide(u"act-1"_qs, u"grant"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.coordinator.activationDecisions().size() == 1; }));
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs, slow);
    // Two cards without the granted one make 1, while the slow answer would make 0. Seeing 1 shows
    // that the card went without waiting for that answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.requests()->size() == 1; }));
    EXPECT_EQ(rig.coordinator.activationDecisions().at(0), (Json{{"decision", "grant"}, {"via", "app"}, {"id", "act-1"}}));
    // The refresh that follows is still on its way: the list changed before it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs).size()
            > listedBefore;
    }));
    // The late empty answer lands before the next step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isBusy(u"act-1"_qs); }, 10000));

    // A failed decision keeps the card.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs,
                              ScriptedReply::json(R"({"requests":[{"id":"act-2"}]})"));
    // Denying uses the same activation-grant path as granting; the decision itself travels in the
    // body. That is why this failing reply also meets the "deny" below.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/agents/activation-grant/act-2"_qs, ScriptedReply::text("", 500));
    // The last answer left the list empty, so act-2 has to be loaded before it can be decided.
    screen.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.requests()->size() == 1 && !screen.isBusy(u"act-2"_qs); }));
    screen.decide(u"act-2"_qs, u"deny"_qs);
    // The recorded request shows that the decision was sent, and the end of the busy state shows
    // that its failure was handled. Only both together make the size below mean something.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/agents/activation-grant/act-2"_qs).size() == 1
            && !screen.isBusy(u"act-2"_qs);
    }));
    EXPECT_EQ(screen.requests()->size(), 1);
}

// A decision refreshes the header's count at once; before, the badge kept
// counting the decided request until its next 15-second poll.
TEST(ActivationInbox, ADecisionRefreshesThePendingCount)
{
    AgentRig rig;
    ActivationPendingCount count(rig.rig.service());
    // The handle is held until the end of the test. Declared after the count, it is released
    // before the count is destroyed.
    const std::shared_ptr<void> watch = count.watch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.count() == 2; }));
    // The screen gets a plain pointer to the count, so the count must be declared first. The other
    // inbox tests leave this argument out and work without a count.
    ActivationInboxScreen screen(u"talvik"_qs, rig.rig.service(), rig.clipboard, &count);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.requests() && screen.requests()->size() == 2; }));
    screen.decide(u"act-1"_qs, u"grant"_qs);
    // Far less than the poll's interval, far more than a busy machine needs.
    static_assert(ActivationPendingCount::kInterval > std::chrono::seconds(10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.count() == 1; }, 10000));
}

TEST(ActivationInbox, AFirstFailureShowsTheRetryAndPullingOrF5Refreshes)
{
    AgentRig rig;
    // Set before the screen exists, so that its very first load fails.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs, ScriptedReply::text("", 503));
    ActivationInboxScreen screen(u"talvik"_qs, rig.rig.service(), rig.clipboard);
    screen.resize(800, 600);
    screen.show();
    // A failed first load counts as loaded too: isLoaded() says that an answer is in, not that
    // there is a list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isLoaded(); }));
    auto *retry = screen.findChild<QPushButton *>(u"activationRetry"_qs);
    ASSERT_TRUE(retry);
    EXPECT_TRUE(saveShot(screen, u"activation-inbox-error.png"_qs));

    // Replaces the 503 before the click, so the retry meets a working list.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs,
                              ScriptedReply::json(R"({"requests":[{"id":"a"}]})"));
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.requests().has_value(); }));
    auto *list = screen.findChild<QScrollArea *>(u"activationList"_qs);
    ASSERT_TRUE(list);
    // Counts the list requests made so far. What matters below is that the number grows, not by
    // how much.
    const auto asked = [&] {
        return rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/agents/activation-pending"_qs).size();
    };
    const auto before = asked();
    // Two wheel notches up at the top pull the list.
    for (int i = 0; i < 2; ++i) {
        // One notch is an angle delta of 120, positive for up. The event is made by hand without
        // pixel delta or scroll phase, as from a plain mouse wheel, and goes to the viewport,
        // where a scroll area gets its wheel events.
        QWheelEvent wheel(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() > before; }));
    // A new starting point, so that the request made by the pull is not taken for the one made by
    // F5.
    const auto afterPull = asked();
    // Looked up again instead of using the old pointer, because the refresh may have put a new
    // list in place of the old one.
    list = screen.findChild<QScrollArea *>(u"activationList"_qs);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() > afterPull; }));
}
