/*
 * Checks the toolbox logic that needs no window: turning typed text into moments and back, and
 * asking the QR bill decoder over HTTP. The conversion tests run tables of input and expected
 * milliseconds, where an empty optional means the text has to be refused. The client tests talk to
 * a fake HTTP service in the same process: a reply is scripted first, then decode() is run to its
 * end, and after that the result and the recorded request are compared. Local times are computed
 * through halvo_base::localDateTime, so those rows hold no fixed zone offset.
 */
#include "halvo_base/time/local_zone.h"
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"
#include "halvo_pluggable_ui/toolbox/timestamp_conversion.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QNetworkAccessManager>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;
using testing::FakeHttpService;
using testing::ScriptedReply;

// The accepted range ends at 8.64e12 seconds on both sides, which is 8.64e12 / 86400 = 100,000,000
// days from the epoch. Both ends belong to the range; 8640000000000.001 is one millisecond past
// the upper one and is refused. Spaces around the number are allowed, but a decimal comma, hex
// digits or trailing letters make the whole text invalid.
TEST(TimestampConversion, EpochSecondsParseAsDecimalNumbersWithinTheRange)
{
    struct Case
    {
        QString text;
        std::optional<qint64> msecs;
    };
    const Case cases[] = {
        {u"0"_qs, 0},
        {u" 1.5 "_qs, 1500},
        {u"-2"_qs, -2000},
        {u"+1e3"_qs, 1000000},
        {u".25"_qs, 250},
        {u"1741334709"_qs, 1741334709000},
        {u"8.64e12"_qs, 8640000000000000},
        {u"-8.64e12"_qs, -8640000000000000},
        {u"8640000000000.001"_qs, std::nullopt},
        {u"1e20"_qs, std::nullopt},
        {u"1e-400"_qs, 0}, // too small for a double: zero
        {u"-1e-400"_qs, 0},
        {u"1e400"_qs, std::nullopt},
        {u"NaN"_qs, std::nullopt},
        {u"Infinity"_qs, std::nullopt},
        {u"0x10"_qs, std::nullopt},
        {u"1,5"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"12abc"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = parseEpochSeconds(c.text);
        // Stops at the first row where one side has a value and the other has none, so *c.msecs
        // below is read only when it is filled.
        ASSERT_EQ(parsed.has_value(), c.msecs.has_value()) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msecs) << c.text.toStdString();
        }
    }
}

// A "Z" or an offset fixes the moment; without one the text is read in the local zone, and a date
// alone means its midnight. Impossible dates such as 30 February are refused here and not carried
// into March, unlike in the day.month.year form.
TEST(TimestampConversion, IsoTextsWithAZoneAreUtcOthersLocal)
{
    // Builds the expected value from calendar fields. An offset has to be worked out by hand in
    // the row: 10:00 at +01:30 is 8:30 UTC, and 10:00 at -0200 is 12:00 UTC. Of the fraction
    // .123456 the milliseconds 123 remain.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    const auto local = [](int y, int mo, int d, int h, int mi) {
        return halvo_base::localDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
    };
    struct Case
    {
        QString text;
        std::optional<qint64> msecs;
    };
    const Case cases[] = {
        {u"2025-03-07T10:00:00Z"_qs, utc(2025, 3, 7, 10, 0)},
        {u"2025-03-07 10:00"_qs, local(2025, 3, 7, 10, 0)},
        {u"2025-03-07"_qs, local(2025, 3, 7, 0, 0)},
        {u"20250307T100000Z"_qs, utc(2025, 3, 7, 10, 0)},
        {u"2025-03-07T10:00:00.123456+01:30"_qs, utc(2025, 3, 7, 8, 30, 0, 123)},
        {u"2025-03-07T10:00-0200"_qs, utc(2025, 3, 7, 12, 0)},
        {u"2025-02-30T10:00:00Z"_qs, std::nullopt},
        {u"2025-03-07T25:00:00Z"_qs, std::nullopt},
        {u"07.03.2025"_qs, std::nullopt},
        {u"2025-3-7"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = parseIsoTimestamp(c.text);
        ASSERT_EQ(parsed.has_value(), c.msecs.has_value()) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msecs) << c.text.toStdString();
        }
    }
}

// Days, months and the hour 24 may run over: 32.1. becomes 1 February, month 13 becomes January of
// the next year, and 31.12. 24:00 becomes midnight of 1 January 2026. The shape is stricter than
// the values: a four-digit year, a time and two-digit minutes are required.
TEST(TimestampConversion, LocalTextsFollowDayMonthYearAndCarryOver)
{
    // Takes the date after the carry, since QDate itself gives an invalid date for 32 January and
    // could not serve as the expected value.
    const auto local = [](int y, int mo, int d, int h, int mi, int s = 0) {
        return halvo_base::localDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
    };
    struct Case
    {
        QString text;
        std::optional<qint64> msecs;
    };
    const Case cases[] = {
        {u"7.3.2025 9:05"_qs, local(2025, 3, 7, 9, 5)},
        {u"07.03.2025 09:05:09"_qs, local(2025, 3, 7, 9, 5, 9)},
        {u"32.1.2025 10:00"_qs, local(2025, 2, 1, 10, 0)},
        {u"31.12.2025 24:00"_qs, local(2026, 1, 1, 0, 0)},
        {u"1.13.2025 0:00"_qs, local(2026, 1, 1, 0, 0)},
        {u"07.03.25 09:05"_qs, std::nullopt},
        {u"7.3.2025"_qs, std::nullopt},
        {u"7.3.2025 9:5"_qs, std::nullopt},
        {u"2025-03-07 09:05"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = parseLocalTimestamp(c.text);
        ASSERT_EQ(parsed.has_value(), c.msecs.has_value()) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msecs) << c.text.toStdString();
        }
    }
}

TEST(TimestampConversion, WritesTheThreeForms)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    EXPECT_EQ(formatEpochSeconds(epoch), u"0");
    EXPECT_EQ(formatIsoUtc(epoch), u"1970-01-01T00:00:00Z");
    // Six tenths past a second, so that rounding and cutting give different results: the epoch
    // form names second 1741334710, while the ISO form of the same moment still shows 1741334709
    // as 08:05:09.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1741334709600, QTimeZone::utc());
    EXPECT_EQ(formatEpochSeconds(t), u"1741334710"); // rounded
    EXPECT_EQ(formatIsoUtc(t), u"2025-03-07T08:05:09Z"); // fraction dropped
    const QDateTime local = halvo_base::localDateTime(QDate(2025, 3, 7), QTime(9, 5, 9));
    EXPECT_EQ(formatLocalTimestamp(local), u"07.03.2025 09:05:09");
    // The far ends of the range: six-digit years with a sign.
    EXPECT_EQ(formatIsoUtc(*parseEpochSeconds(u"8.64e12"_qs)), u"+275760-09-13T00:00:00Z");
    // Parses and formats in one go, so the lower limit has to survive both directions.
    EXPECT_EQ(formatIsoUtc(*parseEpochSeconds(u"-8.64e12"_qs)), u"-271821-04-20T00:00:00Z");
}

namespace {

// One client with its own service and key store. Tests change the keys between calls and read the
// recorded requests afterwards.
struct Decoder
{
    FakeHttpService service;
    QNetworkAccessManager nam;
    std::shared_ptr<platform::FakeKeyStore> keys = std::make_shared<platform::FakeKeyStore>();
    // Members are initialised in the order they are declared, so this one has to stay below the
    // service, the network manager and the keys it is built from.
    SwissQrDecoderClient client{nam, keys, service.baseUrl()};

    // Scripts the reply before the request starts and returns when the decode task is done, so
    // callers can look at lastRequest() right away. The text holds a line feed on purpose, to show
    // that it is escaped in the JSON body.
    SwissQrDecodeResult answer(ScriptedReply reply)
    {
        service.on(u"POST"_qs, u"/decode"_qs, std::move(reply));
        return testing::runTask(client.decode(u"SPC\n0200"_qs));
    }
};

} // namespace

TEST(SwissQrDecoderClient, PostsTheTextWithTheKeyFromTheKeyStore)
{
    Decoder d;
    d.keys->entries.insert(QString::fromLatin1(SwissQrDecoderClient::defaultKeyName), u"k-123"_qs);
    const auto result = d.answer(ScriptedReply::json(R"({"ok":true,"parsed":{"iban":"CH44"}})"));
    ASSERT_TRUE(result.parsed);
    EXPECT_EQ(halvo_base::readString(*result.parsed, "iban"), u"CH44");
    EXPECT_FALSE(result.error);
    const auto request = d.service.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("x-api-key"), "k-123");
    EXPECT_EQ(request->header("content-type"), "application/json");
    // In the raw string, \n is a backslash and the letter n: the line feed must arrive escaped.
    EXPECT_EQ(request->body, R"({"qr_text":"SPC\n0200"})");

    // Without a stored key the request still goes out (Qt sends no header
    // with an empty value); the decoder decides.
    d.keys->entries.clear();
    d.answer(ScriptedReply::json(R"({"ok":true,"parsed":null})"));
    // The count shows that a second request really went out; without it lastRequest() could still
    // be the first one.
    EXPECT_EQ(d.service.requests().size(), 2);
    EXPECT_EQ(d.service.lastRequest()->header("x-api-key"), "");
}

// The result carries two texts: error is the technical one, words the pair shown to users in
// German and English. Status and body decide together: only the refusal with 422 lets the
// service's reason into the words, while a 500 with a text keeps it in error.
TEST(SwissQrDecoderClient, TurnsEveryAnswerIntoABillOrAnErrorWithWords)
{
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        bool bill;
        QString error; // empty: none
        platform::Words words;
    };
    const platform::Words serverFailed{u"Auf dem Server ist ein Fehler aufgetreten."_qs,
                                       u"An error occurred on the server."_qs};
    const platform::Words noBill{u"Der Decoder hat keine QR-Rechnung zurückgegeben."_qs,
                                 u"The decoder returned no QR bill."_qs};
    const Case cases[] = {
        {"success without a bill", ScriptedReply::json(R"({"ok":true})"), false, {}, {}},
        // A failing server's own text is for support only.
        {"error text", ScriptedReply::json(R"({"ok":false,"error":"invalid QR payload"})", 500), false,
         u"invalid QR payload"_qs, serverFailed},
        {"no error text", ScriptedReply::json(R"({"detail":"x"})", 500), false, u"HTTP 500: kein parseable Result"_qs,
         serverFailed},
        // A refusal's reason is meant for the user.
        {"refused with a reason", ScriptedReply::json(R"({"ok":false,"error":"Die IBAN fehlt."})", 422), false,
         u"Die IBAN fehlt."_qs,
         {u"Der Dienst hat die Eingabe nicht angenommen. Der Dienst nennt als Grund: Die IBAN fehlt."_qs,
          u"The service did not accept the input. The service gives as its reason: Die IBAN fehlt."_qs}},
        {"ok but not 200", ScriptedReply::json(R"({"ok":true,"parsed":{}})", 201), false,
         u"HTTP 201: kein parseable Result"_qs, noBill},
        {"ok not a boolean", ScriptedReply::json(R"({"ok":"true","parsed":{}})"), false,
         u"HTTP 200: kein parseable Result"_qs, noBill},
        {"a list", ScriptedReply::json(R"([1,2])"), false, u"TypeError: die Antwort ist kein JSON-Objekt"_qs, noBill},
    };
    for (const Case &c : cases) {
        // A fresh service for each row, so no reply or request carries over from the row before.
        Decoder d;
        const auto result = d.answer(c.reply);
        EXPECT_EQ(result.parsed.has_value(), c.bill) << c.name;
        // A missing error and an empty one look the same here; in the table both are written as
        // {}.
        EXPECT_EQ(result.error.value_or(QString()), c.error) << c.name;
        EXPECT_EQ(result.words, c.words) << c.name << ": " << result.words.german.toStdString();
    }

    // Bodies that are no JSON name the character where reading failed.
    Decoder d;
    const auto html = d.answer(ScriptedReply::text("<html>Bad Gateway</html>", 502));
    ASSERT_TRUE(html.error);
    EXPECT_TRUE(html.error->startsWith(u"FormatException: "_qs)) << html.error->toStdString();
    EXPECT_TRUE(html.error->endsWith(u"(at character 1)"_qs)) << html.error->toStdString();
    EXPECT_EQ(html.words.german, u"Der Dienst ist gerade nicht erreichbar.");
    // This body begins as valid JSON and breaks off inside "true", so the reported position has to
    // lie behind the first character. The closing bracket in the compared ending keeps positions
    // such as 12 from matching.
    const auto cut = d.answer(ScriptedReply::json(R"({"ok":tru)"));
    EXPECT_TRUE(cut.error->contains(u"FormatException"_qs));
    EXPECT_FALSE(cut.error->endsWith(u"(at character 1)"_qs)) << cut.error->toStdString();
}

TEST(SwissQrDecoderClient, SendsNothingWithoutAUsableAddress)
{
    QNetworkAccessManager nam;
    // Plain http counts as usable for the local machine alone, by number or by name; another host
    // needs https.
    const std::pair<QUrl, bool> cases[] = {
        {QUrl(), false},
        {QUrl(u"http://decoder.example.ch"_qs), false},
        {QUrl(u"ftp://decoder.example.ch"_qs), false},
        {QUrl(u"https://decoder.example.ch"_qs), true},
        {QUrl(u"http://127.0.0.1:8080"_qs), true},
        {QUrl(u"http://localhost:8080"_qs), true},
    };
    for (const auto &[url, usable] : cases) {
        SwissQrDecoderClient client(nam, nullptr, url);
        EXPECT_EQ(client.isConfigured(), usable) << url.toString().toStdString();
    }
    // Built without an address. decode() still finishes normally and reports the lack of one as an
    // error in its result.
    SwissQrDecoderClient none(nam, nullptr);
    const auto result = testing::runTask(none.decode(u"SPC"_qs));
    EXPECT_TRUE(result.error && result.error->startsWith(u"Kein QR-Rechnungs-Decoder eingerichtet"_qs));

    // A decoder that cannot be reached is named as such.
    quint16 port = 0;
    {
        // Borrows a port from a service that is gone at the end of the block, so that the
        // connection below is refused instead of answered.
        FakeHttpService gone;
        port = gone.port();
    }
    SwissQrDecoderClient unreachable(nam, nullptr, QUrl(u"http://127.0.0.1:%1"_qs.arg(port)));
    const auto refused = testing::runTask(unreachable.decode(u"SPC"_qs));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(friendlySwissQrError(*refused.error),
              u"Decoder-Backend nicht erreichbar. Internet checken und erneut versuchen.");
    EXPECT_EQ(refused.words.english, u"The connection was refused.");
}

TEST(SwissQrDecoderClient, FriendlyTextsAndAddresses)
{
    // An empty text means there is no friendly wording and the caller has to use another. The
    // position decides between the two FormatException texts: character 1 means the answer began
    // wrong, character 12 does not. Upper and lower case matter too: "broken socket" is
    // recognised, "Socket closed" is not.
    const std::pair<QString, QString> friendly[] = {
        {u"FormatException: invalid literal (at character 1)"_qs,
         u"Das ist kein Swiss QR-Bill. Ein Swiss QR-Bill QR-Code beginnt immer mit \"SPC\". Bitte erneut scannen."_qs},
        // A failure further on is no answer that began wrong.
        {u"FormatException: unexpected end (at character 12)"_qs,
         u"Dieser QR-Code konnte nicht als Swiss QR-Bill gelesen werden. Bitte erneut scannen oder besser ausleuchten."_qs},
        {u"TimeoutException after 0:00:10"_qs,
         u"Decoder-Backend nicht erreichbar. Internet checken und erneut versuchen."_qs},
        {u"broken socket"_qs, u"Decoder-Backend nicht erreichbar. Internet checken und erneut versuchen."_qs},
        {u"Socket closed"_qs, {}},
        {u"invalid QR payload"_qs, {}},
    };
    for (const auto &[error, text] : friendly)
        EXPECT_EQ(friendlySwissQrError(error), text) << error.toStdString();

    const auto address = [](const char *json) { return swissQrAddressText(Json::parse(json)); };
    EXPECT_EQ(address(R"({"name":"Muster AG","street":"Bahnhofstrasse","buildingNumber":"1",
                          "postalCode":"8001","city":"Zürich","country":"CH"})"),
              u"Muster AG\nBahnhofstrasse 1\n8001 Zürich CH");
    // Missing parts leave no trace: without a name there is no empty first line, and without a
    // building number or country no space at the end of a line.
    EXPECT_EQ(address(R"({"street":"Bahnhofstrasse","postalCode":"8001","city":"Zürich"})"),
              u"Bahnhofstrasse\n8001 Zürich");
    EXPECT_EQ(address(R"({"name":"Muster AG"})"), u"Muster AG");
    EXPECT_EQ(address("{}"), u"");
}
