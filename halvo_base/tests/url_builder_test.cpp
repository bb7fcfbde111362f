#include "halvo_base/net/url_builder.h"

#include <gtest/gtest.h>

using namespace halvo_base;

TEST(UrlBuilder, SegmentsCannotRetargetAPath)
{
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {u"plain-slug_1.2~x"_qs, u"plain-slug_1.2~x"_qs},
        {u"a/b"_qs, u"a%2Fb"_qs},
        {u"a?b#c"_qs, u"a%3Fb%23c"_qs},
        {u"100%"_qs, u"100%25"_qs},
        {u".."_qs, u"%2E%2E"_qs},
        {u"."_qs, u"%2E"_qs},
        {u"a b"_qs, u"a%20b"_qs},
        {u"Grüße"_qs, u"Gr%C3%BC%C3%9Fe"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(encodePathSegment(c.in), c.out);
    }
    EXPECT_EQ(encodePathSegments(u"docs/a b/../x.md"_qs), u"docs/a%20b/%2E%2E/x.md");
}

TEST(UrlBuilder, BuildsCleanAddresses)
{
    EXPECT_EQ(buildUrl(u"https://h.example/"_qs, u"/api/x"_qs).toString(QUrl::FullyEncoded),
              u"https://h.example/api/x");
    EXPECT_EQ(buildUrl(u"https://h.example///"_qs, u"api/x"_qs).toString(QUrl::FullyEncoded),
              u"https://h.example/api/x");
    EXPECT_EQ(buildUrl(u"https://h.example/base"_qs, u"/api/x"_qs, {{u"b"_qs, u"2"_qs}, {u"a"_qs, u"x y&z"_qs}})
                  .toString(QUrl::FullyEncoded),
              u"https://h.example/base/api/x?b=2&a=x%20y%26z");
    // As a form, a space becomes "+" and a literal "+" stays distinguishable.
    EXPECT_EQ(buildUrl(u"http://h"_qs, u"/p"_qs, {{u"q"_qs, u"a b+c&d"_qs}}, QueryEncoding::Form)
                  .toString(QUrl::FullyEncoded),
              u"http://h/p?q=a+b%2Bc%26d");
    // An empty query leaves no "?".
    EXPECT_FALSE(buildUrl(u"http://h"_qs, u"/p"_qs, {}).toString().contains(u'?'));
    // A dot segment would lose its encoding in QUrl and climb a level.
    EXPECT_FALSE(buildUrl(u"http://h"_qs, u"/a/"_qs + encodePathSegment(u".."_qs)).isValid());
    EXPECT_FALSE(buildUrl(u"http://h"_qs, u"/a/"_qs + encodePathSegments(u"b/./c"_qs)).isValid());
    // Encoded segments survive QUrl.
    EXPECT_EQ(buildUrl(u"http://h"_qs, u"/a/"_qs + encodePathSegment(u"x/.."_qs)).path(QUrl::FullyEncoded),
              u"/a/x%2F..");
}
