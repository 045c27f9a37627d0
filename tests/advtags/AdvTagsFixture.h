#pragma once
// The advanced tag editor on scratch folders: its settings, the documents folder and
// every dialog answered by the test; MP3 files built byte by byte.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"
#include "common/Deadlines.h"
#include "tags/TagFixtures.h"
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace adv {

// An ID3v2 tag of the revision with the given frames (ids of that revision), then audio.
inline QByteArray mp3(int revision, const QByteArray &frames, int audioFrames = 12)
{
    return fx::tag(revision, frames, 256) + fx::mpegFrames(audioFrames);
}

// A picture frame body of the revision: type word, picture type, empty description.
inline QByteArray picFrame(int revision, const QByteArray &word, int type, const QByteArray &data,
                           const QByteArray &description = {})
{
    QByteArray b(1, '\0');
    b += word;
    if (revision > 2)
        b += '\0';
    b += char(type);
    b += description + '\0';
    b += data;
    return fx::frame(revision, revision == 2 ? "PIC" : "APIC", b);
}

inline QByteArray urlFrame(int revision, const QByteArray &id, const QByteArray &url)
{
    return fx::frame(revision, id, url);
}

} // namespace adv

struct AdvTags : ::testing::Test {
    TestDir home, settings, music;
    std::unique_ptr<frmMain> w;
    QStringList messages;                      // "title|text" of each message box
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QStringList folderAnswer;                  // what the folder dialog returns
    QByteArray oldHome;

    void SetUp() override
    {
        G = ProgramValues();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            messages << title + '|' + text;
            return answer;
        });
        platform::setFileDialogHandler([this](platform::FileDialogKind, const QString &, const QString &,
                                              const QString &) { return folderAnswer; });
        platform::setModalHandler([](QDialog *) { return int(QDialog::Rejected); });
    }

    void TearDown() override
    {
        w.reset();
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setModalHandler({});
        qputenv("HOME", oldHome);
        QLocale::setDefault(QLocale::c());
    }

    QString documents() const { return home.file(QStringLiteral("Documents")); }

    void store(const QString &key, const QVariant &value)
    {
        QSettings s(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve"));
        s.setValue(key, value);
    }
    QString stored(const QString &key)
    {
        QSettings s(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve"));
        return s.value(key).toString();
    }

    // A window whose first listing shows `folder` (the stored folder).
    frmMain *open(const QString &folder = {})
    {
        if (!folder.isEmpty())
            store(QStringLiteral("MP3s/Directory"), folder);
        w = std::make_unique<frmMain>();
        w->Timer1_Timer();
        settle();
        return w.get();
    }

    // The listing and the selected row's read are in: the window shows them.
    void settle()
    {
        ASSERT_TRUE(platform::waitUntil([this] { return !w->reading(); }, kHangMs, 1));
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = music.file(name);
        EXPECT_TRUE(fx::writeFile(path, bytes));
        return path;
    }

    // What the CD window sets before it opens a cover search.
    static void coverSearch(int tracks, const QString &artist, const QString &album, const QString &titles)
    {
        G.CoverSearchMode = 1;
        G.CoverSearchTracks = int16_t(tracks);
        G.CurrentArtist = artist;
        G.CurrentAlbum = album;
        for (int n = 1; n <= tracks; ++n)
            G.TrackNames[size_t(n)] = titles.arg(n);
    }

    FileListModel *rows() const { return w->ListView1->rows(); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < rows()->rowCount(); ++r)
            out << rows()->text(r, c);
        return out;
    }
    int rowOf(const QString &name) const { return int(column(0).indexOf(name)); }
    // A click on the row of that file.
    void click(const QString &name)
    {
        w->ListView1->selectRow(rowOf(name));
        w->ListView1_ItemClick();
        settle();
    }
};
