/*
 * Runs the GoogleTest suite under a QCoreApplication. OpenSSL's lifetime, fonts and standard paths
 * are arranged before the application object exists, and the extra listener, which GoogleTest then
 * owns, is added before the tests start.
 */
#include "platform/openssl_lifetime.h"
#include "testing/load_count.h"
#include "testing/pinned_fonts.h"
#include "testing/temp_preferences.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    platform::keepOpenSslUntilExit();
    testing::pinFonts();
    testing::isolateStandardPaths();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HalvoTests"));
    QCoreApplication::setApplicationName(QStringLiteral("halvo-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testing::UnfinishedLoadsPerTest);
    return RUN_ALL_TESTS();
}
