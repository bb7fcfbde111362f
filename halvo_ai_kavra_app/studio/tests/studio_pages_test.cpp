/*
 * Drives the studio's pages as live widgets on a StudioRig, whose scripted coordinator answers
 * their requests. A test pushes a page, waits with settle until a signal spy or a visible state
 * shows that loading is over, then clicks and reads the result back through object names. Pages
 * opened on the way are closed again where a later step needs the one below. Each test builds its
 * own rig, so nothing carries over between them. The later layout tests measure drawn text against
 * the room its widget gives it.
 */
#include "halvo_ai_kavra_app/studio/tests/studio_rig.h"

#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/studio/views/artifact_type_overview_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_create_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_list_screen.h"
#include "halvo_ai_kavra_app/studio/views/pending_attachments_header.h"
#include "halvo_ai_kavra_app/studio/views/rollup_view_screen.h"
#include "halvo_ai_kavra_app/studio/views/strategy_studio_screen.h"
#include "halvo_ai_kavra_app/studio/views/tenant_hub_screen.h"
#include "halvo_ai_kavra_app/studio/views/tenant_picker.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/run_task.h"
#include "testing/screen_sizes.h"
#include "testing/text_fonts.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDialog>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::studio;
using halvo_base::Json;
using studio_testing::settle;
using studio_testing::StudioRig;
using testing::ScriptedReply;

namespace {

// A clock that stands still.
class PagesFixedClock final : public halvo_base::Clock
{
public:
    explicit PagesFixedClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    // The same instant comes back at each call, so nothing derived from the time can shift while a
    // test runs.
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// Bundles a settings notifier with the fake platform it stores its values on, so that a test can
// set an API key without touching real preferences.
struct PagesSettings
{
    // The callback handed over finishes at once without a value, so the notifier gets nothing from
    // that side.
    PagesSettings()
        : notifier(std::make_shared<halvo_ai_kavra_app::StorageService>(platform.preferences, platform.keyStore),
                   [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; }, QString())
    {
    }
    // Has to stay above the notifier: members are built in the order of their declaration, and the
    // notifier's storage is made from this platform's preferences and key store.
    platform::FakePlatform platform;
    halvo_ai_kavra_app::SettingsNotifier notifier;
};

// Two recorded visits, so that the strips of the picker and the hub show.
void pagesRecordVisits(halvo_ai_kavra_app::RecentEntitiesService &recent, StudioRig &rig)
{
    // The service needs its client and user before it can record. The two visits lie a minute
    // apart, which gives them a definite order in time. The rig keeps a bare pointer to the
    // service, so the caller's object must live as long as pages use it.
    recent.configure(rig.services.client.get(), [] { return u"u-demo"_qs; });
    testing::runTask(recent.record({u"output"_qs, u"velmora"_qs, u"field-guide"_qs, u"Field guide for operators"_qs,
                                    QDateTime::currentDateTime().addSecs(-60)}));
    testing::runTask(recent.record({u"goal"_qs, u"velmora"_qs, u"grow-revenue"_qs, u"Grow recurring revenue"_qs,
                                    QDateTime::currentDateTime()}));
    rig.services.recent = &recent;
}

// Reads titles in the order of the list's entries, so comparing the result checks the sorting too.
QStringList pagesEntryTitles(const EntityListScreen &list)
{
    QStringList titles;
    for (const auto &entry : list.entries())
        titles << entry.title;
    return titles;
}

} // namespace

TEST(StudioEntry, NeedsAKeyAndRebuildsThePickerWithANewClientWhenItChanges)
{
    StudioRig rig;
    halvo_ai_kavra_app::RecentEntitiesService recent;
    pagesRecordVisits(recent, rig);
    PagesSettings settings;
    StudioEnvironment environment;
    // This copies the services, so the visits have to be recorded first: the pointer to the recent
    // service is set on the rig's own set and would not reach a copy made earlier.
    environment.services = rig.services;
    environment.settings = &settings.notifier;
    environment.fleetApiUrl = rig.coordinator.baseUrl().toString();
    auto *screen = new StrategyStudioScreen(environment);
    rig.push(screen);
    // Without a key there is a hint in place of the picker, and no client exists yet.
    auto *noKey = screen->findChild<QWidget *>(u"studioNoApiKey"_qs);
    ASSERT_NE(noKey, nullptr);
    // In the studio's German.
    EXPECT_EQ(noKey->findChild<QLabel *>(u"studioNoApiKeyText"_qs)->text(), u"Zuerst in den Einstellungen den API-Schlüssel hinterlegen."_qs);
    EXPECT_EQ(screen->client(), nullptr);

    testing::runTask(settings.notifier.setApiKey(u"   "_qs)); // blanks are a key
    auto *picker = screen->findChild<TenantPicker *>();
    ASSERT_NE(picker, nullptr);
    auto first = screen->client();
    ASSERT_NE(first, nullptr);
    QStringList slugs;
    for (auto *tile : picker->tiles())
        slugs << tile->tenant().slug;
    EXPECT_EQ(slugs, (QStringList{u"halvo"_qs, u"velmora"_qs, u"quenlo"_qs, u"drovani"_qs, u"tarvek-r-olund"_qs,
                                  u"altrevo"_qs}));
    // Four columns at the rig's initial window size.
    EXPECT_EQ(picker->columns(), 4);

    testing::runTask(settings.notifier.setApiKey(studio_testing::kStudioKey));
    // The picker is looked up again because the changed key has rebuilt it; the pointer from above
    // belongs to the earlier one.
    picker = screen->findChild<TenantPicker *>();
    auto *hub = qobject_cast<TenantHubScreen *>(picker->openTenant(studioTenants().at(1)));
    ASSERT_NE(hub, nullptr);
    auto hubClient = screen->client();
    EXPECT_NE(hubClient, first);
    // A new key rebuilds the picker; the open hub keeps its page and client.
    testing::runTask(settings.notifier.setApiKey(u"another"_qs));
    EXPECT_NE(screen->client(), hubClient);
    EXPECT_EQ(screen->navigator()->currentWidget(), hub);
    // Two pages: the rebuilt picker at the bottom and the hub above it.
    EXPECT_EQ(screen->navigator()->count(), 2);
    rig.window.resize(1280, 800);
    closeStudioPage(hub);
    // Runs what closing the page has queued before the navigator is asked for its current widget.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->navigator()->currentWidget(), screen->findChild<TenantPicker *>());
    // The strip fills from an asynchronous load and may exist while still hidden, so waiting for
    // its mere presence would take the picture too early.
    ASSERT_TRUE(settle([&] {
        auto *strip = screen->findChild<QWidget *>(u"recentEntitiesStrip"_qs);
        return strip && !strip->isHidden();
    }));
    rig.shoot(u"tenant_picker"_qs);
}

// Walks through all 13 layers, since a wrong directory or file name in one entry would otherwise
// show only as an empty list.
TEST(StudioHub, OpensEveryLayerWithItsOwnDirectoryAndTheTenantsColour)
{
    StudioRig rig;
    halvo_ai_kavra_app::RecentEntitiesService recent;
    pagesRecordVisits(recent, rig);
    auto *hub = rig.push(new TenantHubScreen(rig.services, rig.velmora()));
    ASSERT_TRUE(settle([&] {
        auto *strip = hub->findChild<QWidget *>(u"recentEntitiesStrip"_qs);
        return strip && !strip->isHidden();
    }));
    ASSERT_EQ(hub->tiles().size(), 13);
    // The chat key is set some time after the page is pushed, hence the wait instead of a direct
    // comparison.
    ASSERT_TRUE(settle([&] { return rig.chatKey() == u"strategy-studio:tenant=velmora"; }));
    rig.shoot(u"tenant_hub"_qs);
    // Each round opens a page, checks it and closes it again, so that the next click starts from
    // the hub. Without the closing, pages would pile up and the top one would no longer belong to
    // the clicked tile alone.
    for (auto *tile : hub->tiles()) {
        const EntityLayer layer = tile->layer();
        tile->click();
        QWidget *page = rig.top();
        // One layer kind leads to the dashboard; the others share the list screen and differ only
        // in the values passed to it.
        if (layer.opensDashboard) {
            EXPECT_NE(qobject_cast<ArtifactTypeOverviewScreen *>(page), nullptr);
        } else {
            auto *list = qobject_cast<EntityListScreen *>(page);
            ASSERT_NE(list, nullptr) << layer.label.toStdString();
            EXPECT_EQ(list->dir(), layer.dir);
            EXPECT_EQ(list->fileName(), layer.fileName);
            EXPECT_EQ(list->entityType(), layer.entityType);
            // The colour comes from the tenant, not from the layer whose tile was clicked.
            EXPECT_EQ(list->tenant().tenantColor, rig.velmora().tenantColor);
        }
        closeStudioPage(page);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(hub->tiles().at(0)->layer().fileName, u"theme.yaml");
    // The list and the hub share the tenant's chat.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(rig.chatKey(), u"strategy-studio:tenant=velmora");
    auto *rollup = qobject_cast<RollupViewScreen *>(hub->openRollup());
    ASSERT_NE(rollup, nullptr);
    // A rollup opened from the hub starts at depth 2 and covers the whole tenant, so its chat key
    // ends with the slug and names no layer.
    EXPECT_EQ(rollup->depth(), 2);
    EXPECT_EQ(rollup->scope().chatKey(), u"strategy-studio:rollup:velmora");
}

TEST(StudioList, ShowsTheLayerSortedWithStatusChipsAndReloadsAfterACreation)
{
    StudioRig rig;
    auto *list = rig.push(new EntityListScreen(rig.services, rig.velmora(), u"goal"_qs, u"goals"_qs, u"goal.yaml"_qs));
    // Made before any events run, so that the signal of the first load cannot slip past.
    QSignalSpy settled(list, &EntityListScreen::settled);
    ASSERT_TRUE(settle([&] { return settled.count() == 1; }));
    // Entries are sorted by title.
    EXPECT_EQ(pagesEntryTitles(*list),
              (QStringList{u"Grow recurring revenue"_qs, u"Reduce operational toil"_qs, u"Zeta expansion"_qs}));
    EXPECT_EQ(list->findChild<halvo_pluggable_ui::PageBar *>()->titleText(), u"Goals · Velmora");
    auto *zeta = list->findChild<QAbstractButton *>(u"entityRow:zeta-expansion"_qs);
    ASSERT_NE(zeta, nullptr);
    // This goal's chip shows the number 2, the value its record holds as "maturity", whereas the
    // next one shows a status word.
    EXPECT_EQ(zeta->findChild<QLabel *>(u"entityStatusChip"_qs)->text(), u"2");
    EXPECT_EQ(list->findChild<QAbstractButton *>(u"entityRow:reduce-toil"_qs)
                  ->findChild<QLabel *>(u"entityStatusChip"_qs)
                  ->text(),
              u"draft");
    rig.shoot(u"entity_list"_qs);

    // A row opens the detail with the record from the YAML file.
    zeta->click();
    auto *detail = qobject_cast<EntityDetailScreen *>(rig.top());
    ASSERT_NE(detail, nullptr);
    // The list hands the record it already has to the detail, so the detail does not fetch it
    // again.
    EXPECT_FALSE(detail->loadsRecord());
    EXPECT_EQ(detail->data()["maturity"], 2);
    closeStudioPage(detail);
    QCoreApplication::processEvents();

    // Creating reloads the list; a retry in between is dropped.
    auto *create = qobject_cast<EntityCreateScreen *>(list->openCreate());
    ASSERT_NE(create, nullptr);
    // The form is ready only once its schema is in; submitting has to wait for that.
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    // Starts a load that the creation then overtakes. Its outcome must neither replace the newer
    // list nor be reported as settled.
    list->reload();
    testing::runTask(create->submit(Json{{"title", "Alpha launch"}}));
    ASSERT_TRUE(settle([&] { return pagesEntryTitles(*list).contains(u"Alpha launch"_qs); }));
    EXPECT_EQ(pagesEntryTitles(*list).first(), u"Alpha launch");
    // Every answer is in: the retry in between was dropped.
    ASSERT_TRUE(settle([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_TRUE(testing::drainEvents());
    // One signal for the first load and one for the reload after the creation, though three loads
    // were started. The count is read only after all loads have finished and the events are
    // drained; otherwise a late third signal would go unnoticed.
    EXPECT_EQ(settled.count(), 2);

    // A layer without its directory is empty; another failure offers a retry.
    auto *plans = rig.push(new EntityListScreen(rig.services, rig.velmora(), u"goal"_qs, u"no-such-dir"_qs, u"goal.yaml"_qs));
    ASSERT_TRUE(settle([&] { return !plans->isLoading(); }));
    auto *empty = plans->findChild<QLabel *>(u"entityListEmpty"_qs);
    ASSERT_NE(empty, nullptr);
    // A directory that is not there counts as an empty layer and gets the friendly text, not an
    // error.
    EXPECT_EQ(empty->text(), u"Keine Goals in Velmora angelegt.");
    // The failing route must be in place before the page is pushed, because the page starts
    // loading on its own.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/files/velmora/plans"_qs, ScriptedReply::json("{}", 500));
    auto *failing = rig.push(new EntityListScreen(rig.services, rig.velmora(), u"plan"_qs, u"plans"_qs, u"plan.yaml"_qs));
    ASSERT_TRUE(settle([&] { return !failing->isLoading(); }));
    EXPECT_NE(failing->findChild<halvo_log_views::InlineErrorView *>(), nullptr);
}

TEST(StudioDashboard, ShowsTypesThenCardsAndKeepsChoicesOverAFailedReload)
{
    StudioRig rig;
    PagesFixedClock clock(QDateTime::currentDateTime());
    auto *dashboard = rig.push(new ArtifactTypeOverviewScreen(rig.services, rig.velmora(), clock));
    QSignalSpy settled(dashboard, &ArtifactTypeOverviewScreen::settled);
    ASSERT_TRUE(settle([&] { return settled.count() == 1; }));
    // Fatal when unset, since the next line reads through the optional.
    ASSERT_TRUE(dashboard->records().has_value());
    EXPECT_EQ(dashboard->records()->size(), 6);
    EXPECT_EQ(dashboard->columns(), 4);
    EXPECT_EQ(dashboard->findChild<QLabel *>(u"dashboardFigure:Artifacts"_qs)->text(), u"6");
    EXPECT_EQ(dashboard->findChild<QLabel *>(u"dashboardFigure:offene Reqs"_qs)->text(), u"10");
    // The code repos (two) come first.
    auto *tile = dashboard->findChild<QAbstractButton *>(u"dashboardType:code-repo"_qs);
    ASSERT_NE(tile, nullptr);
    rig.shoot(u"artifact_dashboard"_qs);
    rig.window.resize(700, 800);
    QCoreApplication::processEvents();
    // At 700 pixels the four columns shrink to three.
    EXPECT_EQ(dashboard->columns(), 3);
    rig.window.resize(1280, 800);
    QCoreApplication::processEvents();

    // The tiles were made anew with each change of the column count.
    tile = dashboard->findChild<QAbstractButton *>(u"dashboardType:code-repo"_qs);
    ASSERT_NE(tile, nullptr);
    tile->click();
    EXPECT_EQ(dashboard->selectedType(), u"code-repo");
    // The finished runbook passes this filter and the billing service does not, so both sides of
    // the condition are covered.
    dashboard->setFilter(DashStatusFilter::done);
    dashboard->setSort(DashSortBy::title);
    ASSERT_NE(dashboard->findChild<QWidget *>(u"dashboardCard:ops-runbook"_qs), nullptr);
    EXPECT_EQ(dashboard->findChild<QWidget *>(u"dashboardCard:billing-service"_qs), nullptr);
    dashboard->setFilter(DashStatusFilter::all);
    rig.shoot(u"artifact_dashboard_list"_qs);
    // Set back after the picture with all cards, so that the reload below has a filter other than
    // "all" to preserve.
    dashboard->setFilter(DashStatusFilter::done);

    // A failed reload shows the failure's text and "Retry"; the next success
    // brings back type, filter and sort.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/artifacts/dashboard"_qs, ScriptedReply::text("down", 503));
    dashboard->reload();
    // The loading state is visible straight after the call, before any event has run.
    EXPECT_TRUE(dashboard->isLoading());
    ASSERT_TRUE(settle([&] { return settled.count() == 2; }));
    auto *errorText = dashboard->findChild<QLabel *>(u"dashboardErrorText"_qs);
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText->text(), u"Der Dienst ist gerade nicht erreichbar.");
    EXPECT_EQ(dashboard->findChild<QPushButton *>(u"dashboardRetry"_qs)->text(), u"Erneut versuchen");
    // Takes the scripted 503 away, so that the retry gets the rig's normal answer again.
    rig.coordinator.http().clearRoutes();
    dashboard->findChild<QPushButton *>(u"dashboardRetry"_qs)->click();
    ASSERT_TRUE(settle([&] { return settled.count() == 3; }));
    // Type, filter and sort outlive the failure because they are kept apart from the loaded
    // records.
    EXPECT_EQ(dashboard->selectedType(), u"code-repo");
    EXPECT_EQ(dashboard->filter(), DashStatusFilter::done);
    EXPECT_EQ(dashboard->sort(), DashSortBy::title);
    EXPECT_NE(dashboard->findChild<QWidget *>(u"dashboardCard:ops-runbook"_qs), nullptr);

    // A card opens the artifact's detail, which loads its record.
    auto *card = dashboard->findChild<QAbstractButton *>(u"dashboardCard:ops-runbook"_qs);
    card->click();
    auto *detail = qobject_cast<EntityDetailScreen *>(rig.top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->entityKey(), u"artifact/velmora/ops-runbook");
    // Unlike a row of the entity list, a card does not pass the full record along, so the detail
    // has to load it under its key.
    EXPECT_TRUE(detail->loadsRecord());
    closeStudioPage(detail);
    QCoreApplication::processEvents();
    // The back arrow first leaves the type.
    dashboard->findChild<halvo_pluggable_ui::PageBar *>()->backRequested();
    EXPECT_FALSE(dashboard->selectedType().has_value());
    // Back is handled inside the page while a type is chosen: the choice is dropped, and the
    // dashboard itself remains on top.
    EXPECT_EQ(rig.top(), dashboard);
}

TEST(StudioAttachments, TheHeaderFollowsTheStagedList)
{
    StudioRig rig;
    halvo_ai_kavra_app::PendingAttachmentsNotifier pending;
    halvo_pluggable_ui::ChatPanelOptions options;
    options.input.attachmentsHeader = new halvo_ai_kavra_app::PendingAttachmentsHeader(pending);
    // The typed pointer is taken before the options are moved into the panel; afterwards they
    // should no longer be read.
    auto *header = static_cast<halvo_ai_kavra_app::PendingAttachmentsHeader *>(options.input.attachmentsHeader);
    auto *panel = new halvo_pluggable_ui::ChatPanel(*rig.chat, std::move(options));
    rig.push(panel);
    EXPECT_EQ(header->count(), 0);
    // With nothing staged the header takes no height, so the chat input looks as it does without
    // one.
    EXPECT_EQ(header->height(), 0);
    // Encodes a real PNG in memory, because the row of attachments is to be drawn with actual
    // pictures and not with invented bytes.
    const auto image = [](const QString &id, const QColor &color) {
        QImage picture(200, 140, QImage::Format_RGB32);
        picture.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        halvo_pluggable_ui::ChatAttachment attachment;
        attachment.id = id;
        attachment.name = id + u".png"_qs;
        attachment.mimeType = u"image/png"_qs;
        attachment.bytes = bytes;
        attachment.size = bytes.size();
        return attachment;
    };
    pending.add(image(u"first"_qs, QColor(0xEA580C)));
    pending.add(image(u"second"_qs, QColor(0x0891B2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(header->count(), 2);
    EXPECT_NE(header->findChild<halvo_pluggable_ui::ChatAttachmentRow *>(), nullptr);
    rig.shoot(u"chat_staged_attachments"_qs);
    pending.remove(u"first"_qs);
    ASSERT_EQ(pending.state().size(), 1);
    EXPECT_EQ(pending.state().at(0).id, u"second");
    // The removal reaches the header directly, without events being processed in between.
    EXPECT_EQ(header->count(), 1);
    pending.remove(u"second"_qs);
    EXPECT_EQ(header->count(), 0);
    // With the last attachment gone the header hides again, back to taking no room.
    EXPECT_TRUE(header->isHidden());
}

// However narrow the page, a tenant's name stands below its icon, inside
// its tile: a tile is never lower than what it shows, and the two lines of
// its tagline are drawn whole, the descenders of the second included (the
// page beside the expanded rail at 1024 x 768 and 1366 x 768 too).
TEST(StudioEntry, TenantNamesNeverOverlapTheirIcons)
{
    StudioRig rig;
    auto *picker = new TenantPicker(rig.services, nullptr);
    rig.push(picker);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QList<testing::ScreenSize> sizes(std::begin(testing::kScreenSizes), std::end(testing::kScreenSizes));
    // Both extra sizes are the screen less 257 pixels of width (1024 - 767 and 1366 - 1109) and 56
    // of height, which leaves the room the page really gets there.
    sizes.append({"beside the expanded rail at 1024x768", {767, 712}});
    sizes.append({"beside the expanded rail at 1366x768", {1109, 712}});
    for (const testing::ScreenSize &size : sizes) {
        SCOPED_TRACE(size.name);
        rig.window.resize(size.size);
        // One pass may not be enough: handling a resize can post layout requests that are only
        // delivered in a later pass.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(picker->tiles().size(), 6);
        for (StudioTenantTile *tile : picker->tiles()) {
            SCOPED_TRACE(tile->tenant().slug.toStdString());
            EXPECT_FALSE(tile->nameRect().intersects(tile->iconRect()));
            // A name beside the icon would also pass the check above; this one demands that it
            // stands below.
            EXPECT_GE(tile->nameRect().top(), tile->iconRect().bottom());
            EXPECT_TRUE(tile->rect().contains(tile->nameRect()));
            EXPECT_TRUE(tile->rect().contains(tile->taglineRect()));
            const QRect tagline = tile->taglineRect();
            // Cuts the tagline to two lines at the tile's own width and font, then measures it in
            // a rectangle 1000 pixels high, so that the measured height is not limited by the room
            // whose size is being tested.
            const QString shown =
                halvo_pluggable_ui::elideToLines(tile->tenant().tagline, tile->taglineFont(), tagline.width(), 2);
            const QRect drawn = QFontMetrics(tile->taglineFont())
                                    .boundingRect(QRect(0, 0, tagline.width(), 1000), Qt::TextWordWrap, shown);
            EXPECT_LE(drawn.height(), tagline.height()) << shown.toStdString();
        }
        rig.window.grab().save(folder + u"/studio_tenant_picker_%1x%2.png"_qs.arg(size.size.width()).arg(size.size.height()));
    }
    // A tagline in a script the font lacks is drawn in the machine's
    // fallback font, whose lines may be taller than the font's own.
    StudioTenant far = picker->tiles().first()->tenant();
    far.tagline = u"二〇二四年の配備は予定どおりに終わりました。次の配備は来週の月曜日です。"_qs;
    // A tile of its own, outside the picker, can be given any width directly.
    StudioTenantTile tile(far);
    for (const int width : {140, 176, 260}) {
        SCOPED_TRACE(width);
        // The height is the one the tile asks for at this width. If heightForWidth counted only
        // the main font's line height, the taller fallback lines would not fit and the check below
        // would fail.
        tile.resize(width, tile.heightForWidth(width));
        const QRect tagline = tile.taglineRect();
        const QString shown = halvo_pluggable_ui::elideToLines(far.tagline, tile.taglineFont(), tagline.width(), 2);
        const QRect drawn = QFontMetrics(tile.taglineFont())
                                .boundingRect(QRect(0, 0, tagline.width(), 1000), Qt::TextWordWrap, shown);
        EXPECT_LE(drawn.height(), tagline.height()) << shown.toStdString();
        EXPECT_TRUE(tile.rect().contains(tagline));
        EXPECT_GE(tile.nameRect().top(), tile.iconRect().bottom());
    }
}

// The lines a label draws its text in at its width (a line end starts one)
// and their height, as Qt lays them out with the machine's fallback fonts.
QString pagesDrawnPastItsLines(const QLabel *label, int lines)
{
    // Gives an empty text when the label fits and a description otherwise, so comparing the result
    // with an empty string puts the measurements into the failure message. Margins are left out of
    // the room.
    const QRect room = label->contentsRect();
    const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
    QString laidOut = label->text();
    // QTextLayout does not start a new line at a plain line feed; it does at the Unicode line
    // separator.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int drawnLines = 0;
    // Each line needs its width before the next is created, because the width decides how much
    // text it takes. An invalid line marks the end of the text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        ++drawnLines;
    }
    layout.endLayout();
    // Both conditions are needed: too many lines could still fit a tall label, and the right
    // number of lines could still be clipped in a low one.
    if (drawn.height() <= room.height() && drawnLines <= lines)
        return {};
    return u"%1: %2 lines of %3 px in %4 x %5 (room for %6 lines)"_qs.arg(label->objectName())
        .arg(drawnLines)
        .arg(drawn.height())
        .arg(room.width())
        .arg(room.height())
        .arg(lines);
}

// Text in a script the font lacks is drawn in the machine's fallback font,
// whose lines are taller than the font's own: the studio's texts cut to a
// few lines (a row's description, a type tile's name, an operator's
// summary) are drawn whole in their count, cut with "…", at every width.
TEST(StudioText, FewLinesInAFallbackScriptAreDrawnWholeAndCut)
{
    StudioRig rig;
    // Six repeats make the text longer than the allowed lines even at the widest window, so that
    // it has to be cut in each case.
    const QString far = QString(u"二〇二四年の配備は予定どおりに終わりました。次の配備は来週の月曜日です。"
                                u"その次の配備は再来月の最初の週になります。"_qs)
                            .repeated(6);
    const testing::TextFonts fonts = testing::fontsDrawing(far, QApplication::font());
    // Without a font for these characters the measurements would say nothing about fallback lines,
    // so the test stops here.
    ASSERT_EQ(fonts.missing, QString()) << "no font here draws these characters";
    RecordProperty("fonts", fonts.families.join(u", "_qs).toStdString());
    // The data goes in before the pages are pushed, since each page reads it while loading.
    auto &strategy = rig.coordinator.strategy();
    strategy.addEntity(u"goal"_qs, u"velmora"_qs, u"far-goal"_qs,
                       Json{{"title", "Far goal"}, {"description", far.toStdString()}});
    strategy.addOperatorActivity(u"grow-revenue"_qs,
                                 Json{{"source", "chat"}, {"ts", "2026-01-05T10:00:00Z"},
                                      {"summary", (far + far).toStdString()}});
    strategy.addDashboardArtifact(Json{{"tenant", "velmora"}, {"slug", "far-record"}, {"title", "Far record"},
                                       {"type", far.toStdString()}, {"state", "active"}});

    // The page on top at each width: the label showing the text, drawn in
    // its lines and cut.
    const auto expectWholeLines = [&](QWidget *page, const QString &name, int lines) {
        // The failed ASSERT_NE below leaves only this lambda; the test goes on with the next page.
        SCOPED_TRACE(name.toStdString());
        for (const int width : {1280, 800, 560}) {
            SCOPED_TRACE(width);
            rig.window.resize(width, 800);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // Several labels share the name, among them those of ordinary records. The one wanted
            // is visible and begins like the long text; the first eight characters are compared
            // because its end has been cut.
            const QLabel *shown = nullptr;
            for (const QLabel *label : page->findChildren<QLabel *>(name)) {
                if (label->isVisible() && far.startsWith(label->text().left(8)))
                    shown = label;
            }
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(pagesDrawnPastItsLines(shown, lines), QString());
            // An ellipsis proves that the text really was shortened; without this check, a text
            // that simply fits would pass as well.
            EXPECT_TRUE(shown->text().endsWith(u'…')) << shown->text().toStdString();
            // Within its page: no sideways scroll for it.
            EXPECT_LE(shown->mapTo(page, QPoint(shown->width(), 0)).x(), page->width());
        }
    };
    auto *list = rig.push(new EntityListScreen(rig.services, rig.velmora(), u"goal"_qs, u"goals"_qs, u"goal.yaml"_qs));
    QSignalSpy listed(list, &EntityListScreen::settled);
    ASSERT_TRUE(settle([&] { return listed.count() == 1; }));
    expectWholeLines(list, u"entityRowDescription"_qs, 2);

    PagesFixedClock clock(QDateTime::currentDateTime());
    auto *dashboard = rig.push(new ArtifactTypeOverviewScreen(rig.services, rig.velmora(), clock));
    QSignalSpy dashed(dashboard, &ArtifactTypeOverviewScreen::settled);
    ASSERT_TRUE(settle([&] { return dashed.count() == 1; }));
    // The long text serves as an artifact type here, so it appears as the name of a type tile.
    expectWholeLines(dashboard, u"dashboardTypeLabel"_qs, 2);

    auto *detail = rig.push(new EntityDetailScreen(rig.services, rig.velmora(), u"goal"_qs, u"grow-revenue"_qs,
                                                   u"Grow recurring revenue"_qs, Json{{"title", "Grow recurring revenue"}}));
    QSignalSpy feedback(detail, &EntityDetailScreen::operatorFeedbackSettled);
    ASSERT_TRUE(settle([&] { return feedback.count() > 0; }));
    // Operator summaries may take four lines, twice as many as the other two places.
    expectWholeLines(detail, u"operatorFeedbackSummary"_qs, 4);
}

// Escape on the studio's pages: the artifact-type overview first leaves the
// chosen type, as its back arrow does, then closes; the new-goal form keeps
// a typed title until the user says to drop it.
TEST(StudioPages, EscapeTakesThePagesOwnStepAndAsksBeforeDroppingATypedTitle)
{
    StudioRig rig;
    // Searches the top-level windows afresh on each call and skips hidden ones, so a question that
    // was closed but still exists does not count as open.
    const auto question = []() -> QDialog * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"dropInputQuestion" && top->isVisible())
                return qobject_cast<QDialog *>(top);
        }
        return nullptr;
    };
    PagesFixedClock clock(QDateTime::currentDateTime());
    auto *dashboard = rig.push(new ArtifactTypeOverviewScreen(rig.services, rig.velmora(), clock));
    QSignalSpy settled(dashboard, &ArtifactTypeOverviewScreen::settled);
    ASSERT_TRUE(settle([&] { return settled.count() == 1; }));
    dashboard->findChild<QAbstractButton *>(u"dashboardType:code-repo"_qs)->click();
    ASSERT_EQ(dashboard->selectedType(), u"code-repo");
    // The key event goes to the page itself, which must handle Escape without help from a child
    // widget.
    dashboard->setFocus();
    QTest::keyClick(dashboard, Qt::Key_Escape);
    EXPECT_FALSE(dashboard->selectedType().has_value());
    EXPECT_EQ(rig.top(), dashboard);
    // With no type chosen any more, the same key now closes the page.
    QTest::keyClick(dashboard, Qt::Key_Escape);
    EXPECT_NE(rig.top(), dashboard);

    auto *create = rig.push(new EntityCreateScreen(rig.services, rig.velmora(), u"goal"_qs, u"Goal"_qs));
    QSignalSpy schema(create, &EntityCreateScreen::schemaSettled);
    ASSERT_TRUE(settle([&] { return schema.count() == 1; }));
    // Looked up only after the schema has settled; findChild returns one line edit of the form,
    // and the typed text goes there.
    auto *title = create->findChild<QWidget *>(u"entityCreateForm"_qs)->findChild<QLineEdit *>();
    ASSERT_NE(title, nullptr);
    title->setFocus();
    QTest::keyClicks(title, u"Alpha launch"_qs);
    QTest::keyClick(title, Qt::Key_Escape);
    // The question opens through the event loop, so it is awaited. The page must still be on top
    // behind it.
    ASSERT_TRUE(settle([&] { return question() != nullptr; }));
    EXPECT_EQ(rig.top(), create);
    // Escape on the question stays, with the title as typed.
    QTest::keyClick(question(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return question() == nullptr; }));
    EXPECT_EQ(rig.top(), create);
    EXPECT_EQ(title->text(), u"Alpha launch");
    // Asks a second time, which shows that staying has not used up the protection of the typed
    // title.
    QTest::keyClick(title, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return question() != nullptr; }));
    // Only this button drops the title and lets the page close.
    question()->findChild<QPushButton *>(u"dropInputDiscard"_qs)->click();
    ASSERT_TRUE(settle([&] { return rig.top() != create; }));
}
