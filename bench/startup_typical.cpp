// A typical small Qt Widgets program: the yardstick that a real program's
// start-up is held against (menu bar, tool bar, label, line edit, list,
// button and status bar, all drawing text). With the argument --share-gl it
// asks for the OpenGL share context that a program with web views must ask
// for before its application object (the application does): on an X server
// that brings the OpenGL libraries in, the fair floor for the program there.
#include "bench/first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--share-gl") == 0)
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Notes"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open…"));
    file->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("&Find"));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
    QToolBar *tools = window.addToolBar(QStringLiteral("Main"));
    tools->addAction(QStringLiteral("New"));
    tools->addAction(QStringLiteral("Save"));
    tools->addAction(QStringLiteral("Share"));

    auto *central = new QWidget(&window);
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(QStringLiteral("Search the notes of this week:"), central));
    auto *search = new QLineEdit(central);
    search->setPlaceholderText(QStringLiteral("Search"));
    column->addWidget(search);
    auto *list = new QListWidget(central);
    for (int i = 1; i <= 30; ++i)
        list->addItem(QStringLiteral("Note %1: meeting about the quarterly plan").arg(i));
    column->addWidget(list, 1);
    column->addWidget(new QPushButton(QStringLiteral("Add note"), central), 0, Qt::AlignRight);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("30 notes"));
    window.resize(1280, 800);
    FirstPaintProbe probe(window);
    window.show();
    return app.exec();
}
