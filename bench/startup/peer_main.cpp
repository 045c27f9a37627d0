// The peer of the start-up benchmark: a bare Qt main window with a menu bar,
// shown and painted. What any Qt program pays before its first window. It says
// "shown" at the point where Wavelorn does, so that neither side's exit is timed.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.menuBar()->addMenu("File");
    w.resize(800, 600);
    w.show();
    w.repaint();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}
