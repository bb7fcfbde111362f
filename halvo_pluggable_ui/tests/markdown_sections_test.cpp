#include "halvo_pluggable_ui/documents/diagram_renderer.h"
#include "halvo_pluggable_ui/documents/document_view_state.h"
#include "halvo_pluggable_ui/documents/markdown_sections.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// "level:title:anchor" per section.
QStringList outlineOf(const QString &markdown)
{
    QStringList out;
    for (const MdSection &section : splitMarkdownSections(markdown).sections)
        out << QString::number(section.level) + u':' + section.title + u':' + section.anchor;
    return out;
}

} // namespace

TEST(MarkdownSections, CutsAtHeadingsOutsideFences)
{
    struct Case
    {
        const char *name;
        QString markdown;
        QStringList sections;
    };
    const Case cases[] = {
        {"heading first: no preamble", u"# A\ntext"_qs, {u"1:A:a"_qs}},
        {"text before the first heading", u"intro\n\n## Zwei\nx"_qs, {u"0::preamble"_qs, u"2:Zwei:zwei"_qs}},
        {"empty text", u""_qs, {u"0::preamble"_qs}},
        {"repeated headings", u"# Intro\n## Intro\n# Intro"_qs, {u"1:Intro:intro"_qs, u"2:Intro:intro:2"_qs, u"1:Intro:intro:3"_qs}},
        {"preamble and heading share a counter", u"x\n# Preamble"_qs, {u"0::preamble"_qs, u"1:Preamble:preamble:2"_qs}},
        {"backtick fence, tildes inside do not close",
         u"# A\n```\n# no\n~~~\n# still no\n```\n# B"_qs,
         {u"1:A:a"_qs, u"1:B:b"_qs}},
        {"tilde fence", u"~~~md\n# no\n~~~\n### C ###"_qs, {u"0::preamble"_qs, u"3:C:c"_qs}},
        {"unclosed fence swallows the rest", u"# A\n```\n# B\n# C"_qs, {u"1:A:a"_qs}},
        {"not headings", u"####### a\n#a\n  # a\n #b\nText\n==="_qs, {u"0::preamble"_qs}},
        {"closing hashes and spaces", u"##   Title  ##  "_qs, {u"2:Title:title"_qs}},
        {"carriage returns", u"# A\r\ntext\r\n## B ##\r\n"_qs, {u"1:A:a"_qs, u"2:B:b"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outlineOf(c.markdown), c.sections);
    }
}

TEST(MarkdownSections, BodiesExcerptsAndToc)
{
    const auto outline = splitMarkdownSections(u"Vorwort\nzweite\n# Eins\n\n```\ncode\n```\nText eins\n"
                                               u"## Zwei\n#tag\n\n# Drei"_qs);
    ASSERT_EQ(outline.sections.size(), 4);
    EXPECT_EQ(outline.sections[0].body, u"Vorwort\nzweite"_qs);
    EXPECT_EQ(outline.sections[1].body, u"# Eins\n\n```\ncode\n```\nText eins"_qs);
    EXPECT_EQ(outline.sections[3].body, u"# Drei"_qs);
    // The preamble's first line is skipped like a heading line.
    EXPECT_EQ(outline.sections[0].excerpt, u"zweite"_qs);
    // Empty lines, fences and "#" lines are skipped; code lines are not.
    EXPECT_EQ(outline.sections[1].excerpt, u"Eins — code"_qs);
    EXPECT_EQ(outline.sections[2].excerpt, u"Zwei"_qs);
    const QList<TocEntry> toc{{1, 1, u"Eins"_qs}, {2, 2, u"Zwei"_qs}, {3, 1, u"Drei"_qs}};
    EXPECT_EQ(outline.toc, toc);

    const QString longLine(250, u'x');
    EXPECT_EQ(sectionExcerpt({}, u"first\n"_qs + longLine), QString(197, u'x') + u'…');
    EXPECT_EQ(sectionExcerpt({}, u"first\n"_qs + QString(200, u'x')), QString(200, u'x'));
}

TEST(MarkdownSections, FencedBlocksWithALanguageStandApart)
{
    using Kind = MdSegment::Kind;
    struct Case
    {
        const char *name;
        QString body;
        QList<MdSegment> segments;
    };
    const Case cases[] = {
        {"diagram between text", u"# T\ntext\n```mermaid\ngraph TD\n  A-->B\n```\nafter"_qs,
         {{Kind::Markdown, u"# T\ntext\n"_qs, {}}, {Kind::Code, u"graph TD\n  A-->B"_qs, u"mermaid"_qs},
          {Kind::Markdown, u"after"_qs, {}}}},
        {"no language stays markdown", u"a\n```\nplain\n```\nb `inline`"_qs,
         {{Kind::Markdown, u"a\n```\nplain\n```\nb `inline`"_qs, {}}}},
        {"info words, longer closing fence, indented fence", u" ````python title\n x = 1\n`````"_qs,
         {{Kind::Code, u"x = 1"_qs, u"python"_qs}}},
        {"unclosed block runs to the end", u"~~~sh\nls\n\n"_qs, {{Kind::Code, u"ls"_qs, u"sh"_qs}}},
        {"carriage returns", u"```mermaid\r\nA-->B\r\n```\r"_qs, {{Kind::Code, u"A-->B"_qs, u"mermaid"_qs}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitCodeBlocks(c.body), c.segments);
    }
}

TEST(MarkdownSections, HeadingSlugs)
{
    const std::pair<QString, QString> cases[] = {
        {u"Über uns & Team"_qs, u"ueber-uns-team"_qs}, {u"!!!"_qs, u"section"_qs},
        {u"2. Schritt"_qs, u"2-schritt"_qs},           {u"-- Ärger --"_qs, u"aerger"_qs},
        {u"Straße à côté"_qs, u"strasse-a-cote"_qs},   {u"Ça va"_qs, u"a-va"_qs},
    };
    for (const auto &[heading, slug] : cases) {
        SCOPED_TRACE(heading.toStdString());
        EXPECT_EQ(slugifyHeading(heading), slug);
    }
}

TEST(DocumentViewState, EmptyStateWritesTheStoredForm)
{
    EXPECT_EQ(DocumentViewState::empty(u"projects/a/notes.md"_qs).toJson().dump(),
              R"({"schema_version":1,"document_path":"projects/a/notes.md","last_visible_range":null,)"
              R"("selected_sections":[],"comments":{}})");
}

TEST(DiagramRenderer, FetchesThePngOfTheEncodedSource)
{
    testing::FakeHttpService service;
    const QByteArray png("\x89PNG\r\n\x1a\n-the-diagram-");
    testing::ScriptedReply image;
    image.headers = {{"Content-Type", "image/png"}};
    image.body = png;
    service.on(u"GET"_qs, u"/img/QUI="_qs, image);
    service.on(u"GET"_qs, u"/img/w6Q="_qs, testing::ScriptedReply::text("down", 502));

    QNetworkAccessManager nam;
    QUrl base = service.baseUrl();
    base.setPath(u"/"_qs);
    DiagramRenderer renderer(nam, base);

    const QUrl url = renderer.imageUrl(u"AB"_qs);
    EXPECT_EQ(url.toString(), service.baseUrl().toString() + u"/img/QUI=?type=png"_qs);
    EXPECT_EQ(testing::runTask(renderer.fetch(url)), std::optional<QByteArray>(png));
    ASSERT_TRUE(service.lastRequest());
    EXPECT_EQ(service.lastRequest()->rawPath, u"/img/QUI="_qs);
    EXPECT_EQ(service.lastRequest()->rawQuery, u"type=png"_qs);
    // A second fetch of the same address is answered from the cache.
    EXPECT_TRUE(testing::runTask(renderer.fetch(url)));
    EXPECT_EQ(service.requests().size(), 1);

    // UTF-8 before Base64; an error answer gives nothing.
    EXPECT_EQ(testing::runTask(renderer.fetch(renderer.imageUrl(u"ä"_qs))), std::nullopt);
    EXPECT_EQ(service.lastRequest()->rawPath, u"/img/w6Q="_qs);

    renderer.setBaseUrl({});
    EXPECT_TRUE(renderer.imageUrl(u"AB"_qs).isEmpty());
    renderer.setBaseUrl(QUrl(u"file:///tmp"_qs));
    EXPECT_TRUE(renderer.imageUrl(u"AB"_qs).isEmpty());
}
