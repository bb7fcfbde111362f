/*
 * Checks how staged chat files are uploaded in one flush, which JSON descriptions come back for
 * them and what stays in the notifier's list afterwards. AttachmentRig joins a fake coordinator,
 * an API service on its base URL and the notifier. A test stages files with add, scripts the
 * upload answers where the coordinator's own will not do, flushes, and compares descriptions,
 * requests and the remaining list. Files are uploaded in the order they were staged, so a sequence
 * of answers can be matched to them.
 */
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_ai_kavra_app::PendingAttachmentsNotifier;
using halvo_base::Json;
using halvo_pluggable_ui::ChatAttachment;
using kavra_app_tests::ServiceRig;
using kavra_app_tests::withEvent;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;

namespace {

const QString kUploadPath = u"/api/talvik/exchange/upload"_qs;

// The default bytes are six long, which gives the size 6 in the expected descriptions. A file with
// a url and no bytes stands for one that needs no upload.
ChatAttachment staged(const QString &id, std::optional<QByteArray> bytes = QByteArray("PNG..."),
                      std::optional<QString> url = std::nullopt)
{
    ChatAttachment attachment;
    attachment.id = id;
    attachment.name = id + u".png"_qs;
    attachment.mimeType = u"image/png"_qs;
    // Has to come before the bytes are moved out of the parameter on the next line.
    attachment.size = bytes ? bytes->size() : 0;
    attachment.bytes = std::move(bytes);
    attachment.url = std::move(url);
    return attachment;
}

// Gives each attachment as its id, with the error in brackets if it has one, as in "empty (no
// bytes to upload)", so one comparison covers order, ids and errors.
QStringList ids(const QList<ChatAttachment> &attachments)
{
    QStringList out;
    for (const auto &a : attachments)
        out.append(a.id + (a.error ? u" ("_qs + *a.error + u')' : QString()));
    return out;
}

struct AttachmentRig
{
    // Runs the flush to its end. A test that has to act in the middle of one calls flushUploads
    // itself.
    QList<Json> flush(const QString &sessionKey = u"default"_qs)
    {
        return runTask(notifier.flushUploads(service.service(), sessionKey));
    }
    QString serveUrl(const QString &tail) const { return coordinator.baseUrl().toString() + u"/api/talvik"_qs + tail; }

    // Must stay ahead of the service: members are constructed in the order of declaration, and the
    // service takes its base URL from here.
    testing::FakeCoordinatorService coordinator;
    ServiceRig service{coordinator.baseUrl()};
    PendingAttachmentsNotifier notifier;
};

} // namespace

// Two files have bytes and are uploaded; the third already has a url and is described without a
// request. Three descriptions so come from two uploads.
TEST(PendingAttachments, UploadsTheStagedFilesOfTheChatAndEmptiesTheList)
{
    AttachmentRig rig;
    rig.notifier.add(staged(u"a1"_qs));
    rig.notifier.add(staged(u"a2"_qs, QByteArray("%PDF")));
    rig.notifier.add(staged(u"done"_qs, std::nullopt, u"https://files.example/done.png"_qs));
    const QList<Json> descriptions = rig.flush();

    const auto uploads = rig.coordinator.http().requestsTo(u"POST"_qs, kUploadPath);
    ASSERT_EQ(uploads.size(), 2);
    // Session key and attachment id are both part of the folder, so two files with the same name
    // do not replace each other although overwrite is on.
    EXPECT_EQ(uploads[0].query().queryItemValue(u"subpath"_qs, QUrl::FullyDecoded), u"chat-attachments/chat-default/a1"_qs);
    EXPECT_EQ(uploads[0].query().queryItemValue(u"overwrite"_qs), u"true"_qs);
    // Looks for the bytes inside the body, as the request may wrap them in more than the file
    // itself.
    EXPECT_TRUE(uploads[1].body.contains("%PDF"));

    ASSERT_EQ(descriptions.size(), 3);
    EXPECT_EQ(descriptions[0],
              (Json{{"url", rig.serveUrl(u"/exchange/chat-attachments/chat-default/a1/upload"_qs).toStdString()},
                    {"path", "/opt/projects/exchange/chat-attachments/chat-default/a1/upload"},
                    {"name", "a1.png"},
                    {"mime_type", "image/png"},
                    {"size", 6}}));
    EXPECT_TRUE(descriptions[1].contains("path"));
    // Without an upload there is no server path to give, so the key is missing. The size is 0
    // because the file was staged without bytes.
    EXPECT_EQ(descriptions[2], (Json{{"url", "https://files.example/done.png"},
                                     {"name", "done.png"},
                                     {"mime_type", "image/png"},
                                     {"size", 0}}));
    EXPECT_TRUE(rig.notifier.state().isEmpty());
}

// The answers carry no usable url. A path then serves as the url as well; with neither, or with
// values that are not texts, the url is empty and the path is left out.
TEST(PendingAttachments, UploadAnswersWithoutAddress)
{
    struct Case
    {
        const char *name;
        Json answer;
        Json expected;
    };
    const Case cases[] = {
        {"path only", Json{{"path", "/opt/projects/exchange/x"}},
         Json{{"url", "/opt/projects/exchange/x"}, {"path", "/opt/projects/exchange/x"}}},
        {"neither", Json::object(), Json{{"url", ""}}},
        {"no texts", Json{{"path", 5}, {"url", nullptr}}, Json{{"url", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentRig rig;
        rig.coordinator.http().on(u"POST"_qs, kUploadPath, ScriptedReply::json(QByteArray::fromStdString(c.answer.dump())));
        rig.notifier.add(staged(u"a1"_qs));
        const QList<Json> descriptions = rig.flush();
        ASSERT_EQ(descriptions.size(), 1);
        // Name, type and size come from the staged file and not from the answer, so they are the
        // same in each case.
        Json expected = c.expected;
        expected["name"] = "a1.png";
        expected["mime_type"] = "image/png";
        expected["size"] = 6;
        EXPECT_EQ(descriptions[0], expected);
    }
}

// Just broken and good reach the server; empty and nobytes are turned down beforehand. Two
// scripted answers are therefore enough, the 507 for broken and the success for good.
TEST(PendingAttachments, FailedFilesStayStagedWithTheirErrorAndTheOthersGoOut)
{
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    AttachmentRig rig;
    rig.coordinator.http().onSequence(u"POST"_qs, kUploadPath,
                                      {ScriptedReply::text("disk full", 507), ScriptedReply::json(R"({"url":"/x"})")});
    rig.notifier.add(staged(u"broken"_qs));
    rig.notifier.add(staged(u"empty"_qs, QByteArray()));
    rig.notifier.add(staged(u"nobytes"_qs, std::nullopt));
    rig.notifier.add(staged(u"good"_qs));
    const QList<Json> descriptions = rig.flush();

    ASSERT_EQ(descriptions.size(), 1);
    EXPECT_EQ(descriptions[0].value("name", ""), "good.png");
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"POST"_qs, kUploadPath).size(), 2);
    const auto &state = rig.notifier.state();
    ASSERT_EQ(state.size(), 3);
    EXPECT_EQ(state[0].id, u"broken"_qs);
    // The user gets a general message about a server error; the answer's own "disk full" is not
    // shown.
    EXPECT_EQ(*state[0].error, u"Auf dem Server ist ein Fehler aufgetreten."_qs);
    // The bytes must still be there, or the file could not be uploaded on another try.
    EXPECT_EQ(state[0].bytes, QByteArray("PNG..."));
    EXPECT_EQ(ids(state).mid(1), (QStringList{u"empty (no bytes to upload)"_qs, u"nobytes (no bytes to upload)"_qs}));

    const auto warnings = withEvent(reporter.uploadedEntries(), "flush_upload_failed");
    // Only the upload that failed is logged under this event. The two files without bytes just
    // carry their error in the list.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].value("source", ""), "kavra_app.chat_attach");
    EXPECT_EQ(warnings[0].value("message", ""), "attachment upload threw during flush");
    EXPECT_EQ(warnings[0]["extra"].value("attachment_id", ""), "broken");
}

// The first upload is held back for 150 ms and then fails, which leaves time to change the list
// while the flush is under way.
TEST(PendingAttachments, FilesAddedOrRemovedDuringAFlushAreKeptAsTheyAre)
{
    AttachmentRig rig;
    rig.coordinator.http().onSequence(
        u"POST"_qs, kUploadPath,
        {[] {
             ScriptedReply slow = ScriptedReply::text("busy", 503);
             slow.delayMs = 150;
             return slow;
         }(),
         ScriptedReply::json(R"({"url":"/x"})")});
    rig.notifier.add(staged(u"failing"_qs));
    rig.notifier.add(staged(u"sent"_qs));
    rig.notifier.add(staged(u"removed"_qs));
    // Started but not yet waited for; runTask below takes it to its end after the list has
    // changed.
    auto flushing = rig.notifier.flushUploads(rig.service.service(), u"default"_qs);
    // The first request must have arrived before the list is touched, or the changes might be made
    // before the flush has begun its uploads.
    ASSERT_TRUE(testing::waitUntil([&] { return !rig.coordinator.http().requests().isEmpty(); }));
    rig.notifier.add(staged(u"later"_qs));
    rig.notifier.remove(u"removed"_qs);
    const QList<Json> descriptions = runTask(std::move(flushing));

    ASSERT_EQ(descriptions.size(), 1);
    EXPECT_EQ(descriptions[0].value("name", ""), "sent.png");
    // Three files were staged at the start, but "removed" was gone before its turn came and
    // "later" is left for another flush.
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"POST"_qs, kUploadPath).size(), 2);
    ASSERT_EQ(ids(rig.notifier.state()).size(), 2);
    EXPECT_TRUE(ids(rig.notifier.state())[0].startsWith(u"failing ("_qs));
    EXPECT_EQ(ids(rig.notifier.state())[1], u"later"_qs);
}
