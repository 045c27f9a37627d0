// The wizard and its pages, the folder chooser and the first-run offer, with scripted answers.
#include "QueueFixture.h"
#include "queue/FolderList.h"
#include "queue/frmFilters.h"
#include "queue/frmGuide.h"
#include "queue/frmOutput.h"
#include "queue/frmSelectFiles.h"
#include "queue/frmSetDir.h"
#include "queue/frmStartup.h"
#include "widgets/PictureButton.h"
#include <QCheckBox>
#include <QLabel>
#include <QTest>

// Puts scripted wizard hooks on top of the queue fixture. Guides from makeGuide get lambdas in
// place of their pages, so a test can read in opened which pages a step asked for and in what
// order.
class WizardFixture : public QueueFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the values below are laid over whatever it prepares and
        // are not reset by it.
        QueueFixture::SetUp();
        G.FormatName = "MP3";
        // Index 0 toggles the same-folder flag, any other index the mirror flag. Switching one on
        // clears the other, so a click can't leave both on. With mirror at 1, a click on 0 gives
        // same folder 1 and mirror 0; a second click on 0 gives 0 and 0.
        hooks.DoSaveType = [](int i) {
            int16_t &mine = i == 0 ? G.flgSameFolder : G.flgMirror;
            int16_t &other = i == 0 ? G.flgMirror : G.flgSameFolder;
            mine = mine ? 0 : 1;
            if (mine)
                other = 0;
        };
        hooks.conversionFormatCaption = [] { return QStringLiteral("MP3 - ") + G.FormatName; };
    }
    std::unique_ptr<frmGuide> makeGuide()
    {
        // The guide gets a plain pointer to the queue, which the fixture goes on owning. Tests
        // hold the guide in a local, so it is gone before the fixture is torn down.
        auto g = std::make_unique<frmGuide>(queue.get(), hooks);
        g->openSetDir = [this] { opened << "SetDir"; return 1; };
        g->openOutput = [this] { opened << "Output"; return 1; };
        g->openFilters = [this] { opened << "Filters"; return 1; };
        // The scripted chooser also fills the queue, and these three rows are what the last step
        // counts.
        g->openSelectFiles = [this] {
            opened << "SelectFiles";
            queue->replaceAll({"/a.mp3", "/b.mp3", "/c.mp3"}, {"a.mp3", "b.mp3", "c.mp3"});
            return 1;
        };
        return g;
    }
    WizardHooks hooks;
    QStringList opened;
};

TEST_F(WizardFixture, StepsWithDoItNextAndBack)
{
    // Mirror starts on, so the first page opens with a tick on the second choice and the click on
    // the first one has a tick to take away.
    G.flgMirror = 1;
    auto g = makeGuide();
    EXPECT_EQ(G.GuideStep, 1);
    EXPECT_EQ(G.flgFromGuide, 1);
    EXPECT_EQ(g->lblStep->text(), "Step 1 of 5");
    EXPECT_EQ(g->label1->text(), "Select or create a folder to store the converted files or ..");
    EXPECT_FALSE(g->lblOutputTo[0]->isHidden());
    EXPECT_FALSE(g->imgOutputTo[0]->property("ticked").toBool());
    EXPECT_TRUE(g->imgOutputTo[1]->property("ticked").toBool());

    g->Back(); // step 1 stays step 1
    EXPECT_EQ(G.GuideStep, 1);
    g->OutputToClick(0); // same folders on, mirror off
    EXPECT_TRUE(g->imgOutputTo[0]->property("ticked").toBool());
    EXPECT_FALSE(g->imgOutputTo[1]->property("ticked").toBool());

    g->DoIt(); // same folders: the notice, no chooser
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Wizard");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(G.GuideStep, 2);
    EXPECT_TRUE(g->lblOutputTo[0]->isHidden());

    // Next goes from 2 to 3 and Back returns to 2, so the two DoIt calls below run the pages of
    // steps 2 and 3 and leave the wizard on step 4.
    g->Next();
    g->Back(); // back to step 2
    EXPECT_EQ(g->lblStep->text(), "Step 2 of 5");
    g->DoIt();
    g->DoIt();
    EXPECT_EQ(opened, (QStringList{"Output", "Filters"}));
    EXPECT_EQ(G.GuideStep, 4);
    int refreshes = 0;
    // Counting starts just before the file step, so only its own refresh is seen. Three rows
    // arrive together and the ID display must still be updated exactly once.
    queue->onUpdateID = [&] { ++refreshes; };
    g->DoIt();
    EXPECT_EQ(G.GuideStep, 5);
    // The two spaces after the number belong to the expected text.
    EXPECT_EQ(g->label1->text(), "You have 3  files to be converted to the MP3 format.");
    EXPECT_EQ(queue->selectedRow(), 0);
    EXPECT_EQ(refreshes, 1);

    // The row is added without the wizard knowing, so the count of 3 on the page is out of date
    // until Next works it out again.
    queue->AddOne("/d.mp3", "d.mp3");
    g->Next(); // stays on 5 with a fresh count
    EXPECT_EQ(G.GuideStep, 5);
    EXPECT_TRUE(g->label1->text().startsWith("You have 4  files"));
    g->show();
    g->DoIt();
    EXPECT_EQ(g->result(), QDialog::Accepted);
    // The flag stays 1 after a finished wizard, while Stop, Escape and closing set it to 0. It
    // therefore tells a completed run from an abandoned one.
    EXPECT_EQ(G.flgFromGuide, 1);
}

TEST_F(WizardFixture, NextNeverOpensAWindowAndStopEmptiesTheQueue)
{
    queue->AddOne("/a.mp3", "a.mp3");
    auto g = makeGuide();
    // Four moves from step 1 end on step 5. Next must pass each page without running its opener,
    // unlike DoIt.
    for (int i = 0; i < 4; ++i)
        g->Next();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(G.GuideStep, 5);
    G.flgFromCD = 1;
    g->show();
    // Stop is the one way out that also empties the queue; Escape and closing keep the rows, as
    // the next test shows.
    g->Stop();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(G.flgFromCD, 0);
    EXPECT_EQ(G.flgFromGuide, 0);
    EXPECT_EQ(g->result(), QDialog::Rejected);
}

TEST_F(WizardFixture, EscapeAndTheCloseButtonGiveUpButKeepTheQueue)
{
    // Both ways of leaving go through the same checks, each with a new guide and a refilled queue,
    // so that nothing left by the first can make the second pass.
    const std::function<void(frmGuide *)> ways[] = {
        [](frmGuide *g) { QTest::keyClick(g, Qt::Key_Escape); },
        [](frmGuide *g) { g->close(); },
    };
    for (const auto &leave : ways) {
        queue->replaceAll({"/a.mp3"}, {"a.mp3"});
        auto g = makeGuide();
        // Raised by hand, so that the 0 found afterwards can only come from leaving the wizard.
        G.flgFromCD = 1;
        g->show();
        leave(g.get());
        EXPECT_FALSE(g->isVisible());
        EXPECT_EQ(g->result(), QDialog::Rejected);   // the main window converts nothing
        EXPECT_EQ(queue->count(), 1);
        EXPECT_EQ(G.flgFromCD, 0);
        EXPECT_EQ(G.flgFromGuide, 0);
    }
}

TEST_F(WizardFixture, FromCD)
{
    auto g = makeGuide();
    g->Next();
    g->Next();
    G.flgFromCD = 1; // as the file-type page leaves it
    // From here on the CD text replaces the file count. A CD has no files to choose, so even after
    // a Back a single DoIt accepts the dialog without opening the chooser.
    g->Next();
    EXPECT_EQ(g->label1->text(), "Selection is CD to MP3 format.");
    g->Next();
    EXPECT_EQ(g->label1->text(), "Selection is CD to MP3 format.");
    g->Back();
    g->show();
    g->DoIt();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(g->result(), QDialog::Accepted);
}

TEST_F(WizardFixture, FiltersPage)
{
    // One filter is off among the others, so the page has to read each box from the table and
    // can't pass by ticking them all.
    G.FileTypeFilter.fill(1);
    G.FileTypeFilter[5] = 0;
    G.flgFromCD = 1;
    {
        frmFilters f;
        EXPECT_EQ(G.flgFromCD, 0); // opening sets it back
        EXPECT_FALSE(f.chkFilter[5]->isChecked());
        f.chkFilter[2]->setChecked(false);
        // click() emits clicked as a user's press does, which setChecked() would not. The CD flag
        // and the greyed type boxes must follow at once, before the page is confirmed.
        f.Check1->click();
        EXPECT_EQ(G.flgFromCD, 1);
        EXPECT_FALSE(f.chkFilter[0]->isEnabled());
        // Confirming stores the type boxes although the CD choice has disabled them: filter 2 goes
        // to 0, filter 5 stays 0 and filter 6 stays 1.
        f.Command1_Click();
        EXPECT_EQ(G.FileTypeFilter[2], 0);
        EXPECT_EQ(G.FileTypeFilter[5], 0);
        EXPECT_EQ(G.FileTypeFilter[6], 1);
        EXPECT_EQ(G.flgFromCD, 1);
    }
    {
        // The block above ended with the flag at 1, so it is lowered again before the Cancel case.
        G.flgFromCD = 0;
        frmFilters f;
        f.Check1->click();
        f.chkFilter[7]->setChecked(false);
        f.Command2_Click(); // Cancel undoes the CD choice too
        EXPECT_EQ(G.flgFromCD, 0);
        EXPECT_EQ(G.FileTypeFilter[7], 1);
    }
}

TEST_F(WizardFixture, OutputPage)
{
    int menus = 0;
    // The hook changes the globals at once, as a choice in the format menu would. The page has to
    // ask for the caption again afterwards, or it would go on showing the old format.
    hooks.changeFormat = [&](QWidget *) {
        ++menus;
        G.OutputFormat = 7;
        G.FormatName = "OGG";
    };
    frmOutput o(hooks);
    // The caption is the hook's fixed prefix followed by G.FormatName, which SetUp made MP3, hence
    // the name twice.
    EXPECT_EQ(o.lblConversionFormat->text(), "MP3 - MP3");
    o.btnChangeFormat->click();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(o.lblConversionFormat->text(), "MP3 - OGG");
    // Cancel closes the page but does not take the format back, because the hook had already
    // written it.
    o.cmdCancel->click();
    EXPECT_EQ(G.OutputFormat, 7);
}

TEST_F(WizardFixture, StartupOffer)
{
    frmStartup a;
    a.cmdYes->click();
    EXPECT_EQ(G.flgStartGuide, 1);
    frmStartup b;
    b.cmdLater->click();
    EXPECT_EQ(G.flgStartGuide, 0);
    // From the keyboard: Return and Space are Yes, Escape is Later.
    for (auto [key, answer] : {std::pair{Qt::Key_Return, 1}, {Qt::Key_Space, 1}, {Qt::Key_Escape, 0}}) {
        // Starts from the opposite of the expected answer (1 - 1 = 0 for Yes, 1 - 0 = 1 for
        // Later), so a key that does nothing can't pass.
        G.flgStartGuide = int16_t(1 - answer);
        frmStartup c;
        // The window is shown first, so that being invisible afterwards proves the key closed it.
        c.show();
        QTest::keyClick(&c, key);
        EXPECT_FALSE(c.isVisible()) << key;
        EXPECT_EQ(G.flgStartGuide, answer) << key;
    }
}

TEST_F(WizardFixture, FolderChooserModes)
{
    QDir().mkpath(files.file("out"));
    QDir().mkpath(files.file("audio"));
    G.OutputFolder = files.file("out");
    G.DefaultAudioFolder = files.file("audio");
    QString outputTo;
    // The callback is static and holds a reference to a local string. It is emptied at the end of
    // the test, since a later chooser would otherwise write to a string that no longer exists.
    frmSetDir::onOutputTo = [&](const QString &s) { outputTo = s; };

    {   // export mode before any export: opens on the default audio folder
        // One chooser serves three purposes, picked by global flags: splits here, the default
        // audio folder in the next block, and the output folder when neither flag is set.
        // Confirming one must leave the output folder of the others alone.
        G.flgExportDirDlg = -1;
        frmSetDir d;
        EXPECT_EQ(d.windowTitle(), "Select folder for splits");
        EXPECT_EQ(d.path(), files.file("audio"));
        d.cmdOK_Click();
        EXPECT_EQ(G.ExportFolder, files.file("audio"));
        EXPECT_EQ(G.OutputFolder, files.file("out"));
        EXPECT_TRUE(outputTo.isEmpty());
        // The export flag is lowered by hand so that the next chooser opens in another mode. The
        // default-folder flag needs no such step, because OK resets it itself.
        G.flgExportDirDlg = 0;
    }
    {   // default-folder mode
        G.flgAudioFolderDlg = 1;
        frmSetDir d;
        EXPECT_EQ(d.windowTitle(), "Select folder for converted files");
        d.setPath(files.path());
        d.cmdOK_Click();
        EXPECT_EQ(G.DefaultAudioFolder, files.path());
        EXPECT_EQ(G.LastInputFolder, files.path());
        EXPECT_EQ(G.flgAudioFolderDlg, 0);
        EXPECT_EQ(G.OutputFolder, files.file("out"));
    }
    {   // output mode; only a double click changes the current folder
        frmSetDir d;
        EXPECT_EQ(d.path(), files.file("out"));
        d.setPath(files.path());
        d.Dir1->setCurrentRow(d.Dir1->count() - 1); // highlighted only
        d.cmdOK_Click();
        EXPECT_EQ(G.OutputFolder, files.path());
        EXPECT_EQ(G.SavedOutputFolder, files.path());
        EXPECT_EQ(outputTo, "Output to : " + files.path());
    }
    {   // cancel changes nothing
        G.OutputFolder.clear();
        frmSetDir d;
        // With no output folder set, the chooser falls back to the current directory.
        EXPECT_EQ(d.path(), QDir::currentPath());
        d.cmdCancel_Click();
        EXPECT_TRUE(G.OutputFolder.isEmpty());
    }
    frmSetDir::onOutputTo = {};
}

TEST_F(WizardFixture, CreateNewFolder)
{
    QDir().mkpath(files.file("music"));
    G.OutputFolder = files.file("music");
    // Both texts hold separators that would turn one folder name into a path. Each separator
    // becomes a space, so "AC/DC" gives "AC DC" and "../Back in Black" gives ".. Back in Black",
    // joined by " - ".
    G.CurrentArtist = "AC/DC";
    G.CurrentAlbum = "../Back in Black";
    bool cdWindow = true;
    // Another static hook that refers to a local, emptied at the end for the same reason as the
    // output callback above.
    frmSetDir::isCDWindowShown = [&] { return cdWindow; };

    QString proposal, answer;
    // Notes the name the input box proposes, then types the test's answer and accepts. Both
    // strings are captured by reference, so assigning answer before a click is enough to script
    // it; other dialogs are rejected.
    modal = [&](QDialog *d) {
        auto *input = qobject_cast<QInputDialog *>(d);
        if (!input)
            return int(QDialog::Rejected);
        proposal = input->textValue();
        input->setTextValue(answer);
        return int(QDialog::Accepted);
    };
    frmSetDir d;

    answer = "Live";
    d.cmdCreateDir_Click();
    EXPECT_EQ(proposal, "AC DC - .. Back in Black"); // outside text made one safe name
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "New Folder");
    EXPECT_EQ(boxes.back().text, "Create folder - " + files.file("music/Live"));
    EXPECT_EQ(d.path(), files.file("music/Live"));

    // Without the CD window the artist and album are not proposed, so the input box must open
    // empty in the cases below.
    cdWindow = false;
    struct Case {
        const char *answer;
        bool refused;
    } refusals[] = {{"../escape", true}, {"a/b", true}, {"..", true}, {".", true}, {"a\\b", true}};
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.answer);
        boxes.clear();
        answer = c.answer;
        d.cmdCreateDir_Click();
        EXPECT_EQ(proposal, "");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "New Folder");
        // "Create folder -" is 15 characters long. The refusal has the same title as the
        // confirmation, so only the text shows that the name was turned down.
        EXPECT_NE(boxes[0].text.left(15), "Create folder -");
        EXPECT_EQ(d.path(), files.file("music/Live"));
    }
    // The chooser had moved into music/Live, so "../escape" would have ended up as music/escape.
    EXPECT_FALSE(QFileInfo::exists(files.file("music/escape")));

    // Declined at the confirmation: nothing created.
    answer = "Never";
    // The name itself is acceptable here; only the answer to the confirmation stops the folder
    // from being made.
    boxAnswer = QMessageBox::Cancel;
    d.cmdCreateDir_Click();
    EXPECT_FALSE(QFileInfo::exists(files.file("music/Live/Never")));
    // An empty answer ends the command quietly.
    boxes.clear();
    answer = "";
    d.cmdCreateDir_Click();
    EXPECT_TRUE(boxes.empty());
    frmSetDir::isCDWindowShown = {};
}

// The file step opens the picker over the queue as it is now: rows loaded from a
// play list since the last Done stay when the step is done again.
TEST_F(WizardFixture, FileStepAfterAPlayListKeepsItsRows)
{
    makeFile("w/a.mp3");
    makeFile("w/b.mp3");
    const QString c = makeFile("l/c.mp3"), d = makeFile("l/d.mp3");
    const QString list = makeFile("l/list.m3u", 0);
    {
        // The block closes the file, so the two paths are on disk before the list is loaded. They
        // lie in l, not in the input folder w, which keeps the two sources of rows apart.
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((c + "\n" + d + "\n").toUtf8());
    }
    frmSelectFiles *picker = queue->picker();
    // Holds what the test does while the picker is open and is replaced before each file step. The
    // handler then returns the result the picker set for itself through Done.
    std::function<void()> inPicker;
    modal = [&](QDialog *dlg) {
        if (dlg == picker && inPicker)
            inPicker();
        return dlg->result();
    };
    G.IgnoreIndex = 0;
    G.LastInputFolder = files.file("w");
    // Built without makeGuide, so step 4 opens the real picker and not the scripted one.
    auto g = std::make_unique<frmGuide>(queue.get(), hooks);
    auto fileStep = [&] {
        // Finishing the file step moves the wizard on to 5, so the step is set back by hand to run
        // it again on the same guide.
        G.GuideStep = 4;
        g->DoIt();
    };
    inPicker = [&] { picker->AddAll(); picker->Done(); };
    fileStep();
    ASSERT_EQ(queue->lstQueue(), (QStringList{"a.mp3", "b.mp3"}));

    // Answers the file dialog of the play list command, which replaces the rows a and b with c and
    // d.
    fileAnswers = {{list}};
    queue->mnuLoadPlayList();
    ASSERT_EQ(queue->lstQueue(), (QStringList{"c.mp3", "d.mp3"}));
    QStringList shown;
    inPicker = [&] { shown = picker->selectedNames(); picker->Done(); };
    fileStep();
    EXPECT_EQ(shown, (QStringList{"c.mp3", "d.mp3"}));
    // The full paths show that the rows still point into l and were not looked up again in w.
    EXPECT_EQ(queue->lstFullFileName(), (QStringList{c, d}));
    EXPECT_EQ(g->label1->text(), "You have 2  files to be converted to the MP3 format.");
}

// The file step keeps small rows the queue held: the size box is for the files found.
TEST_F(WizardFixture, FileStepKeepsSmallQueuedRows)
{
    const QString a = makeFile("w/a.mp3", 100), b = makeFile("w/b.mp3", 100);
    queue->AddOne(a, "a.mp3");
    queue->AddOne(b, "b.mp3");
    frmSelectFiles *picker = queue->picker();
    // Done is pressed without adding anything, so what ends up in the queue is just what the
    // picker took over from it.
    modal = [&](QDialog *dlg) {
        if (dlg == picker)
            picker->Done();
        return dlg->result();
    };
    // Both files are 100 bytes, far below this limit. If the limit were applied to queued rows as
    // well, the queue would come back empty.
    G.IgnoreIndex = 2;   // 1 MB
    G.LastInputFolder = files.file("w");
    auto g = std::make_unique<frmGuide>(queue.get(), hooks);
    G.GuideStep = 4;
    g->DoIt();
    EXPECT_EQ(queue->lstFullFileName(), (QStringList{a, b}));
    EXPECT_EQ(header(), "Title    ( 2 Songs )");
    EXPECT_EQ(g->label1->text(), "You have 2  files to be converted to the MP3 format.");
}
