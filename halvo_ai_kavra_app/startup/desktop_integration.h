#pragma once

#include <QLocale>
#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;
class QWidget;

namespace halvo_ai_kavra_app {

// The name of the installed desktop entry, without ".desktop"; also the
// name of the application icon in the icon theme.
QString desktopEntryName();

// What docks and task switchers need: the desktop entry's name (they match
// windows to the entry by it) and the window icon, from the icon theme when
// installed there, else the copy built into the program.
void setUpDesktopIdentity(QApplication &app);

// Loads Qt's own texts (context menus, dialog buttons) in the language of
// the locale. Returns the installed translator, owned by the application,
// or null when Qt has no translation for it; the texts stay English then.
QTranslator *installQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale());

// Writes a picture of the window to the file once it has been on screen for
// a moment; says on standard error when that fails.
void saveScreenshotAfterStart(QWidget &window, const QString &path, int delayMs = 1500);

} // namespace halvo_ai_kavra_app
