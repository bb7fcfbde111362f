/*
 * Runs InstallationSettings::load and resolvePath against real files in temporary folders and an
 * in-memory key store. Each load test writes an ini text, runs the load to its end with
 * testing::runTask, then checks three things that must agree: the settings returned, the entries
 * of the store and the text left in the file. The store outlives a single load, so a second load
 * with the same store stands for the next start of the program. Refusals arrive as
 * InstallationError, and the tests check both its message and that nothing was changed.
 */
#include "halvo_ai_kavra_app/startup/installation_settings.h"
#include "platform/fakes/fake_platform.h"
#include "testing/run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;

namespace {

// The same three values stand literally in kFileWithKeys; change them in both places, or the
// comparisons below fail.
const QString kOperatorKey = u"halvokavra_0123456789abcdef0123456789abcdef"_qs;
const QString kLogKey = u"halvolog_fedcba9876543210fedcba9876543210"_qs;
const QString kGatewayKey = u"gwadmin_00112233445566778899aabbccddeeff"_qs;

// The auth address is quoted and the others are not, so the expected plain value shows that the
// quotes are taken off. No feedback address or key is given, which the checks for an empty
// feedbackUrl and an absent feedback_service_key rely on.
const QString kFileWithKeys = u"# the organisation's services\n"
                              "[services]\n"
                              "fleet_api = https://fleet.example.org\n"
                              "auth = \"https://auth.example.org\"\n"
                              "log = https://log.example.org\n"
                              "gateway = https://gateway.example.org/\n"
                              "[upload]\n"
                              "account_id = 11111111-2222-4333-8444-555555555555\n"
                              "[keys]\n"
                              "default_operator_key = halvokavra_0123456789abcdef0123456789abcdef\n"
                              "log_service_key = halvolog_fedcba9876543210fedcba9876543210\n"
                              "gateway_admin_key = gwadmin_00112233445566778899aabbccddeeff\n"_qs;

// An ini file in a temporary folder of its own. The folder and file go when the object is
// destroyed, so it must outlive every load that uses its path.
struct InstallationFile
{
    // The default is readable and writable by the owner alone, because load refuses a file that
    // holds keys and is readable by others.
    explicit InstallationFile(const QString &text, QFileDevice::Permissions permissions = QFileDevice::ReadOwner
                                                                                       | QFileDevice::WriteOwner)
    {
        path = dir.filePath(u"installation.ini"_qs);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // Closing flushes the text to disk before load opens the file by its path.
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
    }

    // Reads the file anew on each call, so it shows what load left there. A file that cannot be
    // opened gives an empty string.
    QString text() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString path;
};

// A missing entry gives an empty string, so a comparison with a key fails instead of crashing.
QString stored(const platform::FakeKeyStore &store, const char *entry)
{
    return store.entries.value(QString::fromLatin1(entry));
}

} // namespace

TEST(InstallationSettings, KeysOfTheFileMoveIntoTheKeyStoreAndLeaveTheFile)
{
    InstallationFile file(kFileWithKeys);
    platform::FakeKeyStore store;
    const InstallationSettings settings = testing::runTask(InstallationSettings::load(file.path, &store));

    EXPECT_EQ(settings.fleetApiUrl, u"https://fleet.example.org");
    EXPECT_EQ(settings.authUrl, u"https://auth.example.org");
    EXPECT_EQ(settings.logUrl, u"https://log.example.org");
    EXPECT_EQ(settings.uploadAccountId, u"11111111-2222-4333-8444-555555555555");
    EXPECT_TRUE(settings.feedbackUrl.isEmpty());
    EXPECT_EQ(settings.defaultOperatorKey, kOperatorKey);
    EXPECT_EQ(settings.logServiceKey, kLogKey);
    EXPECT_EQ(stored(store, InstallationSettings::kDefaultOperatorKeyEntry), kOperatorKey);
    EXPECT_EQ(stored(store, InstallationSettings::kLogServiceKeyEntry), kLogKey);
    EXPECT_EQ(settings.gatewayUrl, u"https://gateway.example.org/");
    EXPECT_EQ(settings.gatewayAdminKey, kGatewayKey);
    EXPECT_EQ(stored(store, InstallationSettings::kGatewayAdminKeyEntry), kGatewayKey);

    const QString rewritten = file.text();
    EXPECT_FALSE(rewritten.contains(u"halvokavra_"_qs)) << rewritten.toStdString();
    EXPECT_FALSE(rewritten.contains(u"halvolog_"_qs));
    EXPECT_FALSE(rewritten.contains(u"gwadmin_"_qs));
    // These two also prove that the file was read back: an empty text would pass the three checks
    // above. The rewrite takes out the keys and keeps other settings and comments.
    EXPECT_TRUE(rewritten.contains(u"fleet_api = https://fleet.example.org"_qs));
    EXPECT_TRUE(rewritten.contains(u"# the organisation's services"_qs));
    // Masks out the owner's bits: the rewritten file must not have become readable by group or
    // others.
    EXPECT_EQ(QFile(file.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // The next start reads the keys from the store.
    const InstallationSettings again = testing::runTask(InstallationSettings::load(file.path, &store));
    EXPECT_EQ(again.defaultOperatorKey, kOperatorKey);
    EXPECT_EQ(again.logServiceKey, kLogKey);
    EXPECT_EQ(again.gatewayAdminKey, kGatewayKey);

    // Keys are named by presence and length only.
    for (const QString &line : settings.notices + again.notices) {
        EXPECT_FALSE(line.contains(kOperatorKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(kLogKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(kGatewayKey)) << line.toStdString();
    }
    // The length counts the whole key: 11 characters of "halvokavra_" and 32 hexadecimal digits
    // make 43.
    EXPECT_TRUE(settings.notices.contains(u"installation: default_operator_key present (43 characters)"_qs));
    EXPECT_TRUE(settings.notices.contains(u"installation: feedback_service_key absent"_qs));
}

TEST(InstallationSettings, WithoutKeyStoreTheKeysServeThisRunAndStayInTheFile)
{
    InstallationFile file(kFileWithKeys);
    platform::FakeKeyStore store;
    store.available = false;
    const InstallationSettings settings = testing::runTask(InstallationSettings::load(file.path, &store));
    EXPECT_EQ(settings.defaultOperatorKey, kOperatorKey);
    EXPECT_EQ(settings.logServiceKey, kLogKey);
    // The whole text is compared: with no store to take the keys, removing them from the file
    // would lose them for the next start.
    EXPECT_EQ(file.text(), kFileWithKeys);
    // One notice covers all three keys, not one for each.
    EXPECT_EQ(settings.notices.filter(u"not kept"_qs).size(), 1) << settings.notices.join(u'\n').toStdString();
}

TEST(InstallationSettings, AFileWithKeysThatOthersCanReadIsRefused)
{
    InstallationFile file(kFileWithKeys, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    platform::FakeKeyStore store;
    try {
        testing::runTask(InstallationSettings::load(file.path, &store));
        // Reached only if load returned without throwing.
        FAIL() << "a readable file with keys was taken";
    } catch (const InstallationError &error) {
        EXPECT_TRUE(error.message().contains(u"other users can read it"_qs));
        EXPECT_FALSE(error.message().contains(kOperatorKey));
    }
    // The refusal comes before any key is moved: the store is still empty and the file unchanged.
    EXPECT_TRUE(store.entries.isEmpty());
    EXPECT_EQ(file.text(), kFileWithKeys);

    // Without keys the same permissions are fine.
    InstallationFile open(u"[services]\nfleet_api = https://fleet.example.org\n"_qs,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(testing::runTask(InstallationSettings::load(open.path, &store)).fleetApiUrl, u"https://fleet.example.org");
}

// Passwords, tokens and keys never go unencrypted to another computer unless
// the installation says so.
TEST(InstallationSettings, PlainHttpAddressesOfOtherComputersAreRefusedUnlessAllowed)
{
    const struct
    {
        const char *services;
        bool accepted;
    } cases[] = {
        {"auth = https://auth.example.org\n", true},
        {"auth = http://127.0.0.1:8080\n", true},
        {"auth = http://localhost:8080\n", true},
        {"auth = http://[::1]:8080\n", true},
        {"auth = http://auth.example.org\n", false},
        {"log = HTTP://10.0.0.5/\n", false},
        {"swiss_qr_decoder = http://qr.example.org\n", false},
        {"auth = http://auth.example.org\nallow_insecure_http = true\n", true},
        {"auth = http://auth.example.org\nallow_insecure_http = no\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.services);
        InstallationFile file(u"[services]\n"_qs + QString::fromLatin1(c.services));
        platform::FakeKeyStore store;
        try {
            testing::runTask(InstallationSettings::load(file.path, &store));
            // Runs only when load did not throw; the catch below holds the opposite expectation.
            EXPECT_TRUE(c.accepted);
        } catch (const InstallationError &error) {
            EXPECT_FALSE(c.accepted);
            const QString setting = QString::fromLatin1(c.services).section(u' ', 0, 0);
            EXPECT_TRUE(error.message().contains(u"[services] "_qs + setting)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(u"allow_insecure_http = true"_qs));
        }
    }
}

TEST(InstallationSettings, AMissingFileLeavesTheServicesUnconfigured)
{
    QTemporaryDir dir;
    platform::FakeKeyStore store;
    // Put in beforehand to show that the store is read even where there is no file.
    store.entries.insert(QString::fromLatin1(InstallationSettings::kLogServiceKeyEntry), kLogKey);
    const InstallationSettings settings =
        testing::runTask(InstallationSettings::load(dir.filePath(u"none.ini"_qs), &store));
    EXPECT_TRUE(settings.fleetApiUrl.isEmpty());
    EXPECT_TRUE(settings.authUrl.isEmpty());
    EXPECT_EQ(settings.logServiceKey, kLogKey);
    EXPECT_FALSE(settings.notices.filter(u"no settings file"_qs).isEmpty());
    EXPECT_FALSE(settings.notices.filter(u"no fleet API address"_qs).isEmpty());
}

TEST(InstallationSettings, TheFileIsFoundByArgumentThenEnvironmentThenConfigFolder)
{
    // Set before the first two calls, so that they prove the argument wins over the variable and
    // not merely that it is read.
    qputenv("HALVO_INSTALLATION", "/etc/halvo/from-env.ini");
    EXPECT_EQ(InstallationSettings::resolvePath({u"prog"_qs, u"--installation"_qs, u"/tmp/a.ini"_qs}), u"/tmp/a.ini");
    EXPECT_EQ(InstallationSettings::resolvePath({u"prog"_qs, u"--installation=/tmp/b.ini"_qs}), u"/tmp/b.ini");
    EXPECT_EQ(InstallationSettings::resolvePath({u"prog"_qs}), u"/etc/halvo/from-env.ini");
    // The variable belongs to the whole process: left set, it would decide the next call too.
    qunsetenv("HALVO_INSTALLATION");
    // Only the end is compared, as the folder before it depends on the user and the machine.
    EXPECT_TRUE(InstallationSettings::resolvePath({u"prog"_qs}).endsWith(u"/installation.ini"));
}
