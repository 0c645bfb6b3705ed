// The reference for the start-up and memory figures: a bare Qt window of the
// main window's size with 13 empty tabs, and the same "window shown" hook as
// the program (MORVEX_REPORT_READY).
#include "app/ReadyProbe.h"

#include <QApplication>
#include <QTabWidget>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTabWidget w;
    for (int i = 1; i <= 13; ++i)
        w.addTab(new QWidget, QStringLiteral("Page %1").arg(i));
    w.resize(858, 600);
    mx::reportWhenShown(&w);
    w.show();
    return app.exec();
}
