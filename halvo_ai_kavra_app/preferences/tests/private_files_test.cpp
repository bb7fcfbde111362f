// What the client writes with the user's texts is the user's alone: every
// writer leaves its folders 0700 and its files 0600, also where an earlier
// version left them readable by others.

#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_base/time/clock.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/settings_preferences.h"
#include "platform/private_files.h"
#include "testing/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace halvo_ai_kavra_app;
using platform::kPrivateFileRights;
using platform::kPrivateFolderRights;
using platform::unixRights;

namespace {

constexpr QFileDevice::Permissions kShared = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kSharedFolder =
    kShared | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// A folder and a file in it as an earlier version left them: others may read.
void leaveReadable(const QString &file)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile::setPermissions(QFileInfo(file).path(), kSharedFolder);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[General]\nhistory=earlier text\n");
    out.close();
    QFile::setPermissions(file, kShared);
}

// Every folder and file under `root`, with what is wrong with its rights.
QStringList notPrivate(const QString &root)
{
    QStringList wrong;
    const auto check = [&](const QFileInfo &info) {
        const auto wanted = info.isDir() ? kPrivateFolderRights : kPrivateFileRights;
        if (unixRights(info.permissions()) != wanted)
            wrong << QDir(root).relativeFilePath(info.filePath()) + u" is "_qs
                         + QString::number(int(unixRights(info.permissions())), 16);
    };
    check(QFileInfo(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        check(it.fileInfo());
    }
    return wrong;
}

struct Writer
{
    const char *name;
    // Writes the user's texts under the folder; answers the folder it owns.
    std::function<QString(const QString &base)> write;
};

QString writeSettings(const QString &base)
{
    const QString folder = base + u"/config/Halvo"_qs;
    platform::SettingsPreferences settings(folder + u"/halvo-ai-kavra.conf"_qs);
    settings.setValue(u"transcript_history"_qs, u"what the user said"_qs);
    settings.sync();
    return folder;
}

QString writeEarlierSettings(const QString &base)
{
    leaveReadable(base + u"/config/Halvo/halvo-ai-kavra.conf"_qs);
    return writeSettings(base);
}

QString writeVoiceItem(const QString &base)
{
    const QString folder = base + u"/data/voice_queue"_qs;
    halvo_base::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    PendingVoiceQueueService queue(folder, clock);
    testing::runTask(queue.enqueue(SubmitAttempt{clock.now(), u"offline"_qs, u"Exception"_qs, std::nullopt},
                                   "audio of the note", 1500, halvo_base::Json{{"text", "unsent words"}}));
    return folder;
}

QString writeRecording(const QString &base)
{
    const QString folder = base + u"/data/recordings"_qs;
    auto recorder = std::make_shared<platform::FakeAudioRecorder>();
    halvo_base::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    RecordingService service(recorder, RecordingServiceConfig{folder, QString(), QString()}, clock);
    testing::runTask(service.startRecording());
    clock.advanceMsecs(2000);
    EXPECT_TRUE(testing::runTask(service.stopRecording()));
    return folder;
}

QString writeEarlierVoiceItem(const QString &base)
{
    leaveReadable(base + u"/data/voice_queue/earlier.json"_qs);
    return writeVoiceItem(base);
}

} // namespace

TEST(PrivateFiles, EveryWriterOfTheUsersTextsKeepsThemToTheUser)
{
    const Writer writers[] = {
        {"settings file", writeSettings},
        {"settings file an earlier version left readable", writeEarlierSettings},
        {"pending voice item", writeVoiceItem},
        {"pending voice folder an earlier version left readable", writeEarlierVoiceItem},
        {"recording", writeRecording},
    };
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        const QString folder = writer.write(base.path());
        ASSERT_FALSE(QDir(folder).isEmpty(QDir::Files | QDir::Hidden)) << "nothing was written";
        const QStringList wrong = notPrivate(folder);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u", "_qs).toStdString();
    }
}

// At start the application's own folders are tightened, whatever an earlier
// version left there.
TEST(PrivateFiles, TheApplicationsFoldersAreTightenedAtStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QString savedConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);

    const QString settingsFile = QSettings().fileName();
    const QStringList files{
        settingsFile,
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/installation.ini"_qs,
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/voice_queue/a.json"_qs,
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/recordings/a.m4a"_qs,
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/drafts/a.txt"_qs,
    };
    for (const QString &file : files)
        leaveReadable(file);
    // A link out of the folders is not followed.
    QTemporaryDir elsewhere;
    QFile::setPermissions(elsewhere.path(), kSharedFolder);
    ASSERT_TRUE(QFile::link(elsewhere.path(), QFileInfo(settingsFile).path() + u"/link"_qs));

    platform::makeApplicationFilesPrivate();

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(unixRights(QFileInfo(file).permissions()), kPrivateFileRights);
        EXPECT_EQ(unixRights(QFileInfo(QFileInfo(file).path()).permissions()), kPrivateFolderRights);
    }
    EXPECT_EQ(unixRights(QFileInfo(elsewhere.path()).permissions()), kSharedFolder);

    qputenv("HOME", savedHome);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, savedConfig);
}
