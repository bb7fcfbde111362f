#include "platform/openssl_lifetime.h"
#include "testing/temp_preferences.h"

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::isolateStandardPaths();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("HalvoTests"));
    QCoreApplication::setApplicationName(QStringLiteral("halvo-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    g_previousHandler = qInstallMessageHandler(failOnBrokenStyleSheet);
    return RUN_ALL_TESTS();
}
