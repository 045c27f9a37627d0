#pragma once
// The audio editor on scratch folders: every file dialog, message box and modal
// window answered by the test; no start-up wait, no sound card, no mixer device.
#include "common/MediaFixtures.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// An MP3 of ffmpeg's with an ID3v2 tag of that revision written by mutagen.
inline bool taggedMp3(const QString &path, int revision, const media::Tags &t)
{
    if (!media::makeAudio(path, {"-c:a", "libmp3lame", "-b:a", "64k"}, 0.5))
        return false;
    static const char *script = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TDRC, TCON, TRCK
path, rev, title, artist, album, comment, year, genre, track = sys.argv[1:]
t = ID3()
t.add(TIT2(encoding=1, text=title)); t.add(TPE1(encoding=1, text=artist)); t.add(TALB(encoding=1, text=album))
t.add(COMM(encoding=1, lang='eng', desc='', text=comment)); t.add(TDRC(encoding=1, text=year))
t.add(TCON(encoding=1, text=genre)); t.add(TRCK(encoding=1, text=track))
t.save(path, v2_version=int(rev))
)PY";
    bool ok = false;
    media::runPython(QString::fromUtf8(script),
                     {path, QString::number(revision), t.title, t.artist, t.album, t.comment, t.year, t.genre, t.track},
                     &ok);
    return ok;
}

// The tags mutagen reads, as "key=value" lines (pictures as their byte count).
inline QJsonObject mutagenTags(const QString &path)
{
    static const char *script = R"PY(
import json, sys
import mutagen
f = mutagen.File(sys.argv[1])
out = {}
for k, v in (f.tags or {}).items():
    vals = v if isinstance(v, list) else [v]
    texts = []
    for x in vals:
        if hasattr(x, 'text'):
            texts += [str(t) for t in x.text]
        elif isinstance(x, bytes) or type(x).__name__ == 'MP4Cover':
            texts.append('%d bytes' % len(bytes(x)))
        elif isinstance(x, tuple):
            texts.append(str(x[0]))
        elif hasattr(x, 'value'):
            texts.append(str(x.value))
        else:
            texts.append(str(x))
    key = k.split(':')[0] if k.startswith('COMM') else k
    out[key] = '|'.join(texts)
print(json.dumps(out))
)PY";
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(script), {path}, &ok);
    return ok ? QJsonDocument::fromJson(json).object() : QJsonObject();
}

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
