#include "main/frmDialog.h"
#include <QApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Wavelorn");
    // The command line as one text, as the program has always received it.
    const QStringList args = app.arguments().mid(1);
    frmDialog w;
    w.setCommandLine(args.join(' '));
    w.Form_Load();
    return app.exec();
}
