// A bare Qt window: the yardstick for the application's start-up.
#include "bench/first_paint_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QWidget(&window));
    window.resize(1280, 800);
    FirstPaintProbe probe(window);
    window.show();
    return app.exec();
}
