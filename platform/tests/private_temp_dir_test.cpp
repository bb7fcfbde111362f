#include "platform/private_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Points the temporary location at a fresh folder for one test.
class PrivateTempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_root.path()));
    }
    void TearDown() override { qputenv("TMPDIR", m_saved); }

    QString expectedDir() const { return m_root.path() + u"/halvo-"_s + QString::number(::getuid()); }

    QTemporaryDir m_root;
    QByteArray m_saved;
};

TEST_F(PrivateTempDirTest, WritesOwnerOnlyAndReplacesAnEarlierFile)
{
    const auto first = platform::writePrivateTempFile(u"drafts.zip"_s, "first");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, expectedDir() + u"/drafts.zip"_s);
    EXPECT_EQ(QFileInfo(expectedDir()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const auto second = platform::writePrivateTempFile(u"drafts.zip"_s, "second");
    ASSERT_TRUE(second);
    QFile file(*second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
}

TEST_F(PrivateTempDirTest, RefusesNamesThatLeaveTheFolderAndAPlantedLink)
{
    for (const QString &name : {u""_s, u"."_s, u".."_s, u"../x.zip"_s, u"a/b.zip"_s})
        EXPECT_FALSE(platform::writePrivateTempFile(name, "x")) << name.toStdString();

    // A link under the folder's name (someone else's folder) is never used.
    QDir(m_root.path()).mkdir(u"elsewhere"_s);
    ASSERT_TRUE(QFile::link(m_root.path() + u"/elsewhere"_s, expectedDir()));
    EXPECT_TRUE(platform::privateTempDir().isEmpty());
    EXPECT_FALSE(platform::writePrivateTempFile(u"x.zip"_s, "x"));
}

TEST_F(PrivateTempDirTest, TightensTheRightsOfAnExistingFolder)
{
    ASSERT_TRUE(QDir().mkdir(expectedDir()));
    QFile::setPermissions(expectedDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(platform::privateTempDir(), expectedDir());
    EXPECT_EQ(QFileInfo(expectedDir()).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
