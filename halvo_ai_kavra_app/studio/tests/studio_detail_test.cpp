/*
 * Drives the studio's pages against a fake coordinator and checks what they show, what they
 * request and which chat session they select. A test scripts any special replies first, pushes a
 * page, attaches spies to its settled signals and then waits with settle, because loads and chat
 * switches finish in later turns of the event loop. StudioRig hosts single pages; StudioShell puts
 * the plug-in into a whole application for the tests about navigation and routes. Dialogs are
 * found among the application's top-level widgets, which tests share, so a test closes those it
 * caused.
 */
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_ai_kavra_app/studio/tests/studio_rig.h"

#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/studio/plugins/strategy_studio_plugin.h"
#include "halvo_ai_kavra_app/studio/views/entity_create_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_ai_kavra_app/studio/views/feedback_units_section.h"
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"
#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"
#include "halvo_ai_kavra_app/studio/views/tenant_feedback_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_smart_forms/views/form_controls.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPointer>
#include <QSignalSpy>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::studio;
using studio_testing::settle;
using studio_testing::StudioRig;
using halvo_base::Json;
using testing::ScriptedReply;

namespace {

QString detailLabelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString(u"<missing>"_qs);
}

// Returns the types of the child groups in the order the widget tree holds them; mid(11) cuts off
// the prefix "childGroup:".
QStringList detailChildGroups(QWidget *root)
{
    QStringList names;
    for (auto *group : root->findChildren<StudioExpandable *>()) {
        if (group->objectName().startsWith(u"childGroup:"))
            names << group->objectName().mid(11);
    }
    return names;
}

// Opens a goal with its record in hand, so the page has no need to fetch it. The default record
// mixes cases the field list must handle: a relation key ("theme"), a map, and a list with a text
// and a number.
EntityDetailScreen *openGoal(StudioRig &rig, Json data = Json{{"title", "Grow recurring revenue"},
                                                              {"status", "active"},
                                                              {"theme", "customer-trust"},
                                                              {"owner", Json{{"name", "Mara"}, {"team", "growth"}}},
                                                              {"success_criteria", Json::array({"ARR doubled", 2})}})
{
    auto *detail = rig.push(new EntityDetailScreen(rig.services, rig.velmora(), u"goal"_qs, u"grow-revenue"_qs,
                                                   u"Grow recurring revenue"_qs, std::move(data)));
    return detail;
}

} // namespace

TEST(StudioChatScope, SwitchesOnPushAndBackOnPopAlsoAcrossTenants)
{
    StudioRig rig;
    // The session in use while no studio page is open: "plugin:" and the plug-in's id.
    const QString plugin = u"plugin:kavra-strategy-studio"_qs;
    auto *detail = openGoal(rig);
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:tenant=velmora"; }));

    // A related entity of another tenant: its tenant's chat, the colour of the tenant we came from.
    QWidget *other = detail->drillTo(u"goal"_qs, u"quenlo"_qs, u"grow-revenue"_qs, u"Grow (Quenlo)"_qs);
    // drillTo returns null for a type it refuses, so this has to hold before the casts below.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(static_cast<EntityDetailScreen *>(other)->tenantColor(), rig.velmora().tenantColor);
    EXPECT_EQ(static_cast<EntityDetailScreen *>(other)->tenant(), u"quenlo");
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:tenant=quenlo"; }));
    closeStudioPage(other);
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:tenant=velmora"; }));

    // The roll-up has a chat of its own; closing it gives the tenant's back.
    QWidget *rollup = detail->openRollup();
    // The roll-up of one entity uses the entity key as its scope id, hence the three-part end of
    // the session key.
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:rollup:goal/velmora/grow-revenue"; }));
    closeStudioPage(rollup);
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:tenant=velmora"; }));

    // Another page of the same tenant switches nothing, neither way.
    auto *sibling = rig.push(new EntityDetailScreen(rig.services, rig.velmora(), u"requirement"_qs, u"sso-login"_qs,
                                                    u"SSO"_qs, Json{{"title", "SSO"}}));
    // Waiting for the key would prove nothing here, since it is already the expected one. Running
    // the queued events first gives a wrong switch the chance to show.
    ASSERT_TRUE(testing::drainEvents());
    auto *scope = sibling->findChild<StrategyStudioChatScope *>();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->key(), u"strategy-studio:tenant=velmora");
    EXPECT_EQ(rig.chatKey(), u"strategy-studio:tenant=velmora");
    closeStudioPage(sibling);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(rig.chatKey(), u"strategy-studio:tenant=velmora");

    closeStudioPage(detail);
    // With the last page gone the chat returns to the plug-in's own session, not to that of the
    // last tenant.
    ASSERT_TRUE(settle([&] { return rig.chatKey() == plugin; }));

    // A page closed before its first turn leaves the chat alone.
    delete new EntityDetailScreen(rig.services, rig.velmora(), u"goal"_qs, u"grow-revenue"_qs, u"x"_qs,
                                  Json{{"title", "x"}});
    // Lets anything the deleted page may have queued run before the key is read; a leftover switch
    // would show up as the tenant's key.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(rig.chatKey(), plugin);
}

TEST(StudioDetail, ShowsFieldsRelationshipsAndOperatorFeedbackFromTheRecordInHand)
{
    StudioRig rig;
    auto *detail = openGoal(rig);
    // The two loads are independent and may end in either order, so the test waits for both
    // signals.
    QSignalSpy relationships(detail, &EntityDetailScreen::relationshipsSettled);
    QSignalSpy feedback(detail, &EntityDetailScreen::operatorFeedbackSettled);
    ASSERT_TRUE(settle([&] { return relationships.count() > 0 && feedback.count() > 0; }));
    EXPECT_TRUE(rig.requestsTo(u"/api/talvik/artifacts/entity"_qs).isEmpty()); // the record was in hand
    // One request asks with the goal as source, for its children, the other with it as target, for
    // the incoming side. The key contains slashes, so the query values are compared decoded.
    const auto asked = rig.requestsTo(u"/api/talvik/artifacts/relationships"_qs);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).query().queryItemValue(u"source"_qs, QUrl::FullyDecoded), u"goal/velmora/grow-revenue");
    EXPECT_EQ(asked.at(1).query().queryItemValue(u"target"_qs, QUrl::FullyDecoded), u"goal/velmora/grow-revenue");

    // The heading counts relationships, not groups: four groups follow, with two requirements and
    // one of each other type, which makes 5.
    EXPECT_EQ(detailLabelText(detail, u"childrenHeading"_qs), u"↓ KINDER (5)");
    EXPECT_EQ(detailLabelText(detail, u"incomingHeading"_qs), u"↑ EINGEHEND (1)");
    // Ranked types first (initiative, feature, requirement), the output after them.
    EXPECT_EQ(detailChildGroups(detail),
              (QStringList{u"initiative"_qs, u"feature"_qs, u"requirement"_qs, u"output"_qs}));
    auto *requirements = detail->findChild<StudioExpandable *>(u"childGroup:requirement"_qs);
    EXPECT_EQ(requirements->findChild<QLabel *>(u"studioExpandTitle"_qs)->text(), u"Requirement  (2)");
    // A row's object name carries the key of the entity at the other end, here the parent.
    auto *incoming = detail->findChild<QAbstractButton *>(u"incomingRow:strategic-theme/velmora/customer-trust"_qs);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->findChild<QLabel *>(u"relationIcon"_qs)->text(),
              halvo_pluggable_ui::materialIconText(MaterialIcon("arrow_upward")));
    EXPECT_EQ(detailLabelText(incoming, u"relationSubtitle"_qs), u"via parent_of · from strategic-theme/velmora");

    // Fields: no title, slug or relation key; maps as lines, lists joined.
    EXPECT_NE(detail->findChild<QLabel *>(u"entityFieldsHeading"_qs), nullptr);
    // The record does have a "theme", but as a relation key it gets no field row.
    EXPECT_EQ(detail->findChild<QWidget *>(u"entityField:theme"_qs), nullptr);
    EXPECT_EQ(detailLabelText(detail->findChild<QWidget *>(u"entityField:owner"_qs), u"entityFieldValue"_qs),
              u"name: Mara\nteam: growth");
    // The number 2 appears in its shortest form beside the text.
    EXPECT_EQ(detailLabelText(detail->findChild<QWidget *>(u"entityField:success_criteria"_qs), u"entityFieldValue"_qs),
              u"ARR doubled, 2");
    EXPECT_EQ(detailLabelText(detail, u"operatorFeedbackHeading"_qs), u"OPERATOR-FEEDBACK (2)");
    // Operator activity is asked for by the slug alone, without type and tenant.
    EXPECT_EQ(rig.requestsTo(u"/api/talvik/operator-activity/artifact/grow-revenue"_qs).size(), 1);
    rig.shoot(u"entity_detail"_qs);
    auto *scroll = detail->findChild<QScrollArea *>(u"entityDetailScroll"_qs);
    ASSERT_NE(scroll, nullptr);
    // A resize changes the scroll range, so the jump to the end has to happen after it, by way of
    // this hook. The hook is cleared below so that later shots are not scrolled and the pointer to
    // this page is not kept.
    rig.afterResize = [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); };
    rig.shoot(u"entity_detail_fields"_qs);
    rig.afterResize = {};

    // A child row drills down: the related entity loads its own record.
    auto *row = detail->findChild<QAbstractButton *>(u"childRow:feature/velmora/plan-picker"_qs);
    ASSERT_NE(row, nullptr);
    // The click opens the page synchronously, so the new page is on top straight afterwards.
    row->click();
    auto *child = qobject_cast<EntityDetailScreen *>(rig.top());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->entityKey(), u"feature/velmora/plan-picker");
    EXPECT_TRUE(child->loadsRecord());
    // This is the test's first request for an entity: the drilled page starts without a record,
    // while the goal had one.
    ASSERT_TRUE(settle([&] { return rig.requestsTo(u"/api/talvik/artifacts/entity"_qs).size() == 1; }));
}

// Operator feedback that fails to load is said where its card would be, with
// its retry; it is not left out as if there were none.
TEST(StudioDetail, OperatorFeedbackThatFailsToLoadIsSaidWithItsRetry)
{
    StudioRig rig;
    const QString route = u"/api/talvik/operator-activity/artifact/grow-revenue"_qs;
    // Scripted before the page is opened, because the page starts its loads by itself.
    rig.coordinator.http().on(u"GET"_qs, route, testing::ScriptedReply::text("<html>Bad Gateway</html>", 502));
    auto *detail = openGoal(rig);
    QSignalSpy feedback(detail, &EntityDetailScreen::operatorFeedbackSettled);
    ASSERT_TRUE(settle([&] { return feedback.count() > 0; }));
    auto *area = detail->findChild<QWidget *>(u"operatorFeedback"_qs);
    ASSERT_NE(area, nullptr);
    auto *said = area->findChild<halvo_log_views::InlineErrorView *>();
    ASSERT_NE(said, nullptr) << "the failed operator feedback is not said";
    EXPECT_TRUE(detailLabelText(said, u"errorMessage"_qs).startsWith(u"Operator-Feedback konnte nicht geladen werden."_qs))
        << detailLabelText(said, u"errorMessage"_qs).toStdString();
    EXPECT_EQ(detail->findChild<QWidget *>(u"operatorFeedbackCard"_qs), nullptr);

    // Without the scripted 502 the fake coordinator answers from its own data again, so the retry
    // can succeed.
    rig.coordinator.http().clearRoutes();
    auto *retry = said->findChild<QPushButton *>(u"retryButton"_qs);
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The signal also fired for the failure, so success is the second emission.
    ASSERT_TRUE(settle([&] { return feedback.count() > 1; }));
    EXPECT_EQ(detailLabelText(detail, u"operatorFeedbackHeading"_qs), u"OPERATOR-FEEDBACK (2)");
    // The area outlives the retry and only its content is exchanged, which is why the pointer
    // fetched before can still be searched.
    EXPECT_EQ(area->findChild<halvo_log_views::InlineErrorView *>(), nullptr);
}

TEST(StudioDetail, LoadsAMissingRecordAndShowsFeedbackUnitsAndSubCollections)
{
    StudioRig rig;
    // An empty map means that there is no record yet: the page loads it, and the slug given as
    // title is replaced by the record's own title.
    auto *detail = rig.push(new EntityDetailScreen(rig.services, rig.velmora(), u"output"_qs, u"field-guide"_qs,
                                                   u"field-guide"_qs, Json::object()));
    // The section exists as soon as the page does, before any answer, so its signal can be spied
    // on from the start.
    auto *units = detail->findChild<FeedbackUnitsSection *>();
    ASSERT_NE(units, nullptr);
    QSignalSpy record(detail, &EntityDetailScreen::recordSettled);
    QSignalSpy unitsShown(units, &FeedbackUnitsSection::settled);
    ASSERT_TRUE(settle([&] { return record.count() > 0 && unitsShown.count() > 0; }));
    EXPECT_EQ(detailLabelText(detail, u"entityTitle"_qs), u"Field guide for operators");
    // An output shows feedback units and does not ask for operator activity, unlike the goal
    // above.
    EXPECT_TRUE(rig.requestsTo(u"/api/talvik/operator-activity/artifact/field-guide"_qs).isEmpty());
    EXPECT_EQ(detailLabelText(detail, u"feedbackUnitsHeading"_qs), u"RÜCKMELDUNGEN (3)");
    ASSERT_NE(detail->findChild<QWidget *>(u"feedbackChipRow:Status"_qs), nullptr);
    ASSERT_NE(detail->findChild<QWidget *>(u"feedbackChipRow:Autor"_qs), nullptr);
    // Two revisions: both start collapsed.
    auto *r3 = detail->findChild<StudioExpandable *>(u"feedbackRevision:r3"_qs);
    ASSERT_NE(r3, nullptr);
    EXPECT_FALSE(r3->isExpanded());
    // r3 holds two of the three units, which leaves one for r2.
    EXPECT_EQ(detailLabelText(r3, u"studioExpandSubtitle"_qs), u"2 Rückmeldungen");
    // Sub-collections without "feedbacks".
    QStringList chips;
    for (auto *chip : detail->findChildren<QLabel *>()) {
        if (chip->objectName().startsWith(u"subCollection:"))
            chips << chip->objectName().mid(14);
    }
    EXPECT_EQ(chips, (QStringList{u"versions"_qs, u"revisions"_qs, u"variants"_qs, u"attachments"_qs, u"iterations"_qs}));

    // A filter without match keeps the heading's count.
    units->selectStatus(u"triaged"_qs);
    EXPECT_EQ(detailLabelText(detail, u"feedbackUnitsHeading"_qs), u"RÜCKMELDUNGEN (3)");
    EXPECT_NE(detail->findChild<QLabel *>(u"feedbackNoMatch"_qs), nullptr);
    // The rejected unit belongs to r2, so r3 disappears and a single group remains.
    units->selectStatus(u"rejected"_qs);
    auto *r2 = detail->findChild<StudioExpandable *>(u"feedbackRevision:r2"_qs);
    ASSERT_NE(r2, nullptr);
    EXPECT_TRUE(r2->isExpanded()); // alone, so open
    EXPECT_EQ(detail->findChild<StudioExpandable *>(u"feedbackRevision:r3"_qs), nullptr);
    r2->setExpanded(true);
    units->selectStatus(std::nullopt);
    rig.shoot(u"entity_detail_output"_qs);

    // A type outside the table is refused.
    EXPECT_EQ(detail->drillTo(u"mystery"_qs, u"velmora"_qs, u"x"_qs, u"X"_qs), nullptr);
    // A refused drill leaves the page stack as it was.
    EXPECT_EQ(rig.top(), detail);
    // Dialogs are top-level widgets of the application and would otherwise still be open when a
    // later test searches for one.
    for (auto *dialog : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(dialog) && dialog->isVisible())
            dialog->close();
    }
}

TEST(StudioDetail, RecordsOfTheWrongKindAndFailedLoadsShowErrorViews)
{
    StudioRig rig;
    // The answer is valid JSON, but its "data" is a text, which the reader of entity answers
    // refuses with an exception.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/entity"_qs,
                              ScriptedReply::json(R"({"key":"k","data":"text"})"));
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/feedback"_qs,
                              ScriptedReply::json(R"({"records":{"not":"a list"}})"));
    auto *detail = rig.push(new EntityDetailScreen(rig.services, rig.velmora(), u"output"_qs, u"field-guide"_qs,
                                                   u"Field guide"_qs, Json::object()));
    QSignalSpy record(detail, &EntityDetailScreen::recordSettled);
    ASSERT_TRUE(settle([&] { return record.count() > 0; }));
    auto *error = detail->findChild<halvo_log_views::InlineErrorView *>();
    ASSERT_NE(error, nullptr);
    // Without a record the page shows the error in place of its sections, not an empty set of
    // fields.
    EXPECT_EQ(detail->findChild<QWidget *>(u"entityDetailSections"_qs), nullptr);
    // Retried with a good answer, the page shows the record and the feedback
    // section its own error view (a wrong kind of answer).
    rig.coordinator.http().clearRoutes();
    // clearRoutes removed both scripted replies, so the wrong feedback answer has to be set again
    // for the second half.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/feedback"_qs,
                              ScriptedReply::json(R"({"records":{"not":"a list"}})"));
    auto *units = detail->findChild<FeedbackUnitsSection *>();
    units->reload();
    auto *retry = error->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    // The retry is picked by its text, since the error view may hold other buttons as well.
    for (auto *button : error->findChildren<QPushButton *>()) {
        if (button->text() == u"Erneut versuchen")
            button->click();
    }
    ASSERT_TRUE(settle([&] { return record.count() > 1; }));
    // An error view counts as content of the section, so this becomes true although no units could
    // be read.
    ASSERT_TRUE(settle([&] { return units->hasContent(); }));
    EXPECT_NE(units->findChild<halvo_log_views::InlineErrorView *>(), nullptr);
    EXPECT_NE(detail->findChild<QWidget *>(u"entityDetailSections"_qs), nullptr);

    // The relationships fail on their own: the rest of the page stays.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/relationships"_qs, ScriptedReply::json("{}", 503));
    // The goal brings its record along, so the 503 on the relationships is the failure under test
    // and the fields must still appear.
    auto *goal = openGoal(rig);
    QSignalSpy relationships(goal, &EntityDetailScreen::relationshipsSettled);
    ASSERT_TRUE(settle([&] { return relationships.count() > 0; }));
    EXPECT_NE(goal->findChild<QWidget *>(u"entityRelationships"_qs)->findChild<halvo_log_views::InlineErrorView *>(),
              nullptr);
    EXPECT_NE(goal->findChild<QWidget *>(u"entityField:owner"_qs), nullptr);
}

TEST(StudioSweep, AsksWithTheSelectionsAndKeepsTheUnfilteredChips)
{
    StudioRig rig;
    auto *sweep = rig.push(new TenantFeedbackScreen(rig.services, rig.velmora()));
    QSignalSpy settled(sweep, &TenantFeedbackScreen::settled);
    ASSERT_TRUE(settle([&] { return settled.count() == 1; }));
    EXPECT_EQ(detailLabelText(sweep, u"sweepSummary"_qs), u"4 Rückmeldungen in 2 Ausgaben");
    // Taken from the first answer, which had no selection, and compared with the choices after
    // filtering below.
    const QStringList statuses = sweep->statusChoices();
    EXPECT_EQ(statuses, (QStringList{u"open"_qs, u"applied"_qs, u"rejected"_qs, u"triaged"_qs}));
    rig.shoot(u"feedback_sweep"_qs);

    sweep->selectAuthor(u"jonas"_qs);
    // The waiting state is set within the call itself, before any event has run.
    EXPECT_TRUE(sweep->isWaiting());
    ASSERT_TRUE(settle([&] { return settled.count() == 2; }));
    EXPECT_EQ(sweep->statusChoices(), statuses); // kept while a selection is set
    // Both nouns switch to the singular on their own counts.
    EXPECT_EQ(detailLabelText(sweep, u"sweepSummary"_qs), u"1 Rückmeldung in 1 Ausgabe");
    sweep->selectStatus(u"open"_qs);
    ASSERT_TRUE(settle([&] { return settled.count() == 3; }));
    // No unit is both by jonas and open, so an empty answer gets a text of its own.
    EXPECT_NE(sweep->findChild<QLabel *>(u"sweepEmpty"_qs), nullptr);

    const auto asked = rig.requestsTo(u"/api/talvik/artifacts/feedback-sweep"_qs);
    ASSERT_EQ(asked.size(), 3);
    // Lists the parameter names in the order sent. A selection that is not set must leave its
    // parameter out altogether rather than send it empty.
    const auto keysOf = [](const testing::RecordedRequest &r) {
        QStringList keys;
        for (const auto &item : r.query().queryItems())
            keys << item.first;
        return keys;
    };
    EXPECT_EQ(keysOf(asked.at(0)), QStringList{u"tenant"_qs});
    EXPECT_EQ(keysOf(asked.at(1)), (QStringList{u"tenant"_qs, u"author"_qs}));
    EXPECT_EQ(keysOf(asked.at(2)), (QStringList{u"tenant"_qs, u"author"_qs, u"status"_qs}));

    // Quick changes: only the last answer shows.
    sweep->selectStatus(std::nullopt);
    sweep->selectAuthor(std::nullopt);
    // Every answer is in: the earlier ones were dropped.
    ASSERT_TRUE(settle([&] { return !sweep->isWaiting() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    EXPECT_EQ(detailLabelText(sweep, u"sweepSummary"_qs), u"4 Rückmeldungen in 2 Ausgaben");

    // The count is a text instead of an integer, which breaks the contract of feedback answers and
    // must end in the error view.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/feedback-sweep"_qs, ScriptedReply::json(R"({"count":"4"})"));
    sweep->reload();
    ASSERT_TRUE(settle([&] { return sweep->findChild<halvo_log_views::InlineErrorView *>() != nullptr; }));
}

TEST(StudioRollup, StepsTheDepthAndSharesOnlyACompletedText)
{
    StudioRig rig;
    // The fields are entity key, entity title, tenant, tenant name and entity type. With just the
    // tenant's two set, this is a roll-up of the whole tenant.
    RollupScope tenant{{}, {}, u"velmora"_qs, u"Velmora"_qs, {}};
    auto *rollup = rig.push(new RollupViewScreen(rig.services, tenant, 2));
    // There is no text yet, so there is nothing to share.
    EXPECT_FALSE(rollup->shareAction()->isEnabled());
    QSignalSpy settled(rollup, &RollupViewScreen::settled);
    ASSERT_TRUE(settle([&] { return settled.count() == 1; }));
    EXPECT_TRUE(rollup->shareAction()->isEnabled());
    auto asked = rig.requestsTo(u"/api/talvik/artifacts/rollup"_qs);
    ASSERT_EQ(asked.size(), 1);
    // Compared raw, so the order and the encoding of the parameters are part of the check.
    EXPECT_EQ(asked.at(0).rawQuery, u"tenant=velmora&depth=2");
    EXPECT_EQ(rollup->depthAction()->text(), u"Tiefe 2");
    EXPECT_EQ(rollup->findChild<halvo_pluggable_ui::PageBar *>()->titleText(), u"Velmora");
    rig.shoot(u"rollup"_qs);

    // Stepping while requests run: only the last depth shows.
    QList<int> depths;
    // Six steps run once around the cycle from 2 and end at 2 again, each without waiting for the
    // fetch before it.
    for (int i = 0; i < 6; ++i) {
        rollup->stepDepth();
        depths << rollup->depth();
    }
    EXPECT_EQ(depths, (QList<int>{3, 4, 5, 6, 1, 2}));
    // The depth can still be changed while a fetch runs; sharing is off until the text for the
    // current depth is there.
    EXPECT_TRUE(rollup->depthAction()->isEnabled());
    EXPECT_FALSE(rollup->shareAction()->isEnabled());
    // Also waits for the overtaken fetches, so the text checked below cannot be replaced by a late
    // answer for another depth.
    ASSERT_TRUE(settle([&] { return rollup->canShare() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_TRUE(testing::drainEvents());
    auto *markdown = rollup->findChild<halvo_pluggable_ui::MarkdownWithToc *>();
    ASSERT_NE(markdown, nullptr);
    EXPECT_TRUE(markdown->markdown().contains(u"Tiefe 2,"_qs));

    rollup->share();
    ASSERT_EQ(rig.platform.share->requests.size(), 1);
    EXPECT_EQ(rig.platform.share->requests.at(0).subject, u"Rollup: Velmora");
    EXPECT_EQ(rig.platform.share->requests.at(0).text, markdown->markdown());
    // The share sheet is anchored to the page's whole area, in the page's own coordinates.
    EXPECT_EQ(rig.platform.share->requests.at(0).anchor, QRect(QPoint(0, 0), rollup->size()));
    rig.platform.share->available = false;
    rollup->share(); // the error dialog, nothing handed on
    EXPECT_EQ(rig.platform.share->requests.size(), 1);

    // A layer roll-up asks with its type; an empty one explains itself.
    rig.coordinator.strategy().setEmptyRollup(u"velmora/initiative"_qs);
    RollupScope layer{{}, {}, u"velmora"_qs, u"Velmora"_qs, u"initiative"_qs};
    auto *empty = rig.push(new RollupViewScreen(rig.services, layer, 2));
    // An empty roll-up is a completed one, so sharing is possible as an action; what it does then
    // is checked below.
    ASSERT_TRUE(settle([&] { return empty->canShare(); }));
    EXPECT_EQ(rig.requestsTo(u"/api/talvik/artifacts/rollup"_qs).last().rawQuery, u"tenant=velmora&depth=2&type=initiative");
    EXPECT_NE(empty->findChild<QLabel *>(u"rollupEmpty"_qs), nullptr);
    // Sharing is made available again so that the count of 1 can only come from the roll-up being
    // empty, not from the platform.
    rig.platform.share->available = true;
    empty->share();
    EXPECT_EQ(rig.platform.share->requests.size(), 1);
    QDialog *dialog = nullptr;
    // Searched by name, because the error dialog of the failed share may still be among the
    // top-level widgets.
    for (auto *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"rollupEmptyDialog")
            dialog = qobject_cast<QDialog *>(widget);
    }
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    // Clears away whatever dialogs are left, including that of the unavailable share.
    for (auto *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            widget->close();
    }

    // A failed fetch: error view, share off, depth still available.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/rollup"_qs, ScriptedReply::text("boom", 500));
    RollupScope entity{u"goal/velmora/grow-revenue"_qs, u"Grow"_qs, {}, {}, {}};
    auto *failing = rig.push(new RollupViewScreen(rig.services, entity, 3));
    QSignalSpy failed(failing, &RollupViewScreen::settled);
    ASSERT_TRUE(settle([&] { return failed.count() == 1; }));
    // With an entity as scope the key replaces the tenant parameter, and its slashes are sent as
    // %2F.
    EXPECT_EQ(rig.requestsTo(u"/api/talvik/artifacts/rollup"_qs).last().rawQuery,
              u"key=goal%2Fvelmora%2Fgrow-revenue&depth=3");
    EXPECT_NE(failing->findChild<halvo_log_views::InlineErrorView *>(), nullptr);
    EXPECT_FALSE(failing->shareAction()->isEnabled());
    // The depth stays usable after a failure, so the user can still ask for another one.
    EXPECT_TRUE(failing->depthAction()->isEnabled());
}

// The form's schema that could not be read says so with a way to read it
// again; only the service's own "not there" reads as a form that is not
// held. Neither offers "Anlegen".
TEST(StudioCreate, AFormThatCouldNotBeReadIsNotTakenForOneThatIsNotThere)
{
    struct Case
    {
        const char *name;
        testing::ScriptedReply reply;
        QString words;
        bool retry;
    };
    // The 502 is a failure and offers the retry. The 404 has a JSON body with the service's own
    // detail and counts as an answer, for which a retry would change nothing.
    const Case cases[] = {
        {"refused", testing::ScriptedReply::text("bad gateway", 502),
         u"Das Formular für „Goals“ konnte nicht geladen werden."_qs, true},
        {"not held", testing::ScriptedReply::json(R"({"detail":"form not found"})", 404),
         u"Für „Goals“ ist kein Formular hinterlegt."_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps the scripted failure of one from reaching the other.
        StudioRig rig;
        // Matches by the end of the path; "goal-edit" is the form name derived from the type
        // "goal".
        rig.coordinator.http().failWhere(
            [](const testing::RecordedRequest &request) { return request.path.endsWith(u"/forms/goal-edit/schema"_qs); },
            c.reply);
        auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goals"_qs));
        QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
        // The signal comes after a failed read as well, so it says nothing about a form being
        // there.
        ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
        EXPECT_EQ(create->form(), nullptr);
        EXPECT_FALSE(create->createAction()->isEnabled());
        auto *error = create->findChild<halvo_log_views::InlineErrorView *>();
        ASSERT_NE(error, nullptr);
        auto *message = error->findChild<QLabel *>(u"errorMessage"_qs);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().startsWith(c.words)) << message->text().toStdString();
        auto *retry = error->findChild<QPushButton *>(u"retryButton"_qs);
        // The button may be absent or merely hidden, and both count as no retry. isVisibleTo asks
        // relative to the error view, so the answer does not depend on whether the window itself
        // is shown.
        EXPECT_EQ(retry != nullptr && retry->isVisibleTo(error), c.retry);
    }
}

// Tab goes through the form's fields to its "Anlegen" in the page's bar
// before it leaves the page.
TEST(StudioCreate, TabReachesTheCreateActionAfterTheFields)
{
    StudioRig rig;
    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goals"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    ASSERT_NE(create->form(), nullptr);
    // Keyboard focus belongs to the active window; without this, focusWidget might not report the
    // field.
    create->activateWindow();
    QWidget *title = create->form()->control(u"title"_qs)->findChild<QLineEdit *>();
    ASSERT_NE(title, nullptr);
    title->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // The limit of 20 steps ends the walk if Tab went round inside the form without reaching the
    // action. The final comparison then fails instead of the test hanging.
    for (int step = 0; step < 20 && QApplication::focusWidget() != create->createAction(); ++step) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Any stop before the action has to lie inside the form; the fields walked so far are
        // printed to show where the order broke.
        ASSERT_TRUE(create->form()->isAncestorOf(focus)) << "left the form after " << walked.join(u", "_qs).toStdString()
                                                         << " for " << focus->objectName().toStdString();
        walked << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), create->createAction());
}

// On a wide window the form stands in the readable measure, as the detail
// page beside it does, not across the whole width.
TEST(StudioCreate, TheFormStandsInTheReadableMeasureOnAWideWindow)
{
    StudioRig rig;
    // Set before the page is pushed, so the page is laid out for the wide window.
    rig.window.resize(2560, 1440);
    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goals"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    ASSERT_NE(create->form(), nullptr);
    // Waits until the page itself is wide. Checked earlier, the limit on the form's width could
    // hold just because the page was still small.
    EXPECT_TRUE(settle([&] { return create->form()->isVisible() && create->width() > 2000; }));
    EXPECT_LE(create->form()->width(), halvo_pluggable_ui::kReadableWidth);
    QWidget *title = create->form()->control(u"title"_qs)->findChild<QLineEdit *>();
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->width(), halvo_pluggable_ui::kReadableWidth);
}

// An entity written by a save whose answer did not come (a gateway
// time-out): the save after it finds the entity as this form's own and
// counts it saved, instead of the service's "entity exists".
TEST(StudioCreate, AnEntityWrittenWithoutAnAnswerIsFoundAsTheFormsOwn)
{
    StudioRig rig;
    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"plan"_qs, u"Plans"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    // Counts the posts that reach the service. A second one would be answered with the 409, so the
    // final count of 1 proves that the second save recognised the entity without writing.
    int writes = 0;
    rig.coordinator.http().onHandler(u"POST"_qs, u"/api/talvik/artifacts/entity-write"_qs,
                                     [&](const testing::RecordedRequest &) {
                                         if (++writes > 1)
                                             return testing::ScriptedReply::json(R"({"detail":"entity exists"})", 409);
                                         // Stores the entity and then reports a time-out: the
                                         // state in which the client cannot know whether its write
                                         // went through.
                                         rig.coordinator.strategy().addEntity(u"plan"_qs, u"velmora"_qs, u"nachtplan"_qs,
                                                                              Json{{"title", "Nachtplan"}});
                                         return testing::ScriptedReply::text("gateway time-out", 504);
                                     });
    QSignalSpy created(create, &EntityCreateScreen::created);
    QSignalSpy done(create, &EntityCreateScreen::submitSettled);
    // Started detached, because the test has to find and close the failure dialog while the submit
    // is still under way.
    halvo_log::runDetached(create->submit(Json{{"title", "Nachtplan"}}));
    QString said;
    // The condition has a side effect: it collects the dialog's texts and closes it on the first
    // turn in which one is visible.
    ASSERT_TRUE(settle([&] {
        for (auto *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                for (QLabel *label : widget->findChildren<QLabel *>())
                    said += label->text();
                widget->close();
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(said.contains(u"vielleicht trotzdem gespeichert"_qs)) << said.toStdString();
    ASSERT_TRUE(settle([&] { return done.count() == 1; }));

    halvo_log::runDetached(create->submit(Json{{"title", "Nachtplan"}}));
    bool refused = false;
    // Any dialog that appears is noted and closed, so that a wrong refusal shows up in the check
    // below instead of leaving the submit waiting for the user.
    ASSERT_TRUE(settle([&] {
        for (auto *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                refused = true;
                widget->close();
            }
        }
        return done.count() == 2;
    }));
    EXPECT_FALSE(refused);
    // Two submits, one created signal: the first ended in the time-out, the second found the
    // stored entity.
    EXPECT_EQ(created.count(), 1) << "the entity found stored was not taken as saved";
    EXPECT_EQ(writes, 1);
}

// After a save without an answer, only the fleet's own "not there" lets the
// next save write again: a 404 page in front of the look-up is a failure, said,
// and nothing is written a second time.
TEST(StudioCreate, ALookUpAnsweredByA404PageWritesNothingAgain)
{
    StudioRig rig;
    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"plan"_qs, u"Plans"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    // This time nothing is stored behind the 504, so the entity really is absent; the page still
    // may not conclude that from the HTML 404.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/artifacts/entity-write"_qs,
                              testing::ScriptedReply::text("gateway time-out", 504));
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/entity"_qs,
                              testing::ScriptedReply{404, {{"Content-Type", "text/html"}}, "<html><h1>Not Found</h1></html>"});
    QSignalSpy created(create, &EntityCreateScreen::created);
    QSignalSpy done(create, &EntityCreateScreen::submitSettled);
    // Closes one visible dialog and reports whether there was one, which lets settle use it
    // directly as its condition.
    const auto closeDialog = [] {
        for (auto *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                widget->close();
                return true;
            }
        }
        return false;
    };
    halvo_log::runDetached(create->submit(Json{{"title", "Nachtplan"}}));
    ASSERT_TRUE(settle(closeDialog));
    ASSERT_TRUE(settle([&] { return done.count() == 1; }));

    // The second submit starts with the look-up, because the first one left open whether the
    // entity exists.
    halvo_log::runDetached(create->submit(Json{{"title", "Nachtplan"}}));
    ASSERT_TRUE(settle(closeDialog)) << "the failed look-up was not said";
    ASSERT_TRUE(settle([&] { return done.count() == 2; }));
    EXPECT_EQ(created.count(), 0);
    // The look-up did go out, and the number of posts stayed at 1: the submit stopped between the
    // two.
    EXPECT_FALSE(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/artifacts/entity"_qs).isEmpty());
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/artifacts/entity-write"_qs).size(), 1);
}

TEST(StudioCreate, WritesFromTheTitleAndKeepsTheFormOnRefusal)
{
    StudioRig rig;
    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goals"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    ASSERT_NE(create->form(), nullptr);
    EXPECT_TRUE(create->createAction()->isEnabled());
    EXPECT_EQ(create->findChild<halvo_pluggable_ui::PageBar *>()->titleText(), u"+ Goals · Velmora");
    rig.shoot(u"entity_create"_qs);

    // A status picked leaves the untouched title without a message; a check
    // of the form gives it one, in German as the page.
    auto *status = dynamic_cast<halvo_smart_forms::ChoiceControl *>(create->form()->control(u"status"_qs));
    ASSERT_NE(status, nullptr);
    // Changing one field must not run the checks of the others; the title gets its message from
    // validate below.
    status->choose(1);
    EXPECT_EQ(create->form()->control(u"title"_qs)->errorText(), u"");
    EXPECT_FALSE(create->form()->formState()->validate());
    EXPECT_EQ(create->form()->control(u"title"_qs)->errorText(), u"Dieses Feld darf nicht leer sein.");

    // Without a title nothing is sent: a note says what to do in the form's
    // German, not a failure with a code.
    halvo_log::runDetached(create->submit(Json::object()));
    ASSERT_TRUE(settle([&] { return halvo_pluggable_ui::MessageBar::current(create) != nullptr; }));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(create)->text(),
              u"Bitte einen Titel eingeben: ohne Titel lässt sich „Goals“ nicht anlegen."_qs);
    // The message bar is the whole response; a dialog would present a field left blank as an
    // error.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog *>(widget) && widget->isVisible()) << "a failure dialog for a missing title";
    EXPECT_TRUE(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/artifacts/entity-write"_qs).isEmpty());

    QSignalSpy created(create, &EntityCreateScreen::created);
    // The page closes itself after a successful save and may be deleted, which a guarded pointer
    // notices.
    QPointer<EntityCreateScreen> page(create);
    // Tries what the write body must drop: the slug "mine", the empty description and the null
    // owner.
    testing::runTask(create->submit(Json{{"title", " Über Größe & Maß "}, {"slug", "mine"}, {"description", ""},
                                         {"status", "draft"}, {"owner", nullptr}}));
    ASSERT_EQ(created.count(), 1);
    const auto posts = rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/artifacts/entity-write"_qs);
    ASSERT_EQ(posts.size(), 1);
    // The slug comes from the title: lower case, "ü" to "ue", "ö" to "oe", "ß" to "ss", the run "
    // & " to a single "-" and the outer blanks gone, which gives "ueber-groesse-mass". The title
    // in the body keeps its blanks. With "overwrite" false, a second entity of that slug is
    // refused, which the next part relies on.
    EXPECT_EQ(Json::parse(posts.at(0).body.toStdString()),
              (Json{{"entity_type", "goal"},
                    {"tenant", "velmora"},
                    {"slug", "ueber-groesse-mass"},
                    {"body", Json{{"title", " Über Größe & Maß "}, {"status", "draft"}}},
                    {"overwrite", false}}));
    EXPECT_TRUE(rig.coordinator.strategy().hasFile(u"velmora/goals/ueber-groesse-mass/goal.yaml"_qs));
    // Closing the page takes effect in the event loop, so one round runs before the top page is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_NE(rig.top(), page.data());

    // The same title again: refused (exists); the page stays with its values.
    auto *again = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goals"_qs));
    QSignalSpy againSchema(again, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return againSchema.count() == 1; }));
    QSignalSpy againDone(again, &EntityCreateScreen::submitSettled);
    // Without the outer blanks the title still yields the same slug, so the write meets the entity
    // stored above.
    halvo_log::runDetached(again->submit(Json{{"title", "Über Größe & Maß"}}));
    // Holds as soon as submit has been started: the action is hidden at once, so a second click
    // cannot send the form twice.
    EXPECT_TRUE(again->isSubmitting());
    EXPECT_FALSE(again->createAction()->isVisible());
    ASSERT_TRUE(settle([&] {
        for (auto *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                widget->close();
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(settle([&] { return againDone.count() == 1; }));
    // After the refusal the same page is on top and ready for another attempt.
    EXPECT_EQ(rig.top(), again);
    EXPECT_FALSE(again->isSubmitting());
    EXPECT_TRUE(again->createAction()->isEnabled());

    // No schema for the type: the view without retry, the action off.
    auto *unknown = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"mystery"_qs, u"mystery"_qs));
    QSignalSpy unknownSchema(unknown, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return unknownSchema.count() == 1; }));
    auto *missing = unknown->findChild<halvo_log_views::InlineErrorView *>();
    ASSERT_NE(missing, nullptr);
    // Trying again cannot bring up a form that does not exist, so no such button may be offered.
    for (auto *button : missing->findChildren<QPushButton *>())
        EXPECT_NE(button->text(), u"Erneut versuchen");
    EXPECT_FALSE(unknown->createAction()->isEnabled());
}

namespace {

// The start page of the application around the studio, with a conversation
// of its own.
class HomeStandIn final : public halvo_pluggable_ui::UIPlugin
{
public:
    QString id() const override { return u"home"_qs; }
    QString displayName() const override { return u"Home"_qs; }
    QString routePath() const override { return {}; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override
    {
        return {{.id = id(), .label = displayName(), .icon = MaterialIcon("home"), .selectedIcon = MaterialIcon("home"),
                 .route = u"/"_qs}};
    }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override
    {
        return new QLabel(u"home"_qs, context.parent);
    }
    // A fixed key for the home page, so a return to it can be told apart from the studio's
    // "plugin:" session.
    QString chatSessionKey(const halvo_pluggable_ui::BuildContext &) const override
    {
        return u"coordination-tarvek-olund"_qs;
    }
};

// The studio plug-in in a shell (and, with `withHome`, a home page at "/"),
// signed in to the rig's coordinator.
struct StudioShell
{
    StudioShell(StudioRig &rig, const QString &initialRoute, bool withHome)
        : settings(std::make_shared<halvo_ai_kavra_app::StorageService>(devicePlatform.preferences,
                                                                         devicePlatform.keyStore),
                   [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; }, QString())
    {
        // Runs to its end before the application is built, so the first requests of its pages
        // already carry the key.
        testing::runTask(settings.setApiKey(studio_testing::kStudioKey));
        StudioEnvironment environment;
        environment.services = rig.services;
        // The rig's chat is taken out; the plug-in puts in the chat of the shell, and that is the
        // one chatKey reads.
        environment.services.chat.reset();
        // A plain pointer to a member: the settings must live as long as the application that uses
        // them.
        environment.settings = &settings;
        environment.fleetApiUrl = rig.coordinator.baseUrl().toString();
        halvo_pluggable_ui::PluggableApp::Setup setup;
        if (withHome)
            setup.plugins.append(std::make_shared<HomeStandIn>());
        setup.plugins.append(std::make_shared<KavraStrategyStudioPlugin>(environment, QString()));
        setup.usePortal = false;
        setup.chatPanelBuilder = [](const halvo_pluggable_ui::BuildContext &,
                                    const halvo_pluggable_ui::UIPluginRegistry &) { return new QLabel(u"chat"_qs); };
        setup.config.initialRoute = initialRoute;
        app = std::make_unique<halvo_pluggable_ui::PluggableApp>(std::move(setup));
        app->resize(1100, 760);
        app->show();
        QCoreApplication::processEvents();
    }

    QString chatKey() { return app->providers().read(halvo_pluggable_ui::chatProvider).state().sessionKey; }

    // The page on top of the studio's stack that is shown.
    QWidget *studioTop() const
    {
        // A route pushed over another leaves the lower navigator in the widget tree, so there can
        // be more than one by this name; the visible one is the one the user sees.
        for (auto *navigator : app->findChildren<halvo_pluggable_ui::RootNavigator *>(u"studioNavigator"_qs)) {
            if (navigator->isVisible())
                return navigator->currentWidget();
        }
        return nullptr;
    }

    // Clicks the button `name` of the page on top of the studio's stack.
    bool clickOnStudioTop(const QString &name) const
    {
        QWidget *top = studioTop();
        auto *button = top ? top->findChild<QAbstractButton *>(name) : nullptr;
        if (!button)
            return false;
        button->click();
        QCoreApplication::processEvents();
        return true;
    }

    // Sends a mouse click to a button of the shell around the pages, and refuses a hidden one,
    // which a user could not reach.
    bool clickInShell(const QString &name) const
    {
        auto *button = app->findChild<QAbstractButton *>(name);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return true;
    }

    // The order matters: settings is built from devicePlatform, and app uses settings. Members are
    // destroyed in reverse, so the application goes first.
    platform::FakePlatform devicePlatform;
    halvo_ai_kavra_app::SettingsNotifier settings;
    std::unique_ptr<halvo_pluggable_ui::PluggableApp> app;
};

} // namespace

TEST(StudioChatScope, TheShownPageTalksInItsOwnSessionHoweverThePageBeforeWasLeft)
{
    StudioRig rig;
    StudioShell shell(rig, u"/"_qs, true);
    const QString home = u"coordination-tarvek-olund"_qs;
    const QString studio = u"plugin:kavra-strategy-studio"_qs;
    const QString halvo = u"strategy-studio:tenant=halvo"_qs;
    // The chat reaches `key` and stays there once the pages left have gone
    // and what they queued has run.
    const auto talksIn = [&](const QString &key) -> ::testing::AssertionResult {
        // The result is not needed: after a time-out the check below reports the session actually
        // in use.
        settle([&] { return shell.chatKey() == key; }, 2000);
        // What the pages left queued (their deletion, the syncs it asks for)
        // runs before the key is read again.
        for (int turn = 0; turn < 3; ++turn) {
            // processEvents leaves deferred deletions alone, so they are sent explicitly. Several
            // turns are run because a page's deletion can queue a further sync of the chat.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        if (shell.chatKey() == key)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "talks in " << shell.chatKey().toStdString();
    };
    // Goes from the hub to a tenant, its goals and the form for a new one, and stops at the first
    // step that fails. It waits for the tenant's session in between, so the form opens with that
    // switch already done.
    const auto openGoalsForm = [&] {
        return shell.clickOnStudioTop(u"tenantTile:halvo"_qs) && talksIn(halvo)
               && shell.clickOnStudioTop(u"layerTile:Goals"_qs) && shell.clickOnStudioTop(u"entityCreateOpen"_qs)
               && qobject_cast<EntityCreateScreen *>(shell.studioTop());
    };
    ASSERT_TRUE(talksIn(home));

    // The rail, from the new-goal form of a tenant.
    ASSERT_TRUE(shell.clickInShell(u"navItem:kavra-strategy-studio"_qs));
    EXPECT_TRUE(talksIn(studio));
    ASSERT_TRUE(openGoalsForm());
    EXPECT_TRUE(talksIn(halvo));
    // Leaves by way of the shell with the form still open, so no studio page is closed one by one.
    ASSERT_TRUE(shell.clickInShell(u"navItem:home"_qs));
    EXPECT_TRUE(talksIn(home));

    // Back, from a tenant's page of a route pushed over home.
    shell.app->router().push(u"/strategy-studio"_qs);
    EXPECT_TRUE(talksIn(studio));
    ASSERT_TRUE(shell.clickOnStudioTop(u"tenantTile:halvo"_qs));
    EXPECT_TRUE(talksIn(halvo));
    ASSERT_TRUE(shell.clickInShell(u"appBarBack"_qs));
    EXPECT_TRUE(talksIn(home));

    // A form closed: the tenant's page below it talks on.
    ASSERT_TRUE(shell.clickInShell(u"navItem:kavra-strategy-studio"_qs));
    ASSERT_TRUE(openGoalsForm());
    // Closes just the form. The page below belongs to the same tenant, so its session has to
    // survive the form's removal.
    closeStudioPage(shell.studioTop());
    EXPECT_TRUE(talksIn(halvo));

    // A detail pushed as a route of its own over the tenant's list: its
    // tenant's chat, and the list's again once it is closed.
    shell.app->router().push(u"/strategy-studio/goal/quenlo/grow-revenue"_qs);
    EXPECT_TRUE(talksIn(u"strategy-studio:tenant=quenlo"_qs));
    closeStudioPage(shell.studioTop());
    // The location shows that closing the page removed the route too, and did not leave an empty
    // one on top.
    ASSERT_EQ(shell.app->router().location(), u"/strategy-studio");
    EXPECT_TRUE(talksIn(halvo));

    // The list and the hub closed: the studio's own.
    closeStudioPage(shell.studioTop());
    closeStudioPage(shell.studioTop());
    EXPECT_TRUE(talksIn(studio));
}

// The path holds just type, tenant and slug, so the page has to find out the colour and the record
// by itself.
TEST(StudioRoute, TheRecentStripsPathOpensTheDetailWithTheTenantsColour)
{
    StudioRig rig;
    StudioShell shell(rig, u"/strategy-studio"_qs, false);
    halvo_pluggable_ui::PluggableApp &app = *shell.app;
    app.router().push(u"/strategy-studio/goal/quenlo/grow-revenue"_qs);
    EntityDetailScreen *detail = nullptr;
    // The condition also stores the page found, since the route may be built in a later turn.
    ASSERT_TRUE(settle([&] { return (detail = app.findChild<EntityDetailScreen *>()) != nullptr; }));
    EXPECT_EQ(detail->entityKey(), u"goal/quenlo/grow-revenue");
    EXPECT_EQ(detail->title(), u"grow-revenue"); // no visit recorded: the slug
    // Opened by path, the page takes the colour of its own tenant; the drill in the first chat
    // test kept the colour of the tenant it came from.
    EXPECT_EQ(detail->tenantColor(), QColor::fromRgba(0xFF0891B2));
    EXPECT_TRUE(detail->loadsRecord());
    const auto &chat = app.providers().read(halvo_pluggable_ui::chatProvider);
    ASSERT_TRUE(settle([&] { return chat.state().sessionKey == u"strategy-studio:tenant=quenlo"; }));
    // The slug is a provisional title, replaced once the record has arrived. The label is looked
    // up anew in each round, as it may not exist yet.
    ASSERT_TRUE(settle([&] {
        auto *title = detail->findChild<QLabel *>(u"entityTitle"_qs);
        return title && title->text() == u"Grow recurring revenue";
    }));
    // Back leaves the route.
    closeStudioPage(detail);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.router().location(), u"/strategy-studio");
}
