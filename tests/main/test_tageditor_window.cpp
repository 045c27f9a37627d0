// The tag editor and the tag fields dialog as a user meets them from the main
// window: the tools menu opens the editor, a file is queued, read, edited and
// written; a conversion to M4A asks for the tags its source lacks. With
// WAVELORN_SHOTS set to a folder the test leaves pictures of the windows.
#include "ShellFixture.h"
#include "common/Deadlines.h"
#include "common/MediaFixtures.h"
#include "convert/OutputFormats.h"
#include "platform/Wait.h"
#include "queue/ConversionQueue.h"
#include "tagattributes/TagAttributes.h"
#include "tageditor/PictureSlot.h"
#include "tageditor/frmAACID.h"
#include "tageditor/frmID3.h"
#include "tageditor/frmUpdateAll.h"
#include "tags/TagFixtures.h"
#include "trackinfo/M4AMetadata.h"
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Does nothing unless WAVELORN_SHOTS is set. The result of save() is ignored, so a folder that is
// not there costs the picture and not the test.
void saveShot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QDir(folder).filePath(name));
}

} // namespace

class TagEditorWindow : public Shell {
protected:
    // notFirstRun() has to come before start(), or the start would ask its first-run questions
    // before a test has scripted any answers. DefaultAudioFolder is set last because the start
    // fills G from the settings and could replace it.
    void SetUp() override
    {
        Shell::SetUp();
        notFirstRun();
        start();
        w->show();
        G.DefaultAudioFolder = media.path();
    }
};

TEST_F(TagEditorWindow, TheToolsMenuOpensTheEditorAndAnEditReachesTheFile)
{
    media::Tags t = media::sample();
    t.year = "2004";
    t.track = "1";
    t.pictures = {media::coverPicture(QColor(230, 120, 40), QColor(90, 20, 120), "HARBOUR", 240),
                  media::coverPicture(QColor(40, 120, 230), QColor(20, 90, 60), "BACK", 240),
                  media::coverPicture(QColor(200, 200, 60), QColor(120, 40, 40), "DISC", 240)};
    const QString first = media.file("01 Morning Light.mp3");
    ASSERT_TRUE(fx::writeFile(first, media::mp3(3, t)));
    // The same tags are reused for the second file, so the two are written with only title and
    // track differing.
    t.title = "Low Tide";
    t.track = "2";
    ASSERT_TRUE(fx::writeFile(media.file("02 Low Tide.mp3"), media::mp3(3, t)));
    // Only the first file gets this composer, through the program's own tag writer, so the
    // editor's composer box shows that row 0 was the one read.
    TagAttributes().SetAttribute(first, 0, "WM/Composer", 1, "Anna Sail", 0);

    // The second answer runs inside the first: the click on Command1 opens the picker, whose
    // function returns before the editor's goes on to cmdDone. That nesting gives the order
    // frmID3, frmUpdateAll in shown.
    script = {[&](QDialog *d) {
                  auto *ed = qobject_cast<frmID3 *>(d);
                  EXPECT_NE(ed, nullptr);
                  // The function returns a result, so ASSERT, which needs a void function, cannot
                  // be used; the dialog is rejected by hand instead.
                  if (!ed)
                      return int(QDialog::Rejected);
                  ed->show();
                  ed->cmdAddAll->click();
                  EXPECT_EQ(ed->List1->count(), 2);
                  ed->List1->setCurrentRow(0);
                  // The row's file is read on a worker.
                  EXPECT_TRUE(platform::waitUntil([&] { return !ed->reading(); }, kHangMs));
                  EXPECT_EQ(ed->txtTitle[0]->text(), "Morning Light");
                  EXPECT_EQ(ed->txtComposer[0]->text(), "Anna Sail");
                  // Index 0 holds what the file has, index 1 the values to write. Copying
                  // everything first keeps the title and the rest; the edits then go over the
                  // copy, and after cmdUpdate index 0 shows them.
                  ed->cmdCopyAll->click();
                  ed->txtAlbum[1]->setText("Harbour Songs (Remastered)");
                  // findText gives -1 for a missing name, which would clear the choice; the TCON
                  // check below would then fail.
                  ed->cboGenre[1]->setCurrentIndex(ed->cboGenre[1]->findText("Folk-Rock"));
                  emit ed->images[2]->clicked();
                  saveShot(ed, "tag-editor.png");
                  ed->cmdUpdate->click();
                  EXPECT_EQ(ed->txtAlbum[0]->text(), "Harbour Songs (Remastered)");
                  EXPECT_EQ(ed->nImageCount, 3);
                  // Update All: the field picker, cancelled here.
                  ed->Command1->click();
                  ed->cmdDone->click();
                  return ed->result();
              },
              [](QDialog *d) {
                  auto *picker = qobject_cast<frmUpdateAll *>(d);
                  EXPECT_NE(picker, nullptr);
                  if (!picker)
                      return int(QDialog::Rejected);
                  picker->show();
                  picker->chkAlbum->setChecked(true);
                  picker->chkGenre->setChecked(true);
                  saveShot(picker, "tag-editor-update-all.png");
                  picker->cmdCancel->click();
                  return picker->result();
              }};
    w->mnuDoID3->trigger();
    EXPECT_EQ(shown, (QStringList{"frmID3", "frmUpdateAll"}));
    // The file is read back by mutagen and not by the program, so a mistake shared by its own
    // writer and reader cannot hide.
    const QJsonObject view = media::mutagenView(first);
    const QJsonObject tags = view["tags"].toObject();
    EXPECT_EQ(tags["TALB"].toArray().first().toString(), "Harbour Songs (Remastered)");
    EXPECT_EQ(tags["TCON"].toArray().first().toString(), "Folk-Rock");
    EXPECT_EQ(tags["TIT2"].toArray().first().toString(), "Morning Light");
    EXPECT_EQ(view["pictures"].toArray().size(), 3);
    EXPECT_EQ(G.flgUpdateAllCancel, 0);

    // The pop-up tools menu opens the same window.
    shown.clear();
    w->mnuPopDoID3->trigger();
    EXPECT_EQ(shown, QStringList{"frmID3"});
}

TEST_F(TagEditorWindow, AConversionToM4AAsksForTheTagsItsSourceLacks)
{
    const QString source = media.file("Low Tide.mp3");
    ASSERT_TRUE(media::makeAudio(source, {}, 1.0));
    TagAttributes tags;
    // Only title and artist are set here: album, year and genre are left for the dialog to ask
    // for.
    tags.SetAttribute(source, 0, "Title", 1, "Low Tide", 0);
    tags.SetAttribute(source, 0, "Author", 1, "The Paper Boats", 0);
    const QString out = QDir(media.path()).filePath("out");
    QDir().mkpath(out);
    G.OutputFolder = G.SavedOutputFolder = out;
    G.flgSkipIDForm = 0;
    G.TagTitle = "Another file";   // never shown for this one
    w->queue->clearLists();
    w->queue->AddOne(source, platform::displayName(source));
    w->queue->selectItem(0);
    w->UpdateID();
    w->formats->SetFormat(6);

    // assign() replaces the whole script, so the tag dialog's answer has to be pushed to the front
    // after it. The five OKs are there for messages that may follow the dialog.
    script.assign(5, ok);
    script.push_front([](QDialog *d) {
        auto *dlg = qobject_cast<frmAACID *>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->show();
        // This has to come from the source file and not from G.TagTitle, which still holds another
        // file's title.
        EXPECT_EQ(dlg->txtTitle->text(), "Low Tide");
        EXPECT_EQ(dlg->txtArtist->text(), "The Paper Boats");
        dlg->txtAlbum->setText("Harbour Songs");
        dlg->txtYear->setText("2004");
        dlg->cboGenre->setCurrentIndex(dlg->cboGenre->findText("Hard Rock"));
        saveShot(dlg, "tag-fields-dialog.png");
        dlg->cmdOK->click();
        return dlg->result();
    });
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    ASSERT_TRUE(platform::waitUntil([] { return G.flgConverting == 0; }, 60000));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown[0], "frmAACID");
    const QString m4a = QDir(out).filePath("Low Tide.m4a");
    ASSERT_TRUE(QFileInfo::exists(m4a)) << shown.join('\n').toStdString();
    const M4AMetadata m = readM4AMetadata(m4a);
    // Title and artist come through from the source; album, genre and year are what was entered in
    // the dialog.
    EXPECT_EQ(m.title, "Low Tide");
    EXPECT_EQ(m.album, "Harbour Songs");
    EXPECT_EQ(m.artist, "The Paper Boats");
    EXPECT_EQ(m.genreText, "Hard Rock");
    EXPECT_EQ(m.year, "2004");
}
