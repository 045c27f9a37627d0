#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Wavelorn");
    QMainWindow w;
    w.show();
    return app.exec();
}
