// The peer of the start-up benchmark: a bare Qt main window (a menu bar, five
// buttons and a label) that says "painted" at its first paint, timed by the same
// probe as Wavelorn's window, and leaves.
#include "main/FirstPaint.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Bare Qt window");
    w.menuBar()->addMenu("File");
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    auto *row = new QHBoxLayout;
    for (const char *text : {"Add", "Play", "Stop", "Convert", "Help"})
        row->addWidget(new QPushButton(text));
    column->addLayout(row);
    column->addWidget(new QLabel("No file selected"));
    column->addStretch();
    w.setCentralWidget(central);
    w.resize(800, 600);
    onFirstPaint(&w, [&] {
        printPainted(sinceStart.elapsed());
        app.quit();
    });
    w.show();
    return app.exec();
}
