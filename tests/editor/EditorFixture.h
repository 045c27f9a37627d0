#pragma once
// The audio editor on scratch folders: every file dialog, message box and modal
// window answered by the test; no start-up wait, no sound card, no mixer device.
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"
#include "waveeditor/WaveDocument.h"

#include <QDialog>
#include <QFile>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct EditorTest : ::testing::Test {
    TestDir app, media;
    SoundRecorder mainRecorder;   // the main window's, which the WMA window asks
    std::unique_ptr<frmDialog2> ed;
    QStringList messages;                            // "title|text"
    QStringList modals;                              // class names of modal windows shown
    std::deque<std::function<int(QDialog *)>> script; // answers to modal windows, in order
    std::deque<QString> files;                        // answers to file dialogs ("" cancels)
    QStringList fileDialogs;                          // "caption|filter"

    void SetUp() override
    {
        G = ProgramValues();
        ED = EditorValues();
        TagHolder::instance()->Clear();
        platform::setAppPath(app.path());
        platform::setMediaFolder(media.path());
        G.AppPath = app.path();
        G.DefaultAudioFolder = media.path();
        InitGenre();
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            messages << title + '|' + text;
            return QMessageBox::Ok;
        });
        platform::setModalHandler([this](QDialog *d) {
            modals << QString::fromLatin1(d->metaObject()->className());
            if (script.empty())
                return int(QDialog::Rejected);
            auto step = std::move(script.front());
            script.pop_front();
            return step(d);
        });
        platform::setFileDialogHandler([this](platform::FileDialogKind, const QString &caption, const QString &,
                                              const QString &filter) {
            fileDialogs << caption + '|' + filter;
            if (files.empty())
                return QStringList();
            const QString f = files.front();
            files.pop_front();
            return f.isEmpty() ? QStringList() : QStringList{f};
        });
    }

    void TearDown() override
    {
        if (ed)
            ed->close();
        ed.reset();
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setAppPath(QString());
        platform::setMediaFolder(QString());
    }

    frmDialog2 *open()
    {
        ed = std::make_unique<frmDialog2>([this] { return &mainRecorder; });
        ed->Form_Load();
        return ed.get();
    }
    // A new editor as the next opening in the same run makes it.
    frmDialog2 *reopen()
    {
        ed->close();
        ed.reset();
        return open();
    }
    // Waits for the recorder job in hand to end.
    bool settle(int timeoutMs = 60000)
    {
        return platform::waitUntil([this] { return ed->job() == frmDialog2::Job::None; }, timeoutMs, 10);
    }
    // Opens a file through File > Open and waits for it.
    bool openFile(const QString &path)
    {
        files.push_back(path);
        ed->OpenForEdit();
        return settle();
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
