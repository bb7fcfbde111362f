/*
 * Gives the application its desktop identity, loads Qt's own translations and takes a delayed
 * picture of a window. A single entry name serves for both the desktop file and the theme icon, so
 * the two stay equal. Nothing is kept between calls.
 */
#include "halvo_ai_kavra_app/startup/desktop_integration.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cstdio>

namespace halvo_ai_kavra_app {

QString desktopEntryName()
{
    return QStringLiteral("halvo-ai-kavra");
}

void setUpDesktopIdentity(QApplication &app)
{
    QGuiApplication::setDesktopFileName(desktopEntryName());
    app.setWindowIcon(QIcon::fromTheme(desktopEntryName(), QIcon(QStringLiteral(":/halvo/icons/halvo-ai-kavra.svg"))));
}

QTranslator *installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleting it also removes it from the application's children, where a failed load would
        // otherwise stay until exit.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void saveScreenshotAfterStart(QWidget &window, const QString &path, int delayMs)
{
    // The delay counts from this call. With the window as context, the timer's callback is dropped
    // if the window is destroyed first.
    QTimer::singleShot(delayMs, &window, [window = QPointer<QWidget>(&window), path] {
        if (!window)
            return;
        if (!window->grab().save(path, "PNG"))
            std::fprintf(stderr, "Could not write the screenshot to %s\n", qPrintable(path));
    });
}

} // namespace halvo_ai_kavra_app
