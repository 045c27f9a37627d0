#pragma once
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "main/frmAbout.h"
#include "main/frmDialog.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/frmSetDir.h"
#include "queue/frmStartup.h"
#include "widgets/PictureButton.h"
#include <QDialog>
#include <QProgressBar>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A main window on scratch folders, with every modal window answered by a script.
struct Shell : ::testing::Test {
    TestDir app, media, priv, settings;
    std::unique_ptr<frmDialog> w;
    std::deque<std::function<int(QDialog *)>> script;
    QStringList shown;        // each modal window: class name, and for messages "title|text"
    QStringList questions;    // message boxes: "title|text"

    // Windows that keep registry-style settings (the advanced tag editor) keep them in a
    // scratch folder; a fixture's own settings members, made after this, may move them.
    Shell() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path()); }

    void SetUp() override
    {
        G = ProgramValues();
        platform::setAppPath(app.path());
        platform::setMediaFolder(media.path());
        platform::setPrivateFolder(priv.path());
        platform::setModalHandler([this](QDialog *d) {
            QString what = QString::fromLatin1(d->metaObject()->className());
            if (auto *m = qobject_cast<frmMessage *>(d))
                what += ':' + m->lblCaption->text() + '|' + m->lblMessage->text();
            shown << what;
            if (script.empty())
                return int(QDialog::Rejected);
            auto step = std::move(script.front());
            script.pop_front();
            return step(d);
        });
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            questions << title + '|' + text;
            return answerBox;
        });
    }
    void TearDown() override
    {
        w.reset();
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setDesktopHandler({});
        platform::setAppPath(QString());
        platform::setMediaFolder(QString());
        platform::setPrivateFolder(QString());
    }

    QMessageBox::StandardButton answerBox = QMessageBox::No;

    frmDialog *make(const QString &commandLine = {})
    {
        w = std::make_unique<frmDialog>();
        w->WindowsUpdateLog = app.file("WindowsUpdate.log");
        w->setCommandLine(commandLine);
        return w.get();
    }
    // Starts the window. The start-up update check it arms would fire ten seconds on, in
    // the middle of any test that runs that long on a busy machine; it is noted and held,
    // and tests that need its tick run it themselves.
    frmDialog *start(const QString &commandLine = {})
    {
        make(commandLine)->Form_Load();
        updateTimerMs = w->tmrUpdates->isActive() ? w->tmrUpdates->interval() : 0;
        w->tmrUpdates->stop();
        return w.get();
    }
    int updateTimerMs = 0;    // the update check's timer as start() found it; 0: not armed

    // Script steps.
    static int ok(QDialog *d)
    {
        QTest::mouseClick(qobject_cast<frmMessage *>(d)->imgOK, Qt::LeftButton);
        return d->result();
    }
    static int cancel(QDialog *d)
    {
        QTest::mouseClick(qobject_cast<frmMessage *>(d)->btnCancel, Qt::LeftButton);
        return d->result();
    }
    static std::function<int(QDialog *)> chooseFolder(const QString &folder)
    {
        return [folder](QDialog *d) {
            auto *c = qobject_cast<frmSetDir *>(d);
            c->setPath(folder);
            c->cmdOK_Click();
            return c->result();
        };
    }
    static int later(QDialog *d)
    {
        qobject_cast<frmStartup *>(d)->cmdLater_Click();
        return d->result();
    }

    void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A Config.dat that only says "not the first start".
    void notFirstRun() { writeFile(app.file("Config.dat"), media.path().toUtf8() + "\r\n"); }

    // The "Selected file" panel shows the highlighted row (nothing when no row is
    // highlighted) with the lyrics its file holds, and the full-screen button opens on
    // the same lyrics.
    void expectPanelShowsHighlightedRow(const QString &lyrics);
};

// True when the button shows the picture at index of the image list.
bool showsPicture(const PictureButton *b, int index);
