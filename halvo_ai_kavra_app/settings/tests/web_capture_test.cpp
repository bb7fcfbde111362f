#include "halvo_ai_kavra_app/settings/models/web_capture.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;

TEST(WebCaptureNames, StampsFoldersAndShotNames)
{
    // 2026-03-04 05:06:07.089 UTC, given in another zone: the stamp is UTC.
    const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    const QDateTime elsewhere = utc.toOffsetFromUtc(2 * 3600);
    EXPECT_EQ(web_capture::stampId(elsewhere), u"20260304-050607"_qs);
    const struct
    {
        int index;
        const char *folder;
    } folders[] = {{1, "post-01"}, {9, "post-09"}, {10, "post-10"}, {100, "post-100"}};
    for (const auto &c : folders)
        EXPECT_EQ(web_capture::postFolder(c.index), QString::fromLatin1(c.folder));
    EXPECT_EQ(web_capture::shotFileName(1, utc), u"shot-01-20260304-050607.png"_qs);
    EXPECT_EQ(web_capture::shotFileName(10, utc), u"shot-10-20260304-050607.png"_qs);
    const CapturePost post = CapturePost::make(3, utc);
    EXPECT_EQ(web_capture::postSubpath(u"20260304-050607"_qs, post), u"webview-capture/20260304-050607/post-03"_qs);
    EXPECT_EQ(web_capture::utcStamp(elsewhere), u"2026-03-04T05:06:07.089Z"_qs);
}

TEST(WebCaptureNames, TheManifestKeepsItsKeyOrderAndNamesTheFirstShotsSource)
{
    const QDateTime created(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    CapturePost post = CapturePost::make(2, created);
    // Without shots: the current address, no screenshots.
    Json empty = web_capture::manifest(u"S"_qs, post, u"https://now.example/"_qs);
    EXPECT_EQ(empty["source_url"], "https://now.example/");
    EXPECT_EQ(empty["screenshot_count"], 0);
    post.shots.append(CaptureShot{u"shot-01-a.png"_qs, created.addSecs(5), u"https://first.example/p/1"_qs});
    post.shots.append(CaptureShot{u"shot-02-b.png"_qs, created.addSecs(9), u"https://second.example/"_qs});
    const Json manifest = web_capture::manifest(u"S"_qs, post, u"https://now.example/"_qs);
    QStringList keys;
    for (const auto &item : manifest.items())
        keys << QString::fromStdString(item.key());
    EXPECT_EQ(keys, (QStringList{u"session_id"_qs, u"post_index"_qs, u"post_folder"_qs, u"created_at"_qs,
                                 u"source_url"_qs, u"screenshot_count"_qs, u"screenshots"_qs, u"phase"_qs}));
    EXPECT_EQ(manifest["post_index"], 2);
    EXPECT_EQ(manifest["post_folder"], "post-02");
    EXPECT_EQ(manifest["created_at"], "2026-03-04T05:06:07.000Z");
    EXPECT_EQ(manifest["source_url"], "https://first.example/p/1");
    EXPECT_EQ(manifest["screenshot_count"], 2);
    EXPECT_EQ(manifest["screenshots"][1].dump(),
              R"({"filename":"shot-02-b.png","taken_at":"2026-03-04T05:06:16.000Z","source_url":"https://second.example/"})");
    EXPECT_EQ(manifest["phase"], "capture-only (R128 Phase 1; OCR=Phase2, KP=Phase3)");
}

TEST(WebCaptureNames, TheStatusLine)
{
    CapturePost post = CapturePost::make(1, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(web_capture::statusText(post), u"Aktueller Post: #1 · 0 Screenshots"_qs);
    post.shots.append(CaptureShot{});
    EXPECT_EQ(web_capture::statusText(post), u"Aktueller Post: #1 · 1 Screenshot"_qs);
    post.shots.append(CaptureShot{});
    EXPECT_EQ(web_capture::statusText(post), u"Aktueller Post: #1 · 2 Screenshots"_qs);
}
