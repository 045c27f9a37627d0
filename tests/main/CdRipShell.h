#pragma once
// The main window set up for a rip: output into media/out, message boxes answered
// OK, and each rip batch's closing message counted (with a look at the window then).
#include "ShellFixture.h"
#include <QDir>

struct CdRipShell : Shell {
    QString out;
    int batches = 0;

    void SetUp() override
    {
        Shell::SetUp();
        out = media.file("out");
        QDir().mkpath(out);
        writeFile(app.file("Config.dat"), out.toUtf8() + "\r\n");
        answerBox = QMessageBox::Ok;
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            questions << title + '|' + text;
            if (text.startsWith("Conversion complete")) {
                ++batches;
                batchEnded();
            }
            return answerBox;
        });
    }
    // What the window shows as the batch's completion is reported.
    virtual void batchEnded() {}
};
