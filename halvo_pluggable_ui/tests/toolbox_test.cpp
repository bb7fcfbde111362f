/*
 * Drives the toolbox widgets the way a user would, by clicks, typed text and scanned codes, and
 * reads the result from the labels. The fixture fills one ToolServices with a fake platform, a
 * decoder client aimed at a fake HTTP service, and a clock that moves by hand; pages are built
 * from it and held in a single window. Child widgets are looked up by object name, so renaming one
 * in the views breaks these tests. Decoder answers arrive through the event loop: a reply has to
 * be scripted before the scan, and the tests wait for the page's state before they read its
 * widgets.
 */
#include "halvo_base/time/clock.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/documents/document_tts_controller.h"
#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"
#include "halvo_pluggable_ui/toolbox/timestamp_conversion.h"
#include "halvo_pluggable_ui/views/documents/tts_control_strip.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/toolbox/swiss_qr_scanner_tool.h"
#include "halvo_pluggable_ui/views/toolbox/timestamp_converter_tool.h"
#include "halvo_pluggable_ui/views/toolbox/toolbox_screen.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// A decoder answer with all the parts the bill view has a row for. The amount is a JSON number
// here, while the shorter bill in the scanner test sends it as a string; both have to be
// displayed.
const char *const kBill = R"({"ok":true,"parsed":{
  "amount":1949.75,"currency":"CHF","iban":"CH4431999123000889012",
  "creditor":{"name":"Robert Schneider AG","street":"Rue du Lac","buildingNumber":"1268",
              "postalCode":"2501","city":"Biel","country":"CH"},
  "ultimateDebtor":{"name":"Pia-Maria Rutschmann-Schnyder","street":"Grosse Marktgasse","buildingNumber":"28",
                    "postalCode":"9400","city":"Rorschach","country":"CH"},
  "reference":{"type":"QRR","value":"210000000003139471430009017"},
  "additionalInfo":"Auftrag vom 15.06.2020",
  "billingInformation":"//S1/10/10201409/11/200701/20/140.000-53/30/102673831/31/200615/32/7.7/33/7.7:139.40"}})";

// Everything a page depends on lives in the fixture and is new for each test. Tests that need
// other services change them before they build the page.
class ToolboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object outlives a single test, so the theme is set again each time.
        applyTheme(*qApp, ThemeMode::Light);
        services.clipboard = platform.clipboard;
        services.qrScanners = platform.qrScanners;
        services.swissQrDecoder = decoder;
        services.clock = &clock;
        // Goes into the same key store the decoder client was built with, which is why the scanner
        // test finds "test-key" in the request header.
        platform.keyStore->entries.insert(QString::fromLatin1(SwissQrDecoderClient::defaultKeyName), u"test-key"_qs);
    }

    // The page in a window of its own, shown.
    template <typename T>
    T *showPage(T *page, QSize size = {480, 720})
    {
        // Takes ownership of the page. A page shown earlier in the same test is deleted here, and
        // pointers into it are dead from then on.
        window = std::unique_ptr<QWidget>(page);
        page->resize(size);
        page->show();
        return page;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches below the current window, so a page has to be set first. The result is null
        // when no child has that name and type.
        return window->findChild<T *>(name);
    }

    QString billValue(const QString &label) const
    {
        for (QLabel *value : window->findChildren<QLabel *>(u"billValue"_qs)) {
            if (value->accessibleName() == label)
                return value->text();
        }
        return u"<none>"_qs;
    }

    // Lists the rows in the order findChildren() returns them, and the tests compare that order as
    // well as the names.
    QStringList billLabels() const
    {
        QStringList labels;
        for (QLabel *value : window->findChildren<QLabel *>(u"billValue"_qs))
            labels << value->accessibleName();
        return labels;
    }

    platform::FakePlatform platform;
    FakeHttpService service;
    QNetworkAccessManager nam;
    // Uses the network manager, the key store and the service, so it has to be declared after
    // them.
    std::shared_ptr<SwissQrDecoderClient> decoder =
        std::make_shared<SwissQrDecoderClient>(nam, platform.keyStore, service.baseUrl());
    // 08:05:09 UTC on this day is 1741334709 in epoch seconds, the number the converter tests
    // start from. The services hold a plain pointer to this clock.
    halvo_base::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(8, 5, 9), QTimeZone::utc())};
    ToolServices services;
    // Declared last and therefore destroyed first, while the clock and the services behind the
    // page still exist.
    std::unique_ptr<QWidget> window;
};

TEST_F(ToolboxTest, PluginOffersTheToolsInRegistryOrderUnderItsGroup)
{
    ToolboxPlugin plugin(u"AI Kavra"_qs, services);
    EXPECT_EQ(plugin.id(), u"toolbox");
    EXPECT_EQ(plugin.routePath(), u"toolbox");
    const auto items = plugin.navigationItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().route, u"/toolbox");
    EXPECT_EQ(items.first().label, u"Toolbox");
    EXPECT_EQ(items.first().group, std::optional(u"AI Kavra"_qs));
    EXPECT_FALSE(items.first().requiresAuth);

    QStringList ids, titles;
    for (const ToolMeta &tool : ToolRegistry::tools(services)) {
        ids << tool.id;
        titles << tool.title;
    }
    // The order is relied on elsewhere: other tests open the converter as tool 0 and the scanner
    // as tool 1.
    EXPECT_EQ(ids, (QStringList{u"timestamp-converter"_qs, u"swiss-qr-scanner"_qs}));
    EXPECT_EQ(titles, (QStringList{u"Timestamp converter"_qs, u"Swiss QR-Rechnung"_qs}));
}

TEST_F(ToolboxTest, TilesStandInThreeColumnsFrom600PixelsAndOpenTheirTool)
{
    ProviderContainer providers;
    auto *navigator = new RootNavigator;
    window.reset(navigator);
    // A third tool is added to the two real ones, because two tiles would fill a single row in
    // either layout. Its texts are too long on purpose; it is not opened.
    QList<ToolMeta> tools = ToolRegistry::tools(services);
    tools.append(ToolMeta{u"long"_qs, u"Ein Werkzeug mit einem sehr langen Namen, der nicht passt"_qs,
                          MaterialIcon("build"),
                          u"Eine lange Beschreibung, die weit mehr als zwei Zeilen braucht, weil sie alles "
                          "erklärt, was das Werkzeug kann, und noch einiges mehr dazu, damit sie ganz sicher "
                          "abgeschnitten wird."_qs,
                          {}});
    auto *screen = new ToolboxScreen(tools, BuildContext{providers, nullptr});
    navigator->pushPage(screen);
    navigator->show();

    struct Case
    {
        int width;
        int columns;
    };
    // 599 and 600 sit on either side of the switch to three columns. The last width goes back
    // down, so the grid also has to return from three columns to two.
    for (const Case c : {Case{599, 2}, Case{600, 3}, Case{900, 3}, Case{360, 2}}) {
        navigator->resize(c.width, 800);
        // Lets the resize reach the grid before it is measured.
        QCoreApplication::processEvents();
        // The arithmetic below holds only if the viewport has the full width, with nothing taken
        // by a frame or a scroll bar.
        ASSERT_EQ(screen->viewport()->width(), c.width);
        EXPECT_EQ(screen->columnCount(), c.columns) << c.width;
        // There is a gap of 12 pixels before, between and after the columns, one more than there
        // are columns. At 600 this gives (600 - 48) / 3 = 184, with a height of int(184 / 1.2) =
        // 153; at 599 it is (599 - 36) / 2 = 281, rounded down, and a height of 234.
        const int tileWidth = (c.width - 12 * (c.columns + 1)) / c.columns;
        const QList<QWidget *> tiles = screen->tiles();
        ASSERT_EQ(tiles.size(), 3);
        EXPECT_EQ(tiles.at(0)->geometry(), QRect(12, 12, tileWidth, int(tileWidth / 1.2))) << c.width;
        // The third tile starts the second row in two columns.
        EXPECT_EQ(tiles.at(2)->y() > tiles.at(0)->y(), c.columns == 2) << c.width;
    }

    // Long texts: the title on one line, the description on at most two.
    QWidget *tile = screen->tiles().at(2);
    const auto *title = tile->findChild<QLabel *>(u"toolTitle"_qs);
    const auto *description = tile->findChild<QLabel *>(u"toolDescription"_qs);
    // The label's own text has to end in the ellipsis, so the shortening is done on the text and
    // not just by clipping at the edge.
    EXPECT_TRUE(title->text().endsWith(u"…"_qs));
    EXPECT_TRUE(description->text().endsWith(u"…"_qs));
    // Derives the number of lines from the height the text needs at its present width. The
    // division rounds down, so a few extra pixels do not count as another line.
    const int lines = description->heightForWidth(description->width()) / description->fontMetrics().lineSpacing();
    EXPECT_LE(lines, 2);

    QTest::mouseClick(screen->tiles().at(0), Qt::LeftButton);
    ASSERT_EQ(navigator->count(), 2);
    auto *page = qobject_cast<TimestampConverterTool *>(navigator->currentWidget());
    ASSERT_TRUE(page);
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"backButton"_qs), Qt::LeftButton);
    // Gives the navigator a turn of the event loop after the click, before its pages are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_EQ(navigator->currentWidget(), screen);
}

TEST_F(ToolboxTest, TimestampFieldsFollowTheFieldTheUserTypesIn)
{
    auto *tool = showPage(new TimestampConverterTool(services));
    using F = TimestampConverterTool;
    // Opens on the clock's time.
    EXPECT_EQ(tool->field(F::Epoch)->text(), u"1741334709");
    EXPECT_EQ(tool->field(F::Iso)->text(), u"2025-03-07T08:05:09Z");

    const QDateTime epoch0 = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // The epoch value of a local time depends on the zone, so it is computed and not written as a
    // number.
    const qint64 localSeconds =
        halvo_base::localDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch() / 1000;
    struct Case
    {
        F::Field field;
        QString text;
        bool parses;
        QString epoch, iso, local; // after the input; "=" unchanged
    };
    // Stands in the table for a field that must keep what it showed before the input.
    const QString same = u"="_qs;
    // The field being edited keeps the text exactly as typed: "7.3.2025 9:05" is not rewritten
    // with leading zeros, and "1.5" stays while the ISO field shows the whole second 1. Input that
    // does not parse leaves the other two fields alone.
    const Case cases[] = {
        {F::Epoch, u"0"_qs, true, u"0"_qs, u"1970-01-01T00:00:00Z"_qs, formatLocalTimestamp(epoch0)},
        {F::Epoch, u"1.5"_qs, true, u"1.5"_qs, u"1970-01-01T00:00:01Z"_qs,
         formatLocalTimestamp(QDateTime::fromMSecsSinceEpoch(1500, QTimeZone::utc()))},
        {F::Epoch, u"1e20"_qs, false, u"1e20"_qs, same, same},
        {F::Epoch, u"NaN"_qs, false, u"NaN"_qs, same, same},
        {F::Local, u"7.3.2025 9:05"_qs, true, QString::number(localSeconds),
         formatIsoUtc(QDateTime::fromSecsSinceEpoch(localSeconds, QTimeZone::utc())), u"7.3.2025 9:05"_qs},
        {F::Local, u"07.03.25 09:05"_qs, false, same, same, u"07.03.25 09:05"_qs},
        {F::Iso, u"2025-03-07T10:00:00Z"_qs, true, u"1741341600"_qs, u"2025-03-07T10:00:00Z"_qs,
         formatLocalTimestamp(QDateTime::fromSecsSinceEpoch(1741341600, QTimeZone::utc()))},
    };
    for (const Case &c : cases) {
        // Puts all three fields back to the clock's time, so a bad input from one row does not
        // affect the next.
        tool->fillNow();
        // Kept in the order epoch, ISO, local, because the loop below turns the index straight
        // into a Field value.
        const QString before[3] = {tool->field(F::Epoch)->text(), tool->field(F::Iso)->text(),
                                   tool->field(F::Local)->text()};
        tool->field(c.field)->setText(c.text);
        const QString expected[3] = {c.epoch, c.iso, c.local};
        for (int f = 0; f < 3; ++f) {
            const QString want = expected[f] == same ? before[f] : expected[f];
            EXPECT_EQ(tool->field(F::Field(f))->text(), want) << c.text.toStdString() << " field " << f;
            // A field that was not edited counts as parsing, even while the edited one is invalid.
            EXPECT_EQ(tool->parses(F::Field(f)), f == c.field ? c.parses : true) << c.text.toStdString();
        }
    }

    // Only the epoch field's mark shows; "Jetzt" removes it.
    tool->field(F::Epoch)->setText(u"NaN"_qs);
    // Recognises the mark by its tooltip. A field without such an action counts as unmarked, just
    // like one whose mark is hidden.
    const auto marks = [&](F::Field f) {
        for (QAction *action : tool->field(f)->actions()) {
            if (action->toolTip() == u"Eingabe nicht parseable")
                return action->isVisible();
        }
        return false;
    };
    EXPECT_TRUE(marks(F::Epoch));
    EXPECT_FALSE(marks(F::Iso));
    // The clock moves first, so the button has to read it again: 1741334709 + 60 = 1741334769.
    // Restoring the old value would not pass.
    clock.advanceSecs(60);
    QTest::mouseClick(find<QAbstractButton>(u"nowButton"_qs), Qt::LeftButton);
    EXPECT_FALSE(marks(F::Epoch));
    EXPECT_EQ(tool->field(F::Epoch)->text(), u"1741334769");

    // Typed key by key, the field is taken as it grows.
    tool->field(F::Epoch)->clear();
    // The field passes through 8, 86, 864 and 8640 on the way to 86400, which is exactly one day
    // after the epoch.
    QTest::keyClicks(tool->field(F::Epoch), u"86400"_qs);
    EXPECT_EQ(tool->field(F::Iso)->text(), u"1970-01-02T00:00:00Z");

    QTest::mouseClick(find<QAbstractButton>(u"isoCopy"_qs), Qt::LeftButton);
    EXPECT_EQ(platform.clipboard->text(), u"1970-01-02T00:00:00Z");
    const MessageBar *bar = MessageBar::current(tool);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), u"Kopiert.");
    tool->field(F::Local)->clear();
    // With a known text on the clipboard, copying nothing can be told from copying an empty
    // string.
    platform.clipboard->setText(u"before"_qs);
    QTest::mouseClick(find<QAbstractButton>(u"localCopy"_qs), Qt::LeftButton);
    EXPECT_EQ(platform.clipboard->text(), u"before"); // an empty field copies nothing
}

TEST_F(ToolboxTest, ScannerSendsEachCodeOnceAndShowsTheDecodedBill)
{
    // Two replies for four requests: the first scan gets the full bill, the second the short one.
    // The last scan of the test has to end in a bill too, so the short reply must go on answering.
    service.onSequence(u"POST"_qs, u"/decode"_qs,
                       {ScriptedReply::json(kBill), ScriptedReply::json(R"({"ok":true,"parsed":{"amount":"12.50",
                        "iban":"CH93","creditor":{"name":"Muster AG","postalCode":"8001","city":"Zürich"}}})")});
    auto *tool = showPage(new SwissQrScannerTool(services));
    // The page creates its scanner when it is built, so the newest one on the platform belongs to
    // it.
    platform::FakeQrScanner *scanner = platform.qrScanners->last();
    ASSERT_TRUE(scanner);
    EXPECT_TRUE(scanner->running);
    EXPECT_EQ(tool->shownView(), u"camera");
    EXPECT_FALSE(find<QToolButton>(u"rescanButton"_qs)->isVisible());

    scanner->read(u"SPC\n0200\n1"_qs);
    // Busy has to be set within the scan itself, before any events run, or the code read next
    // could start a second request.
    EXPECT_TRUE(tool->isBusy());
    EXPECT_TRUE(find<QProgressBar>(u"decodeProgress"_qs)->isVisible());
    // Codes seen while a request runs are dropped.
    scanner->read(u"SPC\nanother"_qs);
    ASSERT_TRUE(waitUntil([&] { return tool->shownView() == u"bill"; }));
    EXPECT_FALSE(tool->isBusy());
    EXPECT_FALSE(find<QProgressBar>(u"decodeProgress"_qs)->isVisible());
    // The camera stops while a bill is on display and runs again after "Neu scannen".
    EXPECT_FALSE(scanner->running);
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().header("x-api-key"), "test-key");
    EXPECT_EQ(service.requests().first().body, R"({"qr_text":"SPC\n0200\n1"})");

    EXPECT_EQ(billLabels(), (QStringList{u"Betrag"_qs, u"IBAN"_qs, u"Empfänger"_qs, u"Schuldner"_qs,
                                         u"Referenz (QRR)"_qs, u"Zusatzinfo"_qs, u"Billing Info"_qs}));
    EXPECT_EQ(billValue(u"Betrag"_qs), u"1949.75 CHF");
    EXPECT_EQ(billValue(u"Empfänger"_qs), u"Robert Schneider AG\nRue du Lac 1268\n2501 Biel CH");
    EXPECT_EQ(billValue(u"Referenz (QRR)"_qs), u"210000000003139471430009017");

    QTest::mouseClick(find<QAbstractButton>(u"copyJsonButton"_qs), Qt::LeftButton);
    // What is copied is the bill itself, without the ok and parsed wrapper: the IBAN stands at the
    // top level.
    const auto copied = halvo_base::parseJson(platform.clipboard->text().toUtf8());
    ASSERT_TRUE(copied);
    EXPECT_EQ(halvo_base::readString(*copied, "iban"), u"CH4431999123000889012");

    // The same code again is not sent; after "Neu scannen" it is.
    QTest::mouseClick(find<QAbstractButton>(u"rescanButton"_qs), Qt::LeftButton);
    EXPECT_EQ(tool->shownView(), u"camera");
    EXPECT_TRUE(scanner->running);
    // The same text as the first scan, so the request can go out only if the page forgot that code
    // on the rescan.
    tool->onScan(u"SPC\n0200\n1"_qs);
    ASSERT_TRUE(waitUntil([&] { return tool->shownView() == u"bill"; }));
    EXPECT_EQ(service.requests().size(), 2);
    // A bill without the optional parts shows three rows.
    EXPECT_EQ(billLabels(), (QStringList{u"Betrag"_qs, u"IBAN"_qs, u"Empfänger"_qs}));
    // Without a currency the amount stands alone, with no space after it, and the string keeps its
    // two decimals.
    EXPECT_EQ(billValue(u"Betrag"_qs), u"12.50");
    EXPECT_EQ(billValue(u"Empfänger"_qs), u"Muster AG\n8001 Zürich");
    // A scan while one is on its way is not sent: the scan after the next
    // "Neu scannen", answered, is the fourth request.
    tool->reset();
    // This is the third request. The repeat of the same text after the event drain must add none,
    // so the scan after the next reset brings the count to four; had the repeat been sent, it
    // would be five.
    tool->onScan(u"SPC\n0200\n1"_qs);
    ASSERT_TRUE(testing::drainEvents());
    tool->onScan(u"SPC\n0200\n1"_qs);
    ASSERT_TRUE(waitUntil([&] { return !tool->isBusy(); }));
    tool->reset();
    tool->onScan(u"SPC\n0200\n1"_qs);
    ASSERT_TRUE(waitUntil([&] { return tool->shownView() == u"bill" && !tool->isBusy(); }));
    EXPECT_EQ(service.requests().size(), 4) << "a scan while one was on its way was sent";
}

TEST_F(ToolboxTest, ScannerShowsWordsAndKeepsTheDecodersTextForSupport)
{
    // Log uploads get a service of their own and do not mix with the requests to the decoder.
    FakeHttpService logService;
    // Has to exist before the first scan, because the errors of all rows are collected and checked
    // at the end.
    halvo_log::ScopedErrorReporter logged(logService);
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        bool english;
        QString title;
        QString words;
        QString raw; // behind "Details" and in the log
    };
    const QString plain = u"QR-Bill konnte nicht dekodiert werden"_qs;
    // The title changes with the raw error: the HTML answer fails at its first character and gets
    // the friendly text about "SPC", while the other rows fall back to the general title. For HTML
    // the raw text is given by its beginning only, which is why raw texts are compared with
    // startsWith.
    const Case cases[] = {
        {"500 with the decoder's text", ScriptedReply::json(R"({"ok":false,"error":"NullPointerException at Decoder.java:42"})", 500),
         false, plain, u"Auf dem Server ist ein Fehler aufgetreten."_qs, u"NullPointerException at Decoder.java:42"_qs},
        {"500 without a text", ScriptedReply::json(R"({"ok":false})", 500), false, plain,
         u"Auf dem Server ist ein Fehler aufgetreten."_qs, u"HTTP 500: kein parseable Result"_qs},
        {"422 with a reason", ScriptedReply::json(R"({"ok":false,"error":"Die IBAN fehlt."})", 422), false, plain,
         u"Der Dienst hat die Eingabe nicht angenommen. Der Dienst nennt als Grund: Die IBAN fehlt."_qs, u"Die IBAN fehlt."_qs},
        {"422 on an English page", ScriptedReply::json(R"({"ok":false,"error":"IBAN missing"})", 422), true,
         u"The QR bill could not be decoded"_qs,
         u"The service did not accept the input. The service gives as its reason: IBAN missing"_qs, u"IBAN missing"_qs},
        {"HTML", ScriptedReply::text("<html><body>Bad Gateway</body></html>", 502), false,
         u"Das ist kein Swiss QR-Bill. Ein Swiss QR-Bill QR-Code beginnt immer mit \"SPC\". Bitte erneut scannen."_qs,
         u"Der Dienst ist gerade nicht erreichbar."_qs, u"FormatException"_qs},
    };
    for (const Case &c : cases) {
        // Replaces the reply of the row before on the same route.
        service.on(u"POST"_qs, u"/decode"_qs, c.reply);
        auto *tool = new SwissQrScannerTool(services);
        // The language is set before the page is shown and scans, so title, message and button all
        // have to follow it.
        setPageLanguage(tool, c.english ? PageLanguage::english : PageLanguage::german);
        showPage(tool);
        tool->onScan(u"not a bill"_qs);
        ASSERT_TRUE(waitUntil([&] { return tool->shownView() == u"error"; })) << c.name;
        EXPECT_EQ(find<QLabel>(u"errorTitle"_qs)->text(), c.title) << c.name;
        const auto *text = find<QLabel>(u"errorText"_qs);
        EXPECT_EQ(text->text(), c.words) << c.name;
        EXPECT_TRUE(text->isVisible()) << c.name;
        // The decoder's own text waits behind "Details".
        const auto *raw = find<QLabel>(u"errorRaw"_qs);
        // The label has to exist while still hidden; the click on "Details" reveals it.
        ASSERT_TRUE(raw) << c.name;
        EXPECT_TRUE(raw->text().startsWith(c.raw)) << c.name;
        EXPECT_FALSE(raw->isVisible()) << c.name;
        QTest::mouseClick(find<QAbstractButton>(u"errorDetails"_qs), Qt::LeftButton);
        EXPECT_TRUE(raw->isVisible()) << c.name;
        const auto *again = find<QAbstractButton>(u"scanAgainButton"_qs);
        EXPECT_EQ(again->text(), c.english ? u"Scan again"_qs : u"Neu scannen"_qs) << c.name;
        // The cast only removes the const added above; a simulated click needs a widget that can
        // be changed.
        QTest::mouseClick(const_cast<QAbstractButton *>(again), Qt::LeftButton);
        EXPECT_EQ(tool->shownView(), u"camera") << c.name;
    }
    // Each text went to the log.
    QStringList messages;
    for (const halvo_base::Json &entry : logged.uploadedEntries())
        messages << halvo_base::readString(entry, "message");
    // Checks by prefix that the raw text, and not the friendly wording, reached the log.
    for (const Case &c : cases)
        EXPECT_TRUE(std::ranges::any_of(messages, [&](const QString &m) { return m.startsWith(c.raw); }))
            << c.name << ": " << messages.join(u" | "_qs).toStdString();
}

TEST_F(ToolboxTest, ScannerSaysSoWithoutCameraOrDecoder)
{
    // Set before the page is built, since the page asks for its camera while it is being created.
    platform.qrScanners->available = false;
    // A client without an address takes the decoder's place, so the scan below has to end in an
    // error without a request.
    services.swissQrDecoder = std::make_shared<SwissQrDecoderClient>(nam, platform.keyStore);
    auto *tool = showPage(new SwissQrScannerTool(services));
    EXPECT_TRUE(find<QLabel>(u"cameraHint"_qs)->text().startsWith(u"Keine Kamera gefunden"_qs));
    // Hands the code to the page directly, as there is no camera to read it.
    tool->onScan(u"SPC"_qs);
    ASSERT_TRUE(waitUntil([&] { return tool->shownView() == u"error"; }));
    EXPECT_TRUE(find<QLabel>(u"errorText"_qs)->text().startsWith(u"Kein QR-Rechnungs-Decoder eingerichtet"_qs));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ToolboxTest, ReadAloudStripFollowsTheReading)
{
    DocumentTtsController controller(platform.textToSpeech);
    // Placed between a document's toolbar and the document.
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->addWidget(new QLabel(u"Toolbar"_qs));
    auto *strip = new TtsControlStrip(controller);
    column->addWidget(strip);
    column->addWidget(new QLabel(u"Dokument"_qs), 1);
    showPage(host, {480, 300});
    EXPECT_FALSE(strip->isVisible());
    // Two sentences are the least that lets the position move: the strip counts from 1, so it
    // starts at "Satz 1/2".
    controller.start(u"Eins. Zwei."_qs);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->positionText(), u"Satz 1/2");
    auto *playPause = find<QToolButton>(u"ttsPlayPause"_qs);
    EXPECT_EQ(playPause->toolTip(), u"Pause");
    QTest::mouseClick(playPause, Qt::LeftButton);
    EXPECT_EQ(playPause->toolTip(), u"Weiter");
    // Skipping forward works while paused. Reading is then resumed on the last sentence, so that
    // its end closes the strip.
    QTest::mouseClick(find<QToolButton>(u"ttsForward"_qs), Qt::LeftButton);
    EXPECT_EQ(strip->positionText(), u"Satz 2/2");
    QTest::mouseClick(playPause, Qt::LeftButton);
    platform.textToSpeech->finish();
    EXPECT_FALSE(strip->isVisible());

    // Without an engine the strip says so and offers only to close.
    platform.textToSpeech->available = false;
    controller.start(u"Eins."_qs);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->positionText().startsWith(u"Vorlesen nicht möglich"_qs));
    EXPECT_FALSE(playPause->isVisible());
    find<QToolButton>(u"ttsStop"_qs)->click();
    EXPECT_FALSE(strip->isVisible());
}

// The toolbox in the shell, the converter and a decoded bill, drawn into
// the build tree for review.
TEST_F(ToolboxTest, ToolboxScreenshots)
{
    // The folder comes from the build as a string literal, which QStringLiteral needs. The test
    // checks that pictures are written, not what they show.
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    PluggableApp::Setup setup;
    setup.plugins = {std::make_shared<ToolboxPlugin>(u"AI Kavra"_qs, services)};
    setup.config.title = u"Halvo AI Kavra"_qs;
    setup.config.initialRoute = u"/toolbox"_qs;
    setup.config.appBarConfig.title = u"Halvo AI Kavra"_qs;
    setup.usePortal = false;
    // The shell gets an empty widget in place of a chat panel, so the pictures need no chat
    // service.
    setup.chatPanelBuilder = [](const BuildContext &, const UIPluginRegistry &) { return new QWidget; };
    auto *app = new PluggableApp(std::move(setup));
    window.reset(app);
    app->resize(1000, 640);
    app->show();
    // Lets layout and painting settle before the window is grabbed; the same wait comes before the
    // later pictures.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/toolbox.png"_qs));

    auto *screen = app->findChild<ToolboxScreen *>();
    ASSERT_TRUE(screen);
    screen->openTool(0);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/toolbox_timestamp_converter.png"_qs));
    // Back to the grid first, so that the scanner opens over the toolbox and not over the
    // converter.
    app->rootNavigator().pop();

    service.on(u"POST"_qs, u"/decode"_qs, ScriptedReply::json(kBill));
    auto *scannerPage = qobject_cast<SwissQrScannerTool *>(screen->openTool(1));
    ASSERT_TRUE(scannerPage);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/swiss_qr_scanner.png"_qs));
    scannerPage->onScan(u"SPC"_qs);
    // The decoder's answer comes in later; the drain after this wait then lets the new view be
    // laid out.
    ASSERT_TRUE(waitUntil([&] { return scannerPage->shownView() == u"bill"; }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/swiss_qr_bill.png"_qs));

    service.on(u"POST"_qs, u"/decode"_qs, ScriptedReply::text("<html>Bad Gateway</html>", 502));
    // Leaves the bill and returns to the camera view, so that the next code is taken as a new
    // scan.
    scannerPage->reset();
    scannerPage->onScan(u"https://example.org"_qs);
    ASSERT_TRUE(waitUntil([&] { return scannerPage->shownView() == u"error"; }));
    // Opens the details, so the picture also contains the decoder's raw text.
    QTest::mouseClick(scannerPage->findChild<QAbstractButton *>(u"errorDetails"_qs), Qt::LeftButton);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app->grab().save(folder + u"/swiss_qr_error.png"_qs));
}

} // namespace
