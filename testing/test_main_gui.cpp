#include "platform/openssl_lifetime.h"
#include "testing/load_count.h"
#include "testing/pinned_fonts.h"
#include "testing/temp_preferences.h"
#include "testing/text_fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// A style sheet Qt cannot parse is dropped without a word to the code that
// set it: the widget loses its look and the console (and the central log)
// get a warning. Every widget a GUI test shows is checked for it.
void failOnBrokenStyleSheet(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Could not parse stylesheet")))
        ADD_FAILURE() << text.toStdString();
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char **argv)
{
    platform::keepOpenSslUntilExit();
    testing::pinFonts();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::isolateStandardPaths();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HalvoTests"));
    QCoreApplication::setApplicationName(QStringLiteral("halvo-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testing::UnfinishedLoadsPerTest);
    g_previousHandler = qInstallMessageHandler(failOnBrokenStyleSheet);
    // What a text is measured in depends on the machine's fonts and its
    // fallbacks for other scripts: the run says which it had.
    if (!::testing::GTEST_FLAG(list_tests))
        printf("Fonts: %s\n", qPrintable(testing::fontsOfScripts(QApplication::font())));
    return RUN_ALL_TESTS();
}
