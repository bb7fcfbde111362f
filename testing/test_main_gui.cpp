#include "testing/temp_preferences.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::isolateStandardPaths();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HalvoTests"));
    QCoreApplication::setApplicationName(QStringLiteral("halvo-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
