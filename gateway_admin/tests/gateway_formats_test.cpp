#include "gateway_admin/models/gateway_formats.h"

#include <gtest/gtest.h>

using namespace gateway_admin;

namespace {

const QDateTime kNow = QDateTime::fromString(u"2025-03-01T12:00:00Z"_qs, Qt::ISODate);

Agent agentAt(std::optional<qint64> seenSecsAgo, qint64 createdSecsAgo)
{
    Json json{{"id", "a1"}, {"name", "n"}, {"created_at", kNow.addSecs(-createdSecsAgo).toString(Qt::ISODate).toStdString()}};
    if (seenSecsAgo)
        json["last_seen_at"] = kNow.addSecs(-*seenSecsAgo).toString(Qt::ISODate).toStdString();
    return Agent::fromJson(json);
}

} // namespace

TEST(GatewayFormats, AgentRecencyAndActivityLine)
{
    // Strictly less than two hours; the future counts as recent.
    EXPECT_TRUE(isRecentAgent(agentAt(7199, 99999), kNow));
    EXPECT_FALSE(isRecentAgent(agentAt(7200, 0), kNow));
    EXPECT_TRUE(isRecentAgent(agentAt(-600, 99999), kNow));
    // Never seen: the registration counts.
    const Agent fresh = agentAt(std::nullopt, 90 * 60);
    EXPECT_TRUE(isRecentAgent(fresh, kNow));
    EXPECT_EQ(agentActivityLine(fresh, kNow), u"Registered: 1h ago · never proxied yet");
    EXPECT_EQ(agentActivityLine(agentAt(300, 9999), kNow), u"Last seen: 5m ago");

    const struct
    {
        qint64 secsAgo;
        const char *text;
    } times[] = {{-30, "just now"}, {59, "just now"}, {60, "1m ago"},       {3599, "59m ago"},
                 {3600, "1h ago"},  {86399, "23h ago"}, {86400, "1d ago"}, {3 * 86400 + 5, "3d ago"}};
    for (const auto &t : times)
        EXPECT_EQ(agentTimeAgo(kNow.addSecs(-t.secsAgo), kNow), QString::fromUtf8(t.text)) << t.secsAgo;
}

TEST(GatewayFormats, GrantTileLines)
{
    Json json{{"id", "g"}, {"agent_id", "a"}, {"service_id", "s"}, {"granted_at", "2026-03-05T09:07:00"}};
    const QString granted =
        QDateTime::fromString(u"2026-03-05T09:07:00Z"_qs, Qt::ISODate).toLocalTime().toString(u"dd.MM.yyyy HH:mm"_qs);
    EXPECT_EQ(grantTimesLine(Grant::fromJson(json)), u"Granted: "_qs + granted + u" | No expiry"_qs);
    json["max_uses"] = 10;
    json["uses_count"] = 3;
    EXPECT_TRUE(grantTimesLine(Grant::fromJson(json)).endsWith(u" | No expiry | Uses: 3/10 (7 remaining)"));
    json["budget_amount"] = 10.0;
    json["budget_spent"] = 9.5;
    EXPECT_TRUE(grantBudgetLow(Grant::fromJson(json)));
    json["budget_spent"] = 8.5;
    EXPECT_FALSE(grantBudgetLow(Grant::fromJson(json)));
    json["budget_spent"] = 9.0; // exactly a tenth left is not below it
    EXPECT_FALSE(grantBudgetLow(Grant::fromJson(json)));
}

TEST(GatewayFormats, HeaderMasksAndServiceJson)
{
    EXPECT_EQ(maskHeaderValue(u"Bearer sk-1234567890ab"_qs), u"Bearer s...");
    EXPECT_EQ(maskHeaderValue(u"abcde"_qs), u"ab...");
    EXPECT_EQ(maskHeaderValue(u"x"_qs), u"x...");
    EXPECT_EQ(maskHeaderValue(u"12345678"_qs), u"12...");
    for (const char *value : {"Bearer s...", "ab...", "x..."})
        EXPECT_TRUE(isMaskedHeaderValue(QString::fromLatin1(value))) << value;
    for (const char *value : {"Bearer sk-live", "a much longer value...", "abc"})
        EXPECT_FALSE(isMaskedHeaderValue(QString::fromLatin1(value))) << value;

    const Service service = Service::fromJson(Json{{"id", "svc"},
                                                   {"name", "Svc"},
                                                   {"protection_mode", "rate_limited"},
                                                   {"upstream_url", "https://u.example"},
                                                   {"upstream_headers", Json{{"Authorization", "Bearer sk-1234567890ab"}}},
                                                   {"rate_limit_rpm", 60},
                                                   {"auto_approve", false},
                                                   {"cost_input_per_million", 3.0},
                                                   {"is_active", true},
                                                   {"created_at", "2025-01-01T00:00:00Z"},
                                                   {"updated_at", "2025-01-02T00:00:00Z"}});
    EXPECT_EQ(exportServiceJson(service), QString::fromLatin1(R"({
  "id": "svc",
  "name": "Svc",
  "protection_mode": "rate_limited",
  "upstream_url": "https://u.example",
  "upstream_headers": {
    "Authorization": "Bearer s..."
  },
  "rate_limit_rpm": 60,
  "cost_input_per_million": 3.0
})"));
}

TEST(GatewayFormats, UsageFormatsAtTheirBoundaries)
{
    const struct
    {
        qint64 value;
        const char *latency;
        const char *bytes;
    } cases[] = {{0, "0ms", "0 B"},
                 {999, "999ms", "999 B"},
                 {1000, "1.00s", "1000 B"},
                 {1023, "1.02s", "1023 B"},
                 {1024, "1.02s", "1.0 KB"},
                 {1500, "1.50s", "1.5 KB"},
                 {1048576, "1048.58s", "1.0 MB"},
                 {1073741824, "1073741.82s", "1.00 GB"}};
    for (const auto &c : cases) {
        EXPECT_EQ(formatLatency(c.value), QString::fromLatin1(c.latency)) << c.value;
        EXPECT_EQ(formatBytes(c.value), QString::fromLatin1(c.bytes)) << c.value;
    }
}

TEST(GatewayFormats, RejectionNoticeCannotTypeKeys)
{
    EXPECT_EQ(rejectionNotice(u"Scout"_qs, u"Language model"_qs),
              u"❌ Agent registration rejected by admin (Scout → Language model). Stop waiting and adjust your approach.");
    // CR, LF, ESC, DEL and C1 controls go; "%1" in a name stays text.
    const QString hostile = u"evil\r\nrm -rf /\x1b[2J\x7f\u0085\u009b%1"_qs;
    const QString notice = rejectionNotice(hostile, QString(300, u'x'));
    EXPECT_TRUE(notice.contains(u"(evilrm -rf /[2J%1 → "));
    for (const QChar c : notice)
        EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) << int(c.unicode());
    EXPECT_TRUE(notice.contains(QString(200, u'x') + u")"_qs));
    EXPECT_FALSE(notice.contains(QString(201, u'x')));
}
