// Data CDs of the queue's files, the burner drive and the disc size.
#include "BurnShell.h"
#include "cd/frmCDDrive.h"
#include "cd/frmCDSize.h"
#include "cd/frmMakeCDInfo.h"
#include "core/frmMessage.h"

namespace {

// Answers for the user in a modal window: acts on it, then hands its result() back. Each helper
// casts to the one window class it is written for, and qobject_cast gives null for another class,
// so a script must list its helpers in the order in which the windows open.
int done(QDialog *d)
{
    qobject_cast<frmMakeCDInfo *>(d)->cmdSelectAll_Click();
    return d->result();
}
// Declines the reminder through its picture. EachWayOfStoppingBeforeTheBurn expects the same
// messages after this as after escape and closeBox.
int needToDoIt(QDialog *d)
{
    qobject_cast<frmMakeCDInfo *>(d)->Image1_Click();
    return d->result();
}
// Escape and the close box answer as "Need to do it".
int escape(QDialog *d)
{
    QTest::keyClick(d, Qt::Key_Escape);
    return d->result();
}
int closeBox(QDialog *d)
{
    d->close();
    return d->result();
}
// Confirms the size window without touching its options. Tests that set a tiny CDCapacity first
// rely on that value surviving this step: with a real disc's size their few small files would fit
// and the "Too many files" question would not come.
int sizeOK(QDialog *d)
{
    qobject_cast<frmCDSize *>(d)->cmdDone_Click();
    return d->result();
}
// Builds a script entry that picks a disc size and confirms it. The number is captured by value,
// since the entry runs after this call has returned. Numbers other than 650 and 700 pick the 800
// option.
std::function<int(QDialog *)> size(int megabytes)
{
    return [megabytes](QDialog *d) {
        auto *s = qobject_cast<frmCDSize *>(d);
        QRadioButton *o = megabytes == 650 ? s->opt650 : megabytes == 700 ? s->opt700 : s->opt800;
        // A radio button reacts to clicks on its indicator and text, not on its whole area. The
        // click therefore lands 6 pixels from the left edge, where the centre of a wide button
        // could miss a short text.
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, o->height() / 2));
        s->cmdDone_Click();
        return d->result();
    };
}

} // namespace

// Adds the two ends of a data CD to BurnShell: files put in the queue, and the names handed to
// DataBurner1. Comparing them shows which rows were taken and in what order.
struct BurnData : BurnShell {
    // Queued files of the given names, each of bytes bytes.
    void queueFiles(const QStringList &names, int bytes = 1000)
    {
        for (const QString &n : names) {
            const QString path = QDir(src).filePath(n);
            writeFile(path, QByteArray(bytes, 'x'));
            w->queue->AddOne(path, n);
        }
    }
    // Names in the order the burner holds them. Tests read this while a burn runs or after one was
    // refused, and call ClearFiles() before a new round so that names of the last one don't mix
    // in.
    QStringList burnerFiles() const
    {
        QStringList names;
        for (const auto &e : w->DataBurner1->files())
            names << e.name;
        return names;
    }
};

// Rows count from 0: r0 to r6 add up to 7,000 bytes and stay under 7,500. The row that reaches the
// limit is itself left off, so r7, r8 and r9 go, the 3 in the question.
TEST_F(BurnData, TenRowsReachingTheDiscAtRowSevenLeaveThreeOff)
{
    open();
    queueFiles({"r0.mp3", "r1.mp3", "r2.mp3", "r3.mp3", "r4.mp3", "r5.mp3", "r6.mp3", "r7.mp3", "r8.mp3", "r9.mp3"});
    w->CDCapacity = 7500; // the total reaches it with row 7 (8,000 bytes)
    script = {done, sizeOK};
    w->mnuCreateCDOtherFormats->trigger();
    EXPECT_EQ(questions, QStringList({"Burn CD|Make sure you have a blank CD in the CD drive",
                                      "Burn CD|Too many files, the last 3 will be omited. Continue?"}));
    EXPECT_EQ(burnerFiles(), QStringList({"r0.mp3", "r1.mp3", "r2.mp3", "r3.mp3", "r4.mp3", "r5.mp3", "r6.mp3"}));
    // The command returns with the burn still under way. These checks of the running state must
    // stay before waitForBurn(), because the end of the burn clears the flag and hides the
    // indicator.
    EXPECT_EQ(G.flgDataCD, 1);
    EXPECT_TRUE(indicatorShown());
    EXPECT_EQ(w->lblBurningCD->text(), "Preparing Disc");
    ASSERT_TRUE(waitForBurn());
    // Nothing ejects an image drive: the burn ends with a word.
    EXPECT_EQ(questions.mid(2), QStringList({"CD Creator|The data CD has been written."}));
    EXPECT_EQ(G.flgDataCD, 0);
    EXPECT_FALSE(indicatorShown());
    EXPECT_FALSE(w->tmrCD->isActive());
    // With -R isoinfo lists the Rock Ridge names, which keep their lower case; the name checks
    // below are case sensitive.
    const QByteArray listing = runTool("isoinfo", {"-l", "-R", "-i", image});
    // The files are 1,000 bytes each, so the size followed by a blank counts the files on the
    // disc.
    EXPECT_EQ(listing.count("1000 "), 7) << listing.constData();
    EXPECT_TRUE(listing.contains("r6.mp3") && !listing.contains("r7.mp3"));
}

TEST_F(BurnData, ChosenFormatTakesTheRowsOfTheExtensionItWrites)
{
    open();
    queueFiles({"a.wav", "b.WAV", "c.mp3", "d.m4a", "e.aac", "f.mp4", "g.wma", "h.ogg", "i.mp2", "j.raw", "k.vox",
                "l.aif", "m.g721", "n.g723", "o.g726", "p.MP3"});
    writeFile(image, "old"); // the burner then refuses: what it was given stays to be looked at
    // Six formats write .wav and so share this list: WAV, GSM, ADPCM, DSP, ULAW and ALAW. The
    // upper-case b.WAV, like p.MP3 below, shows that the extension is matched without regard to
    // case.
    const QStringList wavs{"a.wav", "b.WAV"};
    const std::map<int, QStringList> expected{
        {fmt::WMA, {"g.wma"}}, {fmt::MP2, {"i.mp2"}}, {fmt::MP3, {"c.mp3", "p.MP3"}}, {fmt::MP4, {"f.mp4"}},
        {fmt::AAC, {"e.aac"}}, {fmt::M4A, {"d.m4a"}}, {fmt::OGG, {"h.ogg"}}, {fmt::WAV, wavs}, {fmt::GSM, wavs},
        {fmt::VOX, {"k.vox"}}, {fmt::ADPCM, wavs}, {fmt::AIFC, {"l.aif"}}, {fmt::PCM, {"j.raw"}},
        {fmt::G721, {"m.g721"}}, {fmt::G723, {"n.g723"}}, {fmt::G726, {"o.g726"}}, {fmt::DSP, wavs},
        {fmt::ULAW, wavs}, {fmt::ALAW, wavs}};
    // A map silently drops a repeated key, so a format entered twice in the table would show up
    // here as a lower count.
    ASSERT_EQ(expected.size(), 19u);
    for (const auto &[format, names] : expected) {
        SCOPED_TRACE(format);
        w->formats->SetFormat(format);
        questions.clear();
        shown.clear();
        w->DataBurner1->ClearFiles();
        script = {done, sizeOK};
        w->mnuDataCDSelectedFormat->trigger();
        EXPECT_EQ(burnerFiles(), names);
        // Stops the test before questions[1] is read from a shorter list. The first question is
        // the longer wording that belongs to the chosen-format command; the other command asks
        // without the sentence about waiting.
        ASSERT_EQ(questions.size(), 2);
        EXPECT_EQ(questions[0], "Burn CD|Make sure you have a blank CD in the CD drive. Allow a few seconds for the CD "
                                "to be recognised");
        EXPECT_TRUE(questions[1].startsWith("Burn CD|Can't write to disc\n\nThe image already holds a disc"));
        EXPECT_EQ(G.flgDataCD, 0);
        EXPECT_FALSE(indicatorShown());
    }
}

TEST_F(BurnData, EachWayOfStoppingBeforeTheBurn)
{
    open();
    // One early exit: the command, the queue, the answers, and what must have appeared. The
    // message window is recorded in shownExpected although windows holds no entry for it. format
    // stands last with a default, so that just the OGG row has to name one.
    struct Case {
        const char *name;
        bool selected;                 // "Create CD of <format> files" or "other audio formats"
        QStringList rows;
        std::deque<std::function<int(QDialog *)>> windows;
        std::map<QString, QMessageBox::StandardButton> reply;
        QStringList shownExpected;     // modal windows (and the message window's texts)
        QStringList boxes;
        int format = fmt::MP3;
    };
    // The two commands report through different channels. "Other audio formats" uses the message
    // window, recorded in shown; the chosen-format command uses a message box, recorded in
    // questions, and names the format. An empty queue is reported along the same split.
    const QString declinedAll = "frmMessage:Burn CD|Click 'Select Files to Convert' to add to the Queue, then Select "
                                "'Make CD' again";
    const Case cases[] = {
        {"declined, all formats", false, {"a.mp3"}, {needToDoIt}, {}, {"frmMakeCDInfo", declinedAll}, {}},
        {"declined, chosen format", true, {"a.mp3"}, {needToDoIt}, {}, {"frmMakeCDInfo"},
         {"Burn CD|Click 'Select Files to Convert' to add MP3 files to the Queue, then Select 'Make CD' again"}},
        {"declined, chosen format OGG", true, {"a.ogg"}, {needToDoIt}, {}, {"frmMakeCDInfo"},
         {"Burn CD|Click 'Select Files to Convert' to add OGG files to the Queue, then Select 'Make CD' again"},
         fmt::OGG},
        {"Escape on the reminder", false, {"a.mp3"}, {escape}, {}, {"frmMakeCDInfo", declinedAll}, {}},
        {"the reminder's close box", true, {"a.mp3"}, {closeBox}, {}, {"frmMakeCDInfo"},
         {"Burn CD|Click 'Select Files to Convert' to add MP3 files to the Queue, then Select 'Make CD' again"}},
        {"empty queue, all formats", false, {}, {done}, {}, {"frmMakeCDInfo", "frmMessage:Burn CD|No files in conversion queue"}, {}},
        {"empty queue, chosen format", true, {}, {done}, {}, {"frmMakeCDInfo"}, {"Burn CD|No files in conversion queue"}},
        {"no blank disc yet", false, {"a.mp3"}, {done, sizeOK}, {{"Make sure", QMessageBox::Cancel}},
         {"frmMakeCDInfo", "frmCDSize"}, {"Burn CD|Make sure you have a blank CD in the CD drive"}},
        {"too many files, No", true, {"a.mp3", "b.mp3"}, {done, sizeOK}, {{"Too many", QMessageBox::No}},
         {"frmMakeCDInfo", "frmCDSize"},
         {"Burn CD|Make sure you have a blank CD in the CD drive. Allow a few seconds for the CD to be recognised",
          "Burn CD|Too many files, the last 2will be omited. Continue?"}},
        {"the first row fills the disc", false, {"a.mp3", "b.mp3"}, {done, sizeOK}, {}, {"frmMakeCDInfo", "frmCDSize"},
         {"Burn CD|Make sure you have a blank CD in the CD drive",
          "Burn CD|Too many files, the last 2 will be omited. Continue?", "Wavelorn|No files to burn"}},
        {"nothing of the chosen format", true, {"a.ogg"}, {done, sizeOK}, {}, {"frmMakeCDInfo", "frmCDSize"},
         {"Burn CD|Make sure you have a blank CD in the CD drive. Allow a few seconds for the CD to be recognised",
          "Wavelorn|No files to burn"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->formats->SetFormat(c.format);
        w->queue->ClearAll();
        queueFiles(c.rows);
        // The capacity hangs on how the case's name begins, so renaming a case can change what it
        // tests. With 500 bytes the first 1,000-byte file already reaches the limit and both rows
        // are left off; agreeing to that leaves no files to burn. The other cases get the 700 MB
        // option's capacity, set anew because the value lasts from round to round.
        w->CDCapacity = QString(c.name).startsWith("too many") || QString(c.name).startsWith("the first") ? 500 : 732954624.0;
        script = c.windows;
        reply = c.reply;
        questions.clear();
        shown.clear();
        w->DataBurner1->ClearFiles();
        (c.selected ? w->mnuDataCDSelectedFormat : w->mnuCreateCDOtherFormats)->trigger();
        EXPECT_EQ(shown, c.shownExpected);
        EXPECT_EQ(questions, c.boxes);
        EXPECT_FALSE(w->DataBurner1->isBurning());
        EXPECT_EQ(G.flgDataCD, 0);
        EXPECT_FALSE(indicatorShown());
        // QFileInfo gives size 0 for a missing file as well as an empty one, so this holds in both
        // cases: nothing was written.
        EXPECT_EQ(QFileInfo(image).size(), 0);
    }
}

// 800 MB lies above a 90-minute disc: the window's check lets such a set through,
// the burner refuses it before a byte is written.
TEST_F(BurnData, ASetBetweenANinetyMinuteDiscAnd800MBIsRefusedByTheBurner)
{
    open();
    // 405,000 sectors are 90 minutes of 60 seconds at 75 sectors. With 2,048 data bytes each they
    // hold 829,440,000 bytes, the 791.0 MB of the message.
    w->DataBurner1->setImageDiscSectors(405000);
    const QString big = QDir(src).filePath("big.wav");
    // 833,000,000 bytes lie between the two limits: under the 837,812,224 that the 800 option
    // allows, over the 829,440,000 of the disc.
    ASSERT_TRUE(cdwav::sparseFile(big, 833000000));
    w->queue->AddOne(big, "big.wav");
    script = {done, size(800)};
    w->mnuCreateCDOtherFormats->trigger();
    EXPECT_EQ(w->CDCapacity, 837812224.0);
    ASSERT_EQ(questions.size(), 2) << questions.join('\n').toStdString();
    EXPECT_EQ(questions[1], "Burn CD|Can't write to disc\n\nThe files need 794.5 MB; the disc holds 791.0 MB");
    EXPECT_FALSE(QFileInfo::exists(image) && QFileInfo(image).size() > 0);
    EXPECT_FALSE(indicatorShown());
    // The panel's own options stay as they were; the size window shows the size in use.
    EXPECT_TRUE(w->opt700->isChecked());
    EXPECT_EQ(w->CDSizeMB, 800);
    EXPECT_EQ(w->PBCDCap->maximum(), 90 * 60 * 75);
    frmCDSize again(w->CDSizeMB);
    EXPECT_TRUE(again.opt800->isChecked());
}

// No burn runs here. The flag and the indicator are set by hand and the signal is emitted
// directly; its handler has finished when emit returns, so the results can be checked at once.
// Unlike the audio burner's error, this one goes to shown and not to questions.
TEST_F(BurnData, DataBurnerErrorGoesToTheMessageWindow)
{
    open();
    G.flgDataCD = 1;
    w->ShowBurn(1);
    emit w->DataBurner1->BurnError("Read back differs");
    EXPECT_EQ(shown, QStringList({"frmMessage:CD Creator|Error with disc, please insert a blank disc\n\nRead back differs"}));
    EXPECT_EQ(G.flgDataCD, 0);
    EXPECT_FALSE(indicatorShown());
}

TEST_F(BurnData, DiscSizeOptionsSetCapacityAndBar)
{
    open();
    // The bar counts an audio CD's minutes: 74, 80 or 90 for the three sizes.
    struct Case { QRadioButton *option; double capacity; int minutes; const char *text; };
    // 324,030 sectors: 72 minutes and 30 sectors more. Those are 0.4 seconds, so the text still
    // reads 72:00, and the total fits the smallest bar of 74 minutes.
    const qint64 seventyTwo = 72 * 60 * 75 + 30;
    w->showCDSectors(seventyTwo);
    // The 700 option comes last because it is already ticked when the window opens, so each click
    // here changes the choice, and because the checks after the loop need the 80-minute bar.
    for (const Case &c : {Case{w->opt650, 680525824.0, 74, "72:00 of 74:00 minutes"},
                          Case{w->opt800, 837812224.0, 90, "72:00 of 90:00 minutes"},
                          Case{w->opt700, 732954624.0, 80, "72:00 of 80:00 minutes"}}) {
        QTest::mouseClick(c.option, Qt::LeftButton, {}, QPoint(6, c.option->height() / 2));
        // The byte limits are 649, 699 and 799 times 1,048,576, one unit below the number on the
        // option. They apply to data CDs; an audio CD is measured by CDAudioSectors.
        EXPECT_EQ(w->CDCapacity, c.capacity);
        EXPECT_EQ(w->CDAudioSectors, c.minutes * 60 * 75);
        EXPECT_EQ(w->PBCDCap->maximum(), c.minutes * 60 * 75);
        EXPECT_EQ(w->PBCDCapSectors, seventyTwo);
        EXPECT_EQ(w->PBCDCap->text(), c.text);
    }
    // The bar never passes its maximum: a total past it is not taken.
    w->showCDSectors(80 * 60 * 75);
    EXPECT_EQ(w->PBCDCap->text(), "80:00 of 80:00 minutes");
    w->showCDSectors(82 * 60 * 75);
    EXPECT_EQ(w->PBCDCapSectors, 80 * 60 * 75);
    EXPECT_EQ(w->PBCDCap->value(), 80 * 60 * 75);
}

TEST_F(BurnData, OneDriveForBothBurners)
{
    // The two drives must be in place before open(), since the panel's combo is checked for both
    // right after it.
    const QString second = discs.file("second.iso");
    useDrives({image, second});
    open();
    ASSERT_EQ(w->cboCDDrive->count(), 2);
    // The panel's combo moves both burners.
    w->cboCDDrive->setCurrentIndex(1);
    EXPECT_EQ(G.CDDriveIndex, 1);
    EXPECT_EQ(w->AudioBurner1->DriveIndex(), 1);
    EXPECT_EQ(w->DataBurner1->DriveIndex(), 1);

    // The drive window: nothing selected keeps the drive; a choice moves both burners, not the combo.
    script = {[](QDialog *d) {
        auto *c = qobject_cast<frmCDDrive *>(d);
        EXPECT_EQ(c->cboCDDrive->count(), 2);
        EXPECT_EQ(c->cboCDDrive->currentIndex(), 1);
        // An index of -1 clears the selection. OK must then keep drive 1 and not store -1 as the
        // drive.
        c->cboCDDrive->setCurrentIndex(-1);
        c->cmdOK_Click();
        return d->result();
    }};
    w->mnuCDDrive->trigger();
    EXPECT_EQ(G.CDDriveIndex, 1);
    EXPECT_EQ(w->DataBurner1->DriveIndex(), 1);
    script = {[](QDialog *d) {
        auto *c = qobject_cast<frmCDDrive *>(d);
        c->cboCDDrive->setCurrentIndex(0);
        c->cmdOK_Click();
        return d->result();
    }};
    w->mnuCDDrive->trigger();
    EXPECT_EQ(G.CDDriveIndex, 0);
    EXPECT_EQ(w->AudioBurner1->DriveIndex(), 0);
    EXPECT_EQ(w->DataBurner1->DriveIndex(), 0);
    EXPECT_EQ(w->cboCDDrive->currentIndex(), 1);

    // A stored drive is taken again at the next start; one outside the list is drive 0.
    for (const int stored : {1, 7}) {
        // The list has drives 0 and 1, so a stored 1 comes back as 1 while 7 falls back to 0.
        // SaveConfig() has to run before the window is destroyed, and the new window from open()
        // reads the value back.
        G.CDDriveIndex = int16_t(stored);
        w->SaveConfig();
        w.reset();
        open();
        const int expected = stored < 2 ? stored : 0;
        EXPECT_EQ(G.CDDriveIndex, expected);
        EXPECT_EQ(w->AudioBurner1->DriveIndex(), expected);
        EXPECT_EQ(w->DataBurner1->DriveIndex(), expected);
        // At a start the combo follows the stored drive, unlike after a choice in the drive
        // window, which leaves it where it was.
        EXPECT_EQ(w->cboCDDrive->currentIndex(), expected);
    }
}
