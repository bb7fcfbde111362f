/*
 * Checks the rules behind the screen agent: how session keys, pane routes, references and
 * documents are interpreted, what metadata an outgoing message carries, and which session is
 * reopened. The rule tests call plain functions with tables of input and expected output. The
 * session tests run the asynchronous restore and save against a fake coordinator, with the last
 * session kept there as a preference per user. The last test writes real files and steers their
 * location through the process-wide `TMPDIR`.
 */
#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"
#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"
#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::ChatMessage;

namespace {

// A fake coordinator with a client connected to it. `coordinator` has to stay declared before
// `client`: members are initialised in that order, and the client's initialiser needs the base
// URL.
struct SessionRig
{
    SessionRig()
    {
        coordinator.addMachine(u"talvik"_qs);
    }
    // Reads the fake's own store instead of going through the client, so the check does not depend
    // on the code under test. It is empty when nothing was saved.
    std::optional<Json> stored(const QString &user)
    {
        return coordinator.content().document(user, QString::fromLatin1(kLastSessionPref));
    }
    testing::FakeCoordinatorService coordinator;
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"operator-key"_qs);
};

} // namespace

TEST(ScreenAgentRulesTest, SessionKeysAreClassifiedAndTitled)
{
    // The two flags are not opposites: `concept:infra/gateway` has an agent and still shows no
    // pane, so neither can be derived from the other.
    struct Case
    {
        QString key;
        bool withoutAgent;
        bool showsPane;
        QString title;
    };
    const QList<Case> cases{
        {u""_qs, true, false, u"Agt. "_qs},
        {u"default"_qs, true, false, u"Agt. coordination"_qs},
        {u"plugin:kavra-voice"_qs, true, false, u"Agt. plugin:kavra-voice"_qs},
        {u"concept:infra/gateway"_qs, false, false, u"Agt. concept:infra/gateway"_qs},
        {u"coordination-tarvek-olund"_qs, false, true, u"Agt. coordination-tarvek-olund"_qs},
        {u"worker-7"_qs, false, true, u"Agt. worker-7"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(isSessionWithoutAgent(c.key), c.withoutAgent);
        EXPECT_EQ(tmuxTabShowsPane(c.key), c.showsPane);
        EXPECT_EQ(screenAgentTitle(c.key), c.title);
    }
    // The key `default` belongs to the row named `coordination`, which is also what its title
    // shows. Other keys must equal the row name in full; sharing the prefix `coordination` is not
    // enough.
    EXPECT_TRUE(isActiveSessionRow(u"coordination"_qs, u"default"_qs));
    EXPECT_TRUE(isActiveSessionRow(u"worker-7"_qs, u"worker-7"_qs));
    EXPECT_FALSE(isActiveSessionRow(u"coordination"_qs, u"coordination-tarvek-olund"_qs));
}

TEST(ScreenAgentRulesTest, TheStoredSessionCountsOnlyWhenItIsACoordinationSession)
{
    const QString fallback = QString::fromUtf16(kDefaultCoordinationSession);
    // The preference is free JSON, so each wrong shape (no document, no key, a number, null, an
    // array) must end in the fallback instead of an exception. A well-formed name such as
    // `worker-7` is turned down as well, because it is no coordination session.
    const QList<std::pair<std::optional<Json>, QString>> cases{
        {std::nullopt, fallback},
        {Json::object(), fallback},
        {Json{{"session", "coordination-mira"}}, u"coordination-mira"_qs},
        {Json{{"session", "worker-7"}}, fallback},
        {Json{{"session", 42}}, fallback},
        {Json{{"session", nullptr}}, fallback},
        {Json::array({"coordination-mira"}), fallback},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored ? stored->dump() : "none");
        EXPECT_EQ(lastSessionCandidate(stored), expected);
    }
}

TEST(ScreenAgentSessionTest, TheRestoreOpensTheStoredSessionUnlessOneIsOpenInTheWorkspace)
{
    struct Case
    {
        // Empty means that no session is opened before the restore runs.
        std::optional<QString> opened;
        QString userId;
        std::optional<Json> stored;
        QString expected;
    };
    const QList<Case> cases{
        // Nothing open yet: the stored coordination session, else the default one.
        {std::nullopt, u"u1"_qs, Json{{"session", "coordination-mira"}}, u"coordination-mira"_qs},
        {std::nullopt, u"u1"_qs, std::nullopt, u"coordination-tarvek-olund"_qs},
        {std::nullopt, u"u1"_qs, Json{{"session", "worker-7"}}, u"coordination-tarvek-olund"_qs},
        // Without a user nothing is read.
        {std::nullopt, u""_qs, Json{{"session", "coordination-mira"}}, u"coordination-tarvek-olund"_qs},
        // A session open in the workspace stays.
        {u"worker-7"_qs, u"u1"_qs, Json{{"session", "coordination-mira"}}, u"worker-7"_qs},
        {u"coordination-olund"_qs, u"u1"_qs, Json{{"session", "coordination-mira"}}, u"coordination-olund"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.opened.value_or(u"-"_qs) + u" / "_qs + c.userId).toStdString());
        SessionRig rig;
        // Always stored for `u1`, also in the case with an empty user, so that case shows that an
        // existing preference is left unused.
        if (c.stored)
            rig.coordinator.content().putDocument(u"u1"_qs, QString::fromLatin1(kLastSessionPref), *c.stored);
        auto session = std::make_shared<WorkspaceSession>();
        // `chatKey()` gives the default session while nothing is open, so it has a usable value
        // before the restore has finished.
        EXPECT_EQ(session->chatKey(), u"coordination-tarvek-olund"_qs) << "before anything is open";
        if (c.opened)
            session->open(*c.opened);
        // The last argument is a callback that can call the restore off, left empty here; the next
        // test passes one that returns false.
        testing::runTask(restoreLastSession(session, rig.client, c.userId, {}));
        EXPECT_EQ(session->chatKey(), c.expected);
    }
}

TEST(ScreenAgentSessionTest, ASessionPickedWhileThePreferenceLoadsIsKept)
{
    SessionRig rig;
    rig.coordinator.content().putDocument(u"u1"_qs, QString::fromLatin1(kLastSessionPref),
                                          Json{{"session", "coordination-mira"}});
    // The reply takes 150 ms and the timer fires after 30 ms, so `worker-7` is opened while the
    // request is under way. A check for an open session made only before loading would miss it and
    // let `coordination-mira` replace the user's choice.
    rig.coordinator.content().setReplyDelayMs(150);
    auto session = std::make_shared<WorkspaceSession>();
    // The timer's context object: once it is destroyed the callback no longer runs. It is declared
    // after `session`, which the callback captures by reference, and so goes first.
    QObject timerOwner;
    QTimer::singleShot(30, &timerOwner, [&] { session->open(u"worker-7"_qs); });
    testing::runTask(restoreLastSession(session, rig.client, u"u1"_qs, {}));
    EXPECT_EQ(session->opened(), std::optional<QString>(u"worker-7"_qs));

    // A workspace gone meanwhile opens nothing either.
    SessionRig gone;
    auto untouched = std::make_shared<WorkspaceSession>();
    testing::runTask(restoreLastSession(untouched, gone.client, u"u1"_qs, [] { return false; }));
    // Asks `opened()` because `chatKey()` would give the default session even with nothing open.
    EXPECT_FALSE(untouched->opened());
}

TEST(ScreenAgentSessionTest, OnlyCoordinationSessionsAreRememberedAndFailuresAreSilent)
{
    SessionRig rig;
    // None of these three saves may set a preference for `u1`: the first is no coordination
    // session, the second has no user, and `default` is not accepted as a name to remember.
    testing::runTask(saveLastSession(rig.client, u"u1"_qs, u"worker-7"_qs));
    testing::runTask(saveLastSession(rig.client, u""_qs, u"coordination-mira"_qs));
    testing::runTask(saveLastSession(rig.client, u"u1"_qs, u"default"_qs));
    EXPECT_FALSE(rig.stored(u"u1"_qs));
    testing::runTask(saveLastSession(rig.client, u"u1"_qs, u"coordination-mira"_qs));
    EXPECT_EQ(rig.stored(u"u1"_qs), Json({{"session", "coordination-mira"}}));

    // The scripted 503 answers in place of the store, so the save fails on the server's side. The
    // caller sees no exception, and the session saved before remains.
    rig.coordinator.http().on(u"PUT"_qs, u"/api/talvik/user-prefs/screen-agent-last-session"_qs,
                              testing::ScriptedReply::json(R"({"detail":"down"})", 503));
    EXPECT_NO_THROW(testing::runTask(saveLastSession(rig.client, u"u1"_qs, u"coordination-olund"_qs)));
    EXPECT_EQ(rig.stored(u"u1"_qs), Json({{"session", "coordination-mira"}}));
}

TEST(ScreenAgentRulesTest, PanesFromTheRouteAreDecodedInBothEncodings)
{
    // A plus sign and `%20` both mean a space, while `%2B` is a real plus, so plus signs must be
    // replaced before percent codes are decoded. Decoding happens once: `%2512` becomes `%12`, the
    // form of a tmux pane id, and must not be decoded again. An empty parameter counts as no pane.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"/screen-agent"_qs, std::nullopt},
        {u"/screen-agent?tmux_pane="_qs, std::nullopt},
        {u"/screen-agent?tmux_pane=coordination-x%3Amain.0"_qs, u"coordination-x:main.0"_qs},
        {u"/screen-agent?tmux_pane=coordination-x:main.0"_qs, u"coordination-x:main.0"_qs},
        {u"/screen-agent?other=1&tmux_pane=my+worker%3Amain"_qs, u"my worker:main"_qs},
        {u"/screen-agent?tmux_pane=my%20worker%3Amain"_qs, u"my worker:main"_qs},
        {u"/screen-agent?tmux_pane=a%2Bb"_qs, u"a+b"_qs},
        {u"/screen-agent?tmux_pane=%2512"_qs, u"%12"_qs},
    };
    for (const auto &[location, expected] : cases) {
        SCOPED_TRACE(location.toStdString());
        EXPECT_EQ(tmuxPaneFromLocation(location), expected);
    }
}

TEST(ScreenAgentRulesTest, ChipLabelsTakeTheLastPieceOfAReference)
{
    // Both `/` and `:` separate pieces. If the reference ends in a separator the last piece would
    // be empty, so the whole reference becomes the label.
    const QList<std::pair<QString, QString>> cases{
        {u"artifact:halvo/gateway"_qs, u"gateway"_qs},
        {u"tenant:acme:billing"_qs, u"billing"_qs},
        {u"plain"_qs, u"plain"_qs},
        {u"artifact:halvo/"_qs, u"artifact:halvo/"_qs},
    };
    for (const auto &[reference, label] : cases)
        EXPECT_EQ(artifactChipLabel(reference), label) << reference.toStdString();
}

TEST(ScreenAgentRulesTest, DocumentKindsImageTypesAndPreviewNames)
{
    struct KindCase
    {
        QString path;
        QString mime;
        PinnedDocumentKind kind;
    };
    // The MIME type can overrule the extension: `chart.png` sent as `application/pdf` is a PDF.
    // Without a MIME type the extension decides, in upper or lower case, and markdown is what
    // remains when neither points to a PDF or an image.
    const QList<KindCase> kinds{
        {u"/x/report.PDF"_qs, u""_qs, PinnedDocumentKind::pdf},
        {u"/x/chart.png"_qs, u"application/pdf"_qs, PinnedDocumentKind::pdf},
        {u"/x/photo.HEIC"_qs, u""_qs, PinnedDocumentKind::image},
        {u"/x/scan"_qs, u"image/webp"_qs, PinnedDocumentKind::image},
        {u"/x/a.jpeg"_qs, u""_qs, PinnedDocumentKind::image},
        {u"/x/notes.md"_qs, u"text/markdown"_qs, PinnedDocumentKind::markdown},
        {u""_qs, u""_qs, PinnedDocumentKind::markdown},
    };
    for (const auto &c : kinds)
        EXPECT_EQ(pinnedDocumentKind(c.path, c.mime), c.kind) << c.path.toStdString();

    // Extensions outside the known image types, such as `gif`, get the general binary type, as
    // does a name without an extension.
    const QList<std::pair<QString, QString>> types{
        {u"a.PNG"_qs, u"image/png"_qs},       {u"a.jpg"_qs, u"image/jpeg"_qs}, {u"a.JPEG"_qs, u"image/jpeg"_qs},
        {u"a.heic"_qs, u"image/heic"_qs},     {u"a.webp"_qs, u"image/webp"_qs},
        {u"chart"_qs, u"application/octet-stream"_qs}, {u"a.gif"_qs, u"application/octet-stream"_qs},
    };
    for (const auto &[name, type] : types)
        EXPECT_EQ(imageMimeTypeFor(name), type) << name.toStdString();

    // Only the part after the last slash is used, which also drops any `../`. Characters outside
    // the permitted set become one underscore each, so `Grüße & co.pdf` gives `Gr__e___co.pdf`.
    // `.pdf` is added unless the name already ends so in either case; an empty name leaves just
    // the prefix and the ending.
    const QList<std::pair<QString, QString>> names{
        {u"/opt/projects/x/ADR Entscheidungen.PDF"_qs, u"pdfpreview_ADR_Entscheidungen.PDF"_qs},
        {u"/opt/projects/x/report"_qs, u"pdfpreview_report.pdf"_qs},
        {u"../../etc/passwd"_qs, u"pdfpreview_passwd.pdf"_qs},
        {u"/x/Grüße & co.pdf"_qs, u"pdfpreview_Gr__e___co.pdf"_qs},
        {u"/x/"_qs, u"pdfpreview_.pdf"_qs},
    };
    for (const auto &[path, name] : names)
        EXPECT_EQ(pdfPreviewFileName(path), name) << path.toStdString();

    const PinnedDocument untitled = PinnedDocument::fromJson(Json{{"path", "/x/a.md"}});
    EXPECT_EQ(untitled.title, u"(untitled)"_qs);
    EXPECT_TRUE(TerminalSessionRow::fromJson(Json{{"attached", true}}).attached);
    // Only a JSON boolean sets the flag; the string "true" does not.
    EXPECT_FALSE(TerminalSessionRow::fromJson(Json{{"name", "w"}, {"attached", "true"}}).attached);
}

TEST(ScreenAgentRulesTest, OutgoingMetadataCarriesAttachmentsAndTheOpenDocument)
{
    // With neither attachments nor an open document there is no metadata at all, not an empty
    // object.
    EXPECT_FALSE(outgoingMessageMetadata({}, std::nullopt));

    const QList<Json> uploaded{Json{{"url", "/exchange/a.png"}, {"name", "a.png"}, {"mime_type", "image/png"}, {"size", 3}}};
    EXPECT_EQ(outgoingMessageMetadata(uploaded, std::nullopt), Json({{"attachments", Json::array({uploaded.first()})}}));

    CurrentDocumentView open;
    open.path = u"/opt/projects/chat-sessions/s/doc.md"_qs;
    open.documentPath = u"s/doc.md"_qs;
    // The message carries the shorter `documentPath`, not the absolute `path`. Comparing the whole
    // object also shows that empty attachments and selections add no keys.
    EXPECT_EQ(outgoingMessageMetadata({}, open), Json({{"document_path", "s/doc.md"}}));

    // Listed as `b` before `a` on purpose: the sections must go out in the order of selection, not
    // sorted by anchor.
    open.viewState.selectedSections = {{u"b"_qs, u"Zweiter"_qs}, {u"a"_qs, u"Erster"_qs}};
    const Json both = *outgoingMessageMetadata(uploaded, open);
    EXPECT_EQ(both["selected_sections"], Json::array({Json{{"anchor", "b"}, {"text_excerpt", "Zweiter"}},
                                                      Json{{"anchor", "a"}, {"text_excerpt", "Erster"}}}));
    EXPECT_EQ(both["document_path"], "s/doc.md");
    EXPECT_TRUE(both.contains("attachments"));
}

TEST(ScreenAgentRulesTest, TheChatTabModelFiltersAndListsReferences)
{
    auto message = [](const char *id, std::optional<QString> ref) {
        ChatMessage m;
        m.id = QString::fromLatin1(id);
        m.content = m.id;
        m.timestamp = QDateTime::currentDateTimeUtc();
        m.artifactRef = std::move(ref);
        return m;
    };
    const QList<ChatMessage> messages{message("1", u"artifact:a/x"_qs), message("2", std::nullopt),
                                      message("3", u"artifact:b/y"_qs), message("4", u"artifact:a/x"_qs)};
    const ChatTabModel all = buildChatTabModel(messages, std::nullopt);
    // Messages 1 and 4 share a reference, so it is listed once, at its first place. Without a
    // filter, message 2 stays too although it has no reference.
    EXPECT_EQ(all.references, (QStringList{u"artifact:a/x"_qs, u"artifact:b/y"_qs}));
    EXPECT_EQ(all.partition.regular.size(), 4);
    const ChatTabModel filtered = buildChatTabModel(messages, u"artifact:b/y"_qs);
    // Stops the test here if the list is empty, since `first()` below needs an element.
    ASSERT_EQ(filtered.partition.regular.size(), 1);
    EXPECT_EQ(filtered.partition.regular.first().id, u"3"_qs);
    EXPECT_TRUE(buildChatTabModel(messages, u"artifact:gone"_qs).empty);
}

TEST(PrivateTempFilesTest, CopiesGoIntoAPrivateFolderAtomicallyAndReplaceOldOnes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // `TMPDIR` decides where Qt looks for the temporary folder on Unix, so the files land below
    // `root` and vanish with it.
    qputenv("TMPDIR", root.path().toLocal8Bit());
    const QString path = writePrivateTempFile(u"pdfpreview_a.pdf"_qs, "first");
    EXPECT_TRUE(path.startsWith(root.path() + u"/halvo-"_qs));
    struct stat folder{};
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
    // The mask removes the file type bits from `st_mode`; 0700 then means that only the owner can
    // read, write or enter the folder.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // The asynchronous variant must use the same path for the same name and replace the content:
    // "second", not "firstsecond".
    EXPECT_EQ(testing::runTask(writePrivateTempFileAsync(u"pdfpreview_a.pdf"_qs, "second")), path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "second");

    // A folder left open to others is closed again; names cannot leave it.
    chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0777);
    writePrivateTempFile(u"x.pdf"_qs, "x");
    // The mode is read anew after the write, which has to put 0777 back to 0700 even though the
    // folder already existed.
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_THROW(writePrivateTempFile(u"../escape.pdf"_qs, "x"), std::runtime_error);
    EXPECT_THROW(testing::runTask(writePrivateTempFileAsync(u".."_qs, "x")), std::runtime_error);

    // A link in the folder's place is never followed.
    QTemporaryDir other;
    // A fresh root is needed because the first one already has a real folder where the link should
    // go.
    qputenv("TMPDIR", other.path().toLocal8Bit());
    QDir(other.path()).mkdir(u"elsewhere"_qs);
    // The link has the very name the writer uses for its folder, `halvo-` and the user id, and
    // points to an existing directory, so following it would succeed and leave `y.pdf` there.
    ASSERT_TRUE(QFile::link(other.path() + u"/elsewhere"_qs,
                            other.path() + u"/halvo-"_qs + QString::number(getuid())));
    EXPECT_THROW(writePrivateTempFile(u"y.pdf"_qs, "y"), std::runtime_error);
    EXPECT_FALSE(QFile::exists(other.path() + u"/elsewhere/y.pdf"_qs));
    // The variable holds for the whole process, and `other` is deleted when this test ends; left
    // set, it would send later code to a missing folder.
    qunsetenv("TMPDIR");
}
