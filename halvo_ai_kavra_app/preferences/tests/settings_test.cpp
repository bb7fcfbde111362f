#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "testing/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using kavra_app_tests::Json;
using kavra_app_tests::ServiceRig;
using kavra_app_tests::withEvent;
using testing::ScriptedReply;

namespace {

const QString kDefaultKey = u"halvokavra_0123456789abcdef0123456789abcdef"_qs;

// The storage service names its entries as C strings, while the preferences and the key store are
// addressed by QString.
QString keyEntry(const char *entry)
{
    return QString::fromLatin1(entry);
}

class SettingsTest : public ::testing::Test
{
protected:
    // The rig takes its address from config, so config has to be declared, and thereby
    // constructed, before rig.
    SettingsTest()
        : rig(config.baseUrl())
    {
        // An empty object is a successful answer that carries no values. A test that needs other
        // values registers the same route again before load().
        config.on(u"GET"_qs, u"/api/config"_qs, ScriptedReply::json("{}"));
    }

    // Built on first use, so a test can seed the stores before the notifier exists. Later calls
    // return the same object, which is why state set by load() is still there for the checks.
    SettingsNotifier &notifier()
    {
        if (!m_notifier) {
            m_notifier = std::make_unique<SettingsNotifier>(
                std::make_shared<StorageService>(platform.preferences, platform.keyStore), installationConfigFetcher(rig.settings), kDefaultKey);
        }
        return *m_notifier;
    }

    QList<testing::RecordedRequest> configRequests() const { return config.requestsTo(u"GET"_qs, u"/api/config"_qs); }

    testing::FakeHttpService config;
    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    ServiceRig rig;
    platform::FakePlatform platform;

private:
    // Declared last and so destroyed first, while the rig and the platform it was built from still
    // exist.
    std::unique_ptr<SettingsNotifier> m_notifier;
};

} // namespace

TEST_F(SettingsTest, AFirstStartStoresTheInstallationsKeyOnceAndFetchesTheConfiguration)
{
    testing::runTask(notifier().load());
    EXPECT_EQ(notifier().state().apiKey, kDefaultKey);
    EXPECT_EQ(platform.keyStore->entries.value(keyEntry(StorageService::kApiKey)), kDefaultKey);
    EXPECT_EQ(withEvent(reporter.uploadedEntries(), "api_key_healed").size(), 1);
    ASSERT_EQ(configRequests().size(), 1);
    // The fetch already carries the key that this same load() put in place, so the key has to be
    // settled before the request is sent.
    EXPECT_EQ(configRequests().first().header("Authorization"), "Bearer " + kDefaultKey.toUtf8());
    EXPECT_TRUE(notifier().state().configFetched);
}

TEST_F(SettingsTest, StoredValuesAreReadLenientlyAndOldKeysMoveIntoTheKeyStore)
{
    // Names match by exact case: "Command" is not recognised and reads as conversation, while
    // "command" further down gives the command mode. The unknown engine "vosk" likewise reads as
    // deepgram.
    platform.preferences->setValue(keyEntry(StorageService::kVoiceMode), u"Command"_qs);
    platform.preferences->setValue(keyEntry(StorageService::kTranscriptionEngine), u"vosk"_qs);
    platform.preferences->setValue(keyEntry(StorageService::kHandsFree), true);
    // An earlier installation kept the operator key among the preferences.
    platform.preferences->setValue(keyEntry(StorageService::kApiKey), u"halvokavra_legacy"_qs);
    testing::runTask(notifier().load());

    const SettingsState &state = notifier().state();
    EXPECT_EQ(state.voiceMode, VoiceMode::conversation);
    EXPECT_EQ(state.transcriptionEngine, TranscriptionEngine::deepgram);
    EXPECT_TRUE(state.handsFree);
    EXPECT_EQ(state.apiKey, u"halvokavra_legacy"_qs);
    // The key is moved, not copied: the key store has it and the preferences no longer do. As a
    // key was found, the default one is not used and no healing event is logged.
    EXPECT_EQ(platform.keyStore->entries.value(keyEntry(StorageService::kApiKey)), u"halvokavra_legacy");
    EXPECT_FALSE(platform.preferences->contains(keyEntry(StorageService::kApiKey)));
    EXPECT_TRUE(withEvent(reporter.uploadedEntries(), "api_key_healed").isEmpty());
    EXPECT_EQ(voiceModeFromName(u"command"_qs), VoiceMode::command);
    EXPECT_EQ(transcriptionEngineFromName(u"both"_qs), TranscriptionEngine::both);
}

TEST_F(SettingsTest, TheConfigurationAnswerChangesOnlyWhatItHolds)
{
    // One value per store, to show both cases: the answer leaves out the Deepgram key, which must
    // survive, and sends the agent id as an empty string.
    platform.keyStore->entries.insert(keyEntry(StorageService::kDeepgramApiKey), u"dg-old"_qs);
    platform.preferences->setValue(keyEntry(StorageService::kAgentId), u"agent-old"_qs);
    config.on(u"GET"_qs, u"/api/config"_qs,
              ScriptedReply::json(R"({"claude_api_key": "cl-new", "elevenlabs_agent_id": ""})"));
    testing::runTask(notifier().load());

    const SettingsState &state = notifier().state();
    EXPECT_EQ(state.claudeApiKey, u"cl-new"_qs);
    EXPECT_EQ(platform.keyStore->entries.value(keyEntry(StorageService::kClaudeApiKey)), u"cl-new");
    EXPECT_EQ(state.deepgramApiKey, u"dg-old"_qs);
    // An empty agent id empties the state, not the stored id.
    EXPECT_EQ(state.agentId, QString());
    EXPECT_EQ(platform.preferences->string(keyEntry(StorageService::kAgentId)), u"agent-old");
    EXPECT_TRUE(state.configFetched);
    EXPECT_TRUE(state.isCommandConfigured());
    EXPECT_FALSE(state.isConversationConfigured());
}

TEST_F(SettingsTest, AnEmptyOperatorKeyIsStoredWithoutAFetch)
{
    testing::runTask(notifier().load());
    // load() has fetched already, so the check is against this count and not against zero.
    const auto fetchesBefore = configRequests().size();
    testing::runTask(notifier().setApiKey(QString()));
    EXPECT_EQ(notifier().state().apiKey, QString());
    EXPECT_FALSE(notifier().state().configFetched);
    EXPECT_EQ(configRequests().size(), fetchesBefore);
    // A Claude key alone is not enough for the command mode; the operator key is empty at this
    // point.
    testing::runTask(notifier().setClaudeApiKey(u"cl"_qs));
    EXPECT_FALSE(notifier().state().isCommandConfigured());
}

TEST_F(SettingsTest, AKeyTheKeyStoreRefusesChangesNothing)
{
    testing::runTask(notifier().load());
    // Switched off only after load(), so that the failure comes from the setter. The state must
    // stay without the key, or it would show a value that was never stored.
    platform.keyStore->available = false;
    EXPECT_THROW(testing::runTask(notifier().setClaudeApiKey(u"cl"_qs)), StorageError);
    EXPECT_FALSE(notifier().state().claudeApiKey.has_value());
}

TEST(NavSnapshotLoader, TheLocalTodoArtefactIsAddedOnceWhereTheDocumentHasNodes)
{
    // The snapshot is looked up without the "artefact:" prefix that the id has in the document's
    // nodes.
    const QString todos = u"tarvek-r-olund.todos"_qs;
    struct Case
    {
        const char *name;
        const char *document;
        int todoNodes; // -1: no "nodes" list to look at
        bool empty;    // the loader falls back to the empty snapshot
    };
    const Case cases[] = {
        {"without the node", R"({"data": {"nodes": [{"id": "artefact:a", "kind": "artefact", "label": "A"}]}})", 1, false},
        {"with the node", R"({"data": {"nodes": [{"id": "artefact:tarvek-r-olund.todos", "kind": "artefact", "label": "Mine"}]}})", 1, false},
        {"without data", R"({"scope": "x"})", -1, true},
        {"without nodes", R"({"data": {}})", -1, true},
        {"nodes not a list", R"({"data": {"nodes": {}}})", -1, true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = halvo_base::parseJson(std::string_view(c.document));
        ASSERT_TRUE(document);
        // Indexing into "nodes" makes sense only for the documents that have such a list; the
        // others go through the loader alone.
        if (c.todoNodes >= 0) {
            // Injection changes its argument, so it works on a copy.
            Json patched = *document;
            injectLocalArtefacts(patched);
            int count = 0;
            for (const Json &node : patched["data"]["nodes"])
                count += node.value("id", "") == "artefact:tarvek-r-olund.todos" ? 1 : 0;
            EXPECT_EQ(count, c.todoNodes);
            // Holds in both cases: the node is appended after "artefact:a", or it is the only node
            // there is.
            EXPECT_EQ(patched["data"]["nodes"].back().value("id", ""), "artefact:tarvek-r-olund.todos");
        }
        // The case name becomes the file name; the check after the loop opens "without the
        // node.json" again.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".json"_qs);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.document);
        // Closing flushes the buffered text, which the loader would otherwise not find in the
        // file.
        file.close();
        const auto snapshot = testing::runTask(loadBundledSnapshot(path));
        EXPECT_EQ(snapshot.artefacts.isEmpty(), c.empty);
        EXPECT_EQ(snapshot.artefacts.contains(todos), c.todoNodes >= 0);
    }
    // An added node keeps its place when present; the added one reads as the table says.
    const auto added = testing::runTask(loadBundledSnapshot(dir.filePath(u"without the node.json"_qs)));
    // Binding to a member of a returned temporary keeps the whole temporary alive as long as the
    // reference.
    const auto &ui = added.artefacts.value(todos).ui;
    ASSERT_TRUE(ui.has_value());
    EXPECT_EQ(ui->group, u"AI Kavra");
    ASSERT_EQ(ui->entries.size(), 1);
    EXPECT_EQ(ui->entries.first().route, u"/todos");
    // Unlike the lookup key, the parent id keeps its prefix.
    EXPECT_EQ(added.artefacts.value(todos).parentId, u"tenant:tarvek-r-olund"_qs);
}

TEST(NavSnapshotLoader, TheShippedSnapshotListsTheFleetAdministration)
{
    // Without a path the loader reads its default document.
    const auto snapshot = testing::runTask(loadBundledSnapshot());
    ASSERT_TRUE(snapshot.artefacts.contains(u"velmora.infrastructure.halvo_ai_kavra_app"_qs));
    EXPECT_TRUE(snapshot.artefacts.contains(u"tarvek-r-olund.todos"_qs));
}
