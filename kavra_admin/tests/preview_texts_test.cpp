#include "kavra_admin/models/preview_texts.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using namespace kavra_admin;

namespace {

TEST(PreviewTexts, RendererFollowsTheExactMimeType)
{
    const struct
    {
        std::optional<QString> mime;
        PreviewRenderer renderer;
    } cases[] = {
        {std::nullopt, PreviewRenderer::web},
        {u"text/html"_qs, PreviewRenderer::web},
        {u"application/pdf"_qs, PreviewRenderer::web},
        {u"TEXT/MARKDOWN"_qs, PreviewRenderer::web},
        {u"text/markdown"_qs, PreviewRenderer::markdown},
        // Parameters make it another type: plain text from the raw view.
        {u"text/markdown; charset=utf-8"_qs, PreviewRenderer::text},
        {u"text/html; charset=utf-8"_qs, PreviewRenderer::text},
        {u"text/plain"_qs, PreviewRenderer::text},
        {u"text/csv"_qs, PreviewRenderer::text},
        {u"image/svg+xml"_qs, PreviewRenderer::svg},
        {u"image/png"_qs, PreviewRenderer::image},
    };
    for (const auto &c : cases)
        EXPECT_EQ(previewRendererFor(c.mime), c.renderer) << c.mime.value_or(u"(none)"_qs).toStdString();
    EXPECT_EQ(previewViewKey(u"focus:"_qs, PreviewRenderer::markdown, u"h"_qs, 3), u"focus:md:h:3"_qs);
    EXPECT_EQ(previewViewKey({}, PreviewRenderer::web, u"h"_qs, 3), u"wv:h"_qs);
}

TEST(PreviewTexts, EventStreamLinesAndChangeSignals)
{
    PreviewLineSplitter splitter;
    // A data line split over two chunks, ending in CR LF, comes out once.
    EXPECT_TRUE(splitter.feed("event: changed\ndata: {\"v\"").size() == 1);
    EXPECT_EQ(splitter.feed(":1}\r\n"), QStringList{u"data: {\"v\":1}"_qs});
    // Bytes are characters one by one: no multi-byte decoding.
    EXPECT_EQ(splitter.feed("\xC3\xA4  \n"), QStringList{u"\u00C3\u00A4"_qs});
    EXPECT_EQ(splitter.feed("tail "), QStringList{});
    EXPECT_EQ(splitter.finish(), std::optional<QString>(u"tail "_qs));
    EXPECT_EQ(splitter.finish(), std::nullopt);

    const struct
    {
        const char *line;
        bool change;
    } lines[] = {{"data: x", true},          {"event: changed", true}, {"event: file-modified", true},
                 {": keep-alive data:", false}, {":changed", false},      {"id: 7", false},
                 {"retry: 1000", false},     {"", false}};
    for (const auto &l : lines)
        EXPECT_EQ(isPreviewChangeSignal(QString::fromLatin1(l.line)), l.change) << l.line;
}

// A host that never ends its line fills no memory: the head of the line is
// kept, the rest dropped up to its line feed, and the stream goes on.
TEST(PreviewTexts, AnEndlessLineKeepsItsHeadOnly)
{
    PreviewLineSplitter splitter;
    const QByteArray chunk(1024 * 1024, 'a');
    EXPECT_TRUE(splitter.feed("data: " + chunk).isEmpty());
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(splitter.feed(chunk).isEmpty());
        EXPECT_LE(splitter.bufferedChars(), PreviewLineSplitter::maxLineChars);
    }
    const QStringList lines = splitter.feed("aaa\ndata: next\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), PreviewLineSplitter::maxLineChars);
    EXPECT_TRUE(lines[0].startsWith(u"data: aaa"_qs));
    EXPECT_EQ(lines[1], u"data: next"_qs);
    EXPECT_EQ(splitter.bufferedChars(), 0);
}

// What a preview page posts is logged in bounded pieces and at a bounded rate.
TEST(PreviewTexts, TheBridgeLogIsCutAndRateLimited)
{
    PreviewBridgeLogLimiter limiter;
    const QString huge(1024 * 1024, u'x');
    const std::optional<QString> first = limiter.admit(huge, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), PreviewBridgeLogLimiter::maxChars + 1);
    EXPECT_TRUE(first->endsWith(u'…'));
    for (int i = 1; i < PreviewBridgeLogLimiter::maxPerWindow; ++i)
        EXPECT_TRUE(limiter.admit(u"m"_qs, i).has_value());
    for (int i = 0; i < 500; ++i)
        EXPECT_FALSE(limiter.admit(u"flood"_qs, 100 + i).has_value());
    EXPECT_EQ(limiter.dropped(), 500);
    // The next window logs again and says what was left out.
    EXPECT_EQ(limiter.admit(u"wieder"_qs, PreviewBridgeLogLimiter::windowMs),
              std::optional<QString>(u"(500 earlier messages not logged) wieder"_qs));
    EXPECT_EQ(limiter.dropped(), 0);
}

TEST(PreviewTexts, CountsExpiryAndColumns)
{
    EXPECT_EQ(activePreviewsText(0), u"0 active previews"_qs);
    EXPECT_EQ(activePreviewsText(1), u"1 active preview"_qs);
    EXPECT_EQ(activePreviewsText(2), u"2 active previews"_qs);

    const struct
    {
        qint64 ms;
        const char *text;
    } expiry[] = {{247'000, "auto-close 4:07"}, {90'000, "auto-close 1:30"}, {4'500'000, "auto-close 75:00"},
                  {0, "auto-close 0:00"},      {999, "auto-close 0:00"},   {-1, "expired"},
                  {-1000, "expired"}};
    for (const auto &e : expiry)
        EXPECT_EQ(previewExpiryText(e.ms), QString::fromLatin1(e.text)) << e.ms;

    for (auto [width, columns] : {std::pair{1099, 1}, {1100, 2}, {1599, 2}, {1600, 3}})
        EXPECT_EQ(previewTileColumns(width), columns) << width;
    for (auto [width, columns] : {std::pair{599, 1}, {600, 2}})
        EXPECT_EQ(previewCardColumns(width), columns) << width;
}

// The header counted every listener as busy while the cards showed each of
// them free (ports outside the pool, or a port listed more than once).
TEST(PreviewTexts, BusyCountsTheSlotsListenersHold)
{
    const struct
    {
        QList<int> ports;
        const char *summary;
    } cases[] = {
        {{}, "0 busy / 10 slots"},
        {{3000, 3009}, "2 busy / 10 slots"},
        {{2999, 3010, 5173, 8080}, "0 busy / 10 slots"},
        {{3004, 3004, 3004}, "1 busy / 10 slots"},
    };
    for (const auto &c : cases) {
        PreviewPortsSnapshot pool;
        pool.poolFirst = 3000;
        pool.poolLast = 3009;
        for (const int port : c.ports) {
            PreviewPortListener listener;
            listener.port = port;
            pool.listeners.append(listener);
        }
        EXPECT_EQ(previewPoolSummary(pool), QString::fromLatin1(c.summary)) << c.summary;
    }
}

TEST(PreviewTexts, PoolSlots)
{
    const QString pattern = u"p{slot}.example.test"_qs;
    PreviewPortsSnapshot pool;
    pool.poolFirst = 3000;
    pool.poolLast = 3009;
    PreviewPortListener first;
    first.port = 3003;
    first.command = u"old"_qs;
    PreviewPortListener second = first;
    second.command = u"new"_qs;
    PreviewPortListener outside;
    outside.port = 4000;
    pool.listeners = {first, second, outside};

    const QList<PreviewSlot> slotList = previewSlots(pool, pattern);
    ASSERT_EQ(slotList.size(), 10);
    EXPECT_EQ(slotList[0].hostname, u"p00.example.test"_qs);
    EXPECT_EQ(slotList[9].port, 3009);
    // The last listener on a port holds the slot; one outside holds none.
    EXPECT_EQ(slotList[3].listener->command, u"new"_qs);
    EXPECT_EQ(std::count_if(slotList.begin(), slotList.end(), [](const PreviewSlot &s) { return s.listener; }), 1);
    // Busy counts the held cards: neither the port listed twice nor the one
    // outside the pool is a further busy slot.
    EXPECT_EQ(previewPoolSummary(pool), u"1 busy / 10 slots"_qs);
    EXPECT_EQ(previewSlotTitle(0, 3000), u"slot 00  \u00B7  :3000"_qs);
    EXPECT_EQ(previewPatternHint(pattern), u"p0N.example.test"_qs);

    // A pool whose last port lies below its first has no slots.
    pool.poolLast = 2990;
    EXPECT_EQ(previewSlotCount(pool), 0);
    EXPECT_TRUE(previewSlots(pool, pattern).isEmpty());
    EXPECT_EQ(previewPoolSummary(pool), u"0 busy / 0 slots"_qs);
}

} // namespace
