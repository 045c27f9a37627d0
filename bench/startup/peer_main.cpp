// The peer of the start-up benchmark: a bare Qt main window with a menu bar,
// shown and left at once. What any Qt program pays before its first window.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.menuBar()->addMenu("File");
    w.resize(800, 600);
    w.show();
    w.repaint();
    return 0;
}
