/*
 * Prepares the shared split table and export settings, and answers each dialog, message and file
 * prompt from fields. A test sets those fields, calls open, drives the window through select,
 * storeSplit or its handlers, and then reads said, dialogs and the recorder's calls. The platform
 * handlers capture the fixture, so TearDown has to remove them. Each open makes a new recorder,
 * and rec points to the latest.
 */
#pragma once
// The splitter window on a scripted recorder: dialogs and messages answered by the
// test, every wait shortened.
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "queue/frmSetDir.h"
#include "splitter/FakeSplitterRecorder.h"
#include "splitter/frmExport.h"
#include "splitter/frmExportFile.h"
#include "splitter/frmSilence.h"
#include "splitter/frmSplitter.h"

#include <QRegularExpression>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class SplitterFixture : public ::testing::Test {
public:
    struct Said {
        QString title, text;
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // Splits are numbered from 1, so the arrays need 101 places: the hundredth split uses
        // index 100.
        for (int i = 0; i < 101; ++i) {
            for (auto *a : {&G.SplitBegin, &G.SplitEnd, &G.SplitDuration, &G.SplitTitle, &G.SplitArtist, &G.SplitAlbum,
                            &G.SplitTrack, &G.SplitGenre})
                (*a)[size_t(i)].clear();
        }
        G.SplitCount = 0;
        G.ExportFolder.clear();
        G.ExportRate = 44100;
        G.ExportChannels = 2;
        G.ExportBits = 16;
        G.ExportType = "MP3";
        // This state is shared by all splitter windows and outlives them, so whatever an earlier
        // test left is overwritten.
        frmSplitter::form() = frmSplitter::Form();
        frmSplitter::setWaitMs(1);
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons) {
            said.push_back({title, text});
            // A question that offers Yes is answered by answerYes, any other message with Ok. Both
            // kinds are recorded first, so lastSaid may return a question.
            if (buttons & QMessageBox::Yes) return answerYes ? QMessageBox::Yes : QMessageBox::No;
            return QMessageBox::Ok;
        });
        platform::setModalHandler([this](QDialog *d) { return answer(d); });
        platform::setFileDialogHandler([this](platform::FileDialogKind, const QString &, const QString &, const QString &) {
            // An empty pick acts as a cancelled file dialog.
            return pick.isEmpty() ? QStringList() : QStringList{pick};
        });
    }
    void TearDown() override
    {
        // The window goes first, while the handlers are still installed, so that anything it asks
        // on the way out is still answered here.
        win.reset();
        platform::setMessageHandler({});
        platform::setModalHandler({});
        platform::setFileDialogHandler({});
        frmSplitter::setWaitMs(-1);
    }

    // The dialogs, answered as the test says.
    int answer(QDialog *d)
    {
        // Recorded before it is answered, so cancelled and unknown dialogs count too. Most are
        // filled in through their own widgets and confirmed by their own handlers, which means the
        // dialog's real code stores the result.
        dialogs << d->metaObject()->className();
        if (qobject_cast<frmSetDir *>(d)) {
            folderTitles << d->windowTitle();
            if (folderCancel)
                return QDialog::Rejected;
            // The folder is stored directly, without the chooser's own OK. With folder empty the
            // chooser is accepted but G.ExportFolder stays as it was.
            if (!folder.isEmpty()) G.ExportFolder = folder;
            return QDialog::Accepted;
        }
        if (auto *f = qobject_cast<frmExport *>(d)) {
            exportTitles << f->windowTitle();
            if (formatCancel) {
                f->reject();
                return QDialog::Rejected;
            }
            if (format == "WAV") f->OptionWav->setChecked(true);
            if (format == "WMA") f->OptionWMA->setChecked(true);
            if (format == "MP3") f->OptionMp3->setChecked(true);
            f->CommandOK_Click();
            return QDialog::Accepted;
        }
        if (auto *f = qobject_cast<frmExportFile *>(d)) {
            // An empty list means Cancel. Otherwise the entries are title, album, artist, track
            // and genre in that order, and missing ones are typed as empty text.
            if (fileInfo.isEmpty()) {
                f->reject();
                return QDialog::Rejected;
            }
            f->txtSTitle->setText(fileInfo.value(0));
            f->txtSAlbum->setText(fileInfo.value(1));
            f->txtSArtist->setText(fileInfo.value(2));
            f->txtSTrack->setText(fileInfo.value(3));
            f->cboGenre->setEditText(fileInfo.value(4));
            f->Image3_Click();
            return QDialog::Accepted;
        }
        if (auto *f = qobject_cast<frmSilence *>(d)) {
            // Null means Cancel; an empty but non-null text is typed and confirmed like any other.
            if (silence.isNull()) {
                f->CommandCancel_Click();
                return QDialog::Rejected;
            }
            f->TextSilenceLength->setText(silence);
            f->CommandOK_Click();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }

    void open()
    {
        rec = new FakeSplitterRecorder;
        win = std::make_unique<frmSplitter>(rec);
        win->waitForOpening();
        // Drops the calls made while opening, so tests see only their own.
        rec->calls.clear();
    }
    // A selection reported by the recorder, as the waveform does.
    void select(int begin, int end)
    {
        // The fields are set before the signal, so a handler that asks GetSelection finds the same
        // range as in the event.
        rec->selFlag = 1, rec->selBegin = begin, rec->selEnd = end;
        emit rec->SelectionChanged(1, begin, end);
    }
    void storeSplit(int begin, int end, const QString &title = {})
    {
        select(begin, end);
        win->cmdStore_Click();
        // A null title keeps the name the window proposes. Any other is typed after storing, as an
        // edit of the split now shown.
        if (!title.isNull()) win->txtSTitle->setText(title);
    }
    void waitSaved()
    {
        // A save advances through the event loop, so the test has to keep it running until the
        // save ends, for 20 seconds at most.
        ASSERT_TRUE(platform::waitUntil([this] { return !win->saving(); }, 20000));
    }
    QString lastSaid() const { return said.empty() ? QString() : said.back().text; }
    // The calls made, each new file beside a name (".name.part-XXXXXX.ext") read as that name.
    QStringList callsStarting(const QString &prefix) const
    {
        // The six characters after ".part-" differ from run to run. "/.Intro.MP3.part-Ab12Cd.MP3)"
        // is read back as "/Intro.MP3)", which a test can compare.
        static const QRegularExpression part(QStringLiteral("/\\.([^/]*)\\.part-[A-Za-z0-9]{6}[^/]*\\)$"));
        QStringList out;
        // Taken by value, because replace() changes the string and the recorder's log must stay as
        // it is.
        for (QString c : rec->calls)
            if (c.startsWith(prefix)) out << c.replace(part, QStringLiteral("/\\1)"));
        return out;
    }

    TestDir dir;
    FakeSplitterRecorder *rec = nullptr;
    std::unique_ptr<frmSplitter> win;
    std::vector<Said> said;
    QStringList dialogs;
    QStringList exportTitles;   // the caption of each format dialog
    QStringList folderTitles;   // and of each folder chooser
    bool folderCancel = false;  // the folder chooser is cancelled
    bool answerYes = true;
    QString folder, format = "MP3", pick, silence;
    bool formatCancel = false;
    QStringList fileInfo;
};
