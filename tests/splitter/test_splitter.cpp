// The splitter window on a scripted recorder: opening, the recorder's events, the
// menus, playback and the knob, the stored splits and both saves.
#include "common/Deadlines.h"
#include "splitter/SplitText.h"
#include "widgets/PictureButton.h"
#include "SplitterFixture.h"
#include "tags/TagFixtures.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

using splittext::ToMillisec;

TEST_F(SplitterFixture, OpeningPreparesTheRecorderAndClosingRestoresTheVolume)
{
    frmSplitter::form().m_nPlayState = 1;   // left over from a window closed while playing
    rec = new FakeSplitterRecorder;
    win = std::make_unique<frmSplitter>(rec);
    win->waitForOpening();
    // The order is part of the check: the recorder is initialised before anything else, and the
    // view exists before its settings are applied.
    EXPECT_EQ(rec->calls.mid(0, 7), QStringList({"InitRecorder(0, -1)", "TargetFormat(1)", "SetOutputVolume(40)",
                                                 "CreateSpectrum(0, 2, 1)", "EnableSpectrum(1)",
                                                 "CreateView(0, 0, 796, 234)", "SetViewSettings(102)"}));
    EXPECT_EQ(rec->settings.waveColour, 0x005B00u);
    EXPECT_EQ(frmSplitter::form().m_nPlayState, 0);
    // The knob's x position in pixels equals the volume, here the fake's starting value of 40.
    EXPECT_EQ(win->btnVolume->x(), 40);
    EXPECT_EQ(win->cboGenre->count(), 126);
    EXPECT_EQ(win->cboGenre->currentText(), "");
    EXPECT_EQ(win->windowTitle(), "Audio Splitter / Joiner");

    // Dragging the knob: 100 at most, 0 at least; closing gives back the volume of the opening.
    QWidget *knob = win->btnVolume;
    // The position inside the knob stays at (2, 2) in each event, so only the screen position can
    // move it. A release reports no button as still held.
    auto mouse = [knob](QEvent::Type type, int screenX) {
        QMouseEvent e(type, QPointF(2, 2), QPointF(screenX, 300), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(knob, &e);
    };
    // The grab fixes the distance at 1000 - 40 = 960. Moving to 1030 gives 70, moving to 1600
    // gives 640 and is held at 100, and moving to 10 gives -950 and is held at 0.
    mouse(QEvent::MouseButtonPress, 1000);   // grabbed 960 pixels left of the cursor
    mouse(QEvent::MouseMove, 1030);
    EXPECT_EQ(rec->volume, 70);
    EXPECT_EQ(knob->x(), 70);
    mouse(QEvent::MouseMove, 1600);
    EXPECT_EQ(rec->volume, 100);
    mouse(QEvent::MouseMove, 10);
    EXPECT_EQ(rec->volume, 0);
    EXPECT_EQ(knob->x(), 0);
    mouse(QEvent::MouseButtonRelease, 10);
    mouse(QEvent::MouseMove, 1200);           // no button held: nothing
    EXPECT_EQ(rec->volume, 0);
    win->close();
    // The sound is freed last, so the volume must have been given back before that.
    EXPECT_EQ(rec->calls.last(), "FreeSound()");
    EXPECT_TRUE(rec->calls.contains("SetOutputVolume(40)"));
    EXPECT_EQ(rec->volume, 40);
    EXPECT_EQ(G.flgExportDirDlg, 0);
}

TEST_F(SplitterFixture, ReloadChoosesTheDrawingByLength)
{
    open();
    // Each limit belongs to the shorter class: 5000 ms still gets code 106 and 5001 gets 104,
    // 10000 still gets 104, and 300000 still gets 103.
    const struct {
        int ms, code;
    } cases[] = {{5000, 106}, {5001, 104}, {10000, 104}, {10001, 103}, {300000, 103}, {300001, 102}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        rec->calls.clear();
        rec->duration = c.ms;
        // The timer's handler is called directly, so the test neither waits nor depends on the
        // interval.
        win->TimerReload_Timer();
        EXPECT_EQ(rec->calls, QStringList({QString("SetViewSettings(%1)").arg(c.code), "ReloadView()"}));
    }
    rec->calls.clear();
    rec->duration = 0;
    // An old text is put in first, so that the zero shown afterwards must come from the handler.
    // With no sound it frees the recorder and sends no view settings.
    win->LabelTotalDuration->setText("00:00:09.000");
    win->TimerReload_Timer();
    EXPECT_EQ(rec->calls, QStringList({"FreeSound()"}));
    EXPECT_EQ(win->LabelTotalDuration->text(), "00:00:00.000");
}

TEST_F(SplitterFixture, EventsDriveTheStatusAndTheBusyIndication)
{
    open();
    // This flag chooses the wording for the same event: "Joining file..." here, "Loading file..."
    // in the load test.
    frmSplitter::form().m_bJoining = true;
    emit rec->LoadStarted();
    EXPECT_EQ(win->lblStatus->text(), "Joining file...");
    EXPECT_TRUE(win->tmrLoading->isActive());

    // A failed load: its message, and the busy indication ends.
    rec->lastError = 5;
    // The event itself carries 0. The number in the message comes from LastError, which stays 5
    // for the edit further down.
    emit rec->RecordingDone(0);
    EXPECT_EQ(lastSaid(), "Recording failed with LastError 5");
    EXPECT_FALSE(win->tmrLoading->isActive());
    EXPECT_TRUE(win->TimerReload->isActive());

    emit rec->EditStarted(0);
    EXPECT_EQ(win->lblStatus->text(), "Editing...");
    emit rec->EditDone(0, 0);
    EXPECT_EQ(lastSaid(), "Edit failed with LastError 5");
    EXPECT_FALSE(win->tmrLoading->isActive());

    emit rec->AnalysisStarted();
    EXPECT_EQ(win->lblStatus->text(), "Status: Analyzing waveform...");
    emit rec->AnalysisProgress(0);   // what the bar shows already
    EXPECT_EQ(win->lblStatus->text(), "Status: Analyzing waveform...");
    emit rec->AnalysisProgress(40);
    EXPECT_EQ(win->lblStatus->text(), "Analyzing waveform... 40%");
    EXPECT_EQ(win->ProgressBar1->value(), 40);
    emit rec->AnalysisDone(0, 0);
    // The waveform is drawn a little after the analysis ends, so the event loop is run until the
    // call appears; kHangMs is only the upper limit.
    ASSERT_TRUE(platform::waitUntil([this] { return rec->calls.contains("DisplayWaveform(0, -1)"); }, kHangMs));
    EXPECT_EQ(win->lblStatus->text(), "");

    // The play start follows selections and visible ranges; an unselection keeps it.
    emit rec->SelectionChanged(1, 3000, 1000);
    EXPECT_EQ(frmSplitter::form().m_nPlayFromMs, 1000);
    EXPECT_EQ(win->LabelSelectionDuration->text(), "00:00:02.000");
    emit rec->SelectionChanged(0, 0, 0);
    EXPECT_EQ(frmSplitter::form().m_nPlayFromMs, 1000);
    EXPECT_EQ(win->LabelSelectionBegin->text(), "00:00:00.000");
    emit rec->RangeChanged(7000, 9000);
    EXPECT_EQ(frmSplitter::form().m_nPlayFromMs, 7000);
}

TEST_F(SplitterFixture, BusyPictureStepsAndResumes)
{
    open();
    // From 0 the picture first appears at 229 and moves 25 pixels a tick, so index 18 gives 229 +
    // 18 * 25 = 679. The next step would be 704 but is held at 693, and after that it starts again
    // at 229.
    frmSplitter::form().nProgLeft = 0;
    QList<int> seen;
    for (int i = 0; i < 21; ++i) {
        win->tmrLoading_Timer();
        seen << win->imgProg->x();
    }
    EXPECT_EQ(seen.mid(0, 3), QList<int>({229, 254, 279}));
    EXPECT_EQ(seen[18], 679);
    EXPECT_EQ(seen[19], 693);
    EXPECT_EQ(seen[20], 229);
    // The stored value is the next position, not the one on screen: 454 + 25 = 479. The busy
    // picture therefore goes on from where it stopped.
    frmSplitter::form().nProgLeft = 479;   // stopped after showing 454
    win->tmrLoading_Timer();
    EXPECT_EQ(win->imgProg->x(), 479);
}

TEST_F(SplitterFixture, MenuStatesFollowClipboardSoundSelectionAndSave)
{
    open();
    // The rows separate the conditions. The paste modes need both a sound on the clipboard and one
    // loaded, the commands on a selection need the selection flag, and saving needs a loaded sound
    // only.
    const struct {
        bool clip;
        int duration, flag;
        const char *pasteText;
        bool modesShown, deleteOn, saveOn;
    } cases[] = {
        {false, 0, 0, "Paste", false, false, false},
        {true, 0, 0, "&Paste", false, false, false},
        {true, 5000, 1, "Paste in '&Append mode'", true, true, true},
        {false, 5000, 0, "Paste", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pasteText);
        rec->clipboard = c.clip;
        rec->duration = c.duration;
        rec->selFlag = c.flag;
        // The menus follow a polling timer, so each state is set in the recorder first and the
        // handler is then called once.
        win->TimerMenuEnabler_Timer();
        // Paste is hidden, and Qt reports a hidden action as disabled: its caption tells.
        EXPECT_EQ(win->mnuEditPaste->text(), c.pasteText);
        EXPECT_EQ(win->mnuEditPasteInsert->isVisible(), c.modesShown);
        EXPECT_EQ(win->mnuEditDeleteSel->isEnabled(), c.deleteOn);
        EXPECT_EQ(win->mnuEditRemoveSel->isEnabled(), c.deleteOn);
        EXPECT_EQ(win->mnuFileExport->isEnabled(), c.saveOn);
        EXPECT_EQ(win->mnuToolsInsertSilence->isEnabled(), c.saveOn);
        EXPECT_EQ(win->mnuZoom->menuAction()->isEnabled(), c.duration > 0);
        // New is available even with nothing loaded; a running save is what disables it, as the
        // save test shows.
        EXPECT_TRUE(win->mnuFileNew->isEnabled());
        EXPECT_FALSE(win->mnuEditCut->isVisible());
    }
}

TEST_F(SplitterFixture, PlayButtonsByPlayState)
{
    open();
    // The play start lies outside the selection of 2000 to 3000, so the call shows whether Play or
    // Play Selection was used.
    frmSplitter::form().m_nPlayFromMs = 12000;
    rec->selFlag = 1, rec->selBegin = 2000, rec->selEnd = 3000;
    const struct {
        int state;
        const char *play, *pause;
    } cases[] = {
        {0, "PlayRange(12000, -1)", "ResumeSound()"},
        {1, "StopSound()", "PauseSound()"},
        {2, "StopSound()", "ResumeSound()"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        // The clicks do not change the state themselves. In state 0, Pause after Play still gives
        // ResumeSound, because only the recorder's events, which the fake does not raise here,
        // move the state on.
        frmSplitter::form().m_nPlayState = int16_t(c.state);
        rec->calls.clear();
        win->btnPlay_Click();
        win->btnPause_Click();
        win->BtnOffsetPlay_Click();
        EXPECT_EQ(rec->calls, QStringList({c.play, c.pause, "PlayRange(2000, 3000)"}));
    }
    // Events set the state; To Start of File selects 0 to 0.
    emit rec->PlaybackStarted();
    EXPECT_EQ(frmSplitter::form().m_nPlayState, 1);
    EXPECT_TRUE(win->tmrPlaying->isActive());
    emit rec->PlaybackPaused();
    EXPECT_EQ(frmSplitter::form().m_nPlayState, 2);
    emit rec->PlaybackDone();
    EXPECT_EQ(frmSplitter::form().m_nPlayState, 0);
    EXPECT_FALSE(win->tmrPlaying->isActive());
    rec->calls.clear();
    win->btnBack_Click();
    EXPECT_EQ(rec->calls, QStringList({"SetSelection(1, 0, 0)"}));
    // Without a selection, Play Selection must not reach the recorder at all.
    rec->selFlag = 0;
    rec->calls.clear();
    win->BtnOffsetPlay_Click();
    EXPECT_TRUE(rec->calls.isEmpty());
    // Play Selection is told apart from Play at a glance.
    EXPECT_NE(win->BtnOffsetPlay->picture().toImage(), win->btnPlay->picture().toImage());
}

TEST(SplitText, TimesTracksAndFileNames)
{
    // Missing and unreadable parts count as zero: "12:34" is 12 hours and 34 minutes, and
    // "00:0x:05.000" keeps only its 5 seconds. Parts are not limited to 59, so 99 minutes count in
    // full.
    const struct {
        const char *text;
        int ms;
    } times[] = {{"00:01:02.345", 62345}, {"01:00:00.000", 3600000}, {"", 0}, {"12:34", 12 * 3600000 + 34 * 60000},
                 {"00:0x:05.000", 5000}, {"99:99:99.999", 99 * 3600000 + 99 * 60000 + 99 * 1000 + 999}};
    for (const auto &t : times) EXPECT_EQ(ToMillisec(t.text), t.ms) << t.text;

    // The number before a slash counts, so "3/12" is track 3. Text that doesn't start with a
    // number gives 0, while a number above 32767, the largest signed 16-bit value, gives -1.
    const struct {
        const char *text;
        int track;
    } tracks[] = {{"7", 7}, {"07", 7}, {"3/12", 3}, {"", 0}, {"x1", 0}, {"32767", 32767}, {"32768", -1},
                  {"99999999999999", -1}};
    for (const auto &t : tracks) EXPECT_EQ(splittext::trackNumber(t.text), t.track) << t.text;

    const QString folder = QDir::tempPath() + "/out";
    // Both kinds of separator become a dash and control characters are dropped. A title with
    // nothing usable left, whether blanks, "." or "..", gives an empty path, and an empty path
    // means there is no file to write.
    const struct {
        QString title, file;
    } names[] = {{"Intro", "Intro.MP3"},          {"../x", "..-x.MP3"},  {"a/b", "a-b.MP3"}, {"..\\x", "..-x.MP3"},
                 {QString("A") + QChar(0) + "B", "AB.MP3"}, {QString("\x01\x02"), ""},   {"..", ""},
                 {"   ", ""},                       {".", ""}};
    for (const auto &n : names) {
        const QString path = splittext::exportPath(folder, n.title, "MP3");
        EXPECT_EQ(path.isEmpty() ? QString() : path.section('/', -1), n.file) << n.title.toStdString();
        if (!path.isEmpty()) {
            // Whatever the title holds, the file must stay directly inside the chosen folder.
            EXPECT_EQ(path.section('/', 0, -2), folder);
        }
    }
    // 300 letters and the extension exceed the 255 bytes that common file systems allow for a
    // name. The length is measured in UTF-8 bytes, since that is what the limit counts.
    const QString longName = splittext::exportPath(folder, QString(300, 'x'), "MP3");
    EXPECT_LE(longName.section('/', -1).toUtf8().size(), 255);
}

TEST(SplitText, OpenFilterPatternsIgnoreCase)
{
    // The input alternates captions and patterns, divided by bars. Qt wants groups joined by ";;"
    // with the patterns in brackets and divided by spaces. Each letter becomes a pair such as
    // [mM], while the 3 in mp3 stays as it is.
    const QString qt = splittext::caseFreeFilter("Sound (*.mp3;*.wv|*.mp3;*.wv|All files (*.*)|*.*");
    EXPECT_EQ(qt, "Sound (*.[mM][pP]3 *.[wW][vV]);;All files (*.*)");
    // Takes the first group, keeps what follows the opening bracket, drops the closing one and
    // splits at the spaces, which leaves two patterns.
    const QStringList patterns = qt.section(";;", 0, 0).section('(', 1).chopped(1).split(' ');
    auto matches = [&patterns](const QString &name) {
        for (const QString &p : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p)).match(name).hasMatch()) return true;
        return false;
    };
    for (const char *name : {"song.mp3", "SONG.MP3", "Song.Mp3", "take.WV"}) EXPECT_TRUE(matches(name)) << name;
    for (const char *name : {"song.mp4", "notes.txt"}) EXPECT_FALSE(matches(name)) << name;
}

TEST_F(SplitterFixture, StoreBrowseAndDeleteSplits)
{
    open();
    // The sound's name is the start of the proposed titles: "song" and split 1 give "songSplit01",
    // with at least two digits.
    frmSplitter::form().m_strSoundName = "song";
    // Nothing selected: refused.
    win->cmdStore_Click();
    EXPECT_EQ(lastSaid(), "No value in split start or split end selection");
    EXPECT_EQ(G.SplitCount, 0);

    // Typed once before the first split. The later ones take the values over, as the artist of
    // split 3 and the genre of split 2 show.
    win->txtSArtist->setText("Band");
    win->cboGenre->setEditText("Rock");
    storeSplit(0, 5000);
    storeSplit(5000, 9000);
    storeSplit(9000, 12000);
    EXPECT_EQ(G.SplitCount, 3);
    EXPECT_EQ(G.SplitTitle[1], "songSplit01");
    EXPECT_EQ(G.SplitTitle[3], "songSplit03");
    EXPECT_EQ(G.SplitTrack[2], "2");
    EXPECT_EQ(G.SplitArtist[3], "Band");
    EXPECT_EQ(G.SplitGenre[2], "Rock");
    EXPECT_EQ(G.SplitBegin[2], "00:00:05.000");
    EXPECT_EQ(win->SplitNumber->text(), "3");
    // The same begin and end as split 2, so it is refused as a duplicate and the count stays 3.
    select(5000, 9000);
    win->cmdStore_Click();
    EXPECT_EQ(lastSaid(), "Split already stored");
    EXPECT_EQ(G.SplitCount, 3);

    // An edited title survives back and forward.
    win->cmdBack_Click();
    win->txtSTitle->setText("Verse");
    // Leaving split 2 stores the edited title. The second Back finds split 1 already shown and
    // stays there; in the same way the last of the three Forward calls stays on 3.
    win->cmdBack_Click();
    win->cmdBack_Click();
    EXPECT_EQ(win->SplitNumber->text(), "1");
    win->cmdForward_Click();
    EXPECT_EQ(win->txtSTitle->text(), "Verse");
    win->cmdForward_Click();
    win->cmdForward_Click();
    EXPECT_EQ(win->SplitNumber->text(), "3");

    // Show selects the shown split's range.
    rec->calls.clear();
    win->btnShow_Click();
    EXPECT_EQ(rec->calls, QStringList({"SetSelection(1, 9000, 12000)"}));

    // Deleting split 2 moves split 3 down; the panel shows split 1.
    win->cmdBack_Click();
    win->btnDelete_Click();
    EXPECT_EQ(G.SplitCount, 2);
    EXPECT_EQ(G.SplitBegin[2], "00:00:09.000");
    // The title moves down with its split and keeps its old number, so split 2 is now called
    // songSplit03.
    EXPECT_EQ(G.SplitTitle[2], "songSplit03");
    EXPECT_EQ(win->SplitNumber->text(), "1");

    // With no split shown, Delete does nothing.
    for (const char *shown : {"", "0", "-1"}) {
        // Delete takes the split to remove from this text. Empty, zero and negative values name no
        // split, so the count stays at 2.
        win->SplitNumber->setText(shown);
        win->btnDelete_Click();
        EXPECT_EQ(G.SplitCount, 2) << shown;
    }

    // The table outlives the window.
    win->close();
    // The stored splits live in G and not in the window. A new window starts with none shown, and
    // the first Forward goes to split 1.
    win.reset();
    open();
    EXPECT_EQ(win->SplitNumber->text(), "");
    EXPECT_EQ(G.SplitCount, 2);
    win->cmdForward_Click();
    EXPECT_EQ(win->txtSTitle->text(), "songSplit01");
}

TEST_F(SplitterFixture, StoreRefusesTheHundredAndFirst)
{
    open();
    // The ranges run from 0 to 5, 10 to 15 and so on up to 990 to 995. They all differ, so none is
    // refused as already stored.
    for (int i = 0; i < 100; ++i) storeSplit(i * 10, i * 10 + 5);
    EXPECT_EQ(G.SplitCount, 100);
    // No sound name is set here, so the title has no prefix, and the third digit is written out in
    // full.
    EXPECT_EQ(G.SplitTitle[100], "Split100");
    // Cleared, so that a message found afterwards must come from the refused split.
    said.clear();
    storeSplit(5000, 6000);
    EXPECT_EQ(G.SplitCount, 100);
    EXPECT_FALSE(lastSaid().isEmpty());
}

TEST_F(SplitterFixture, EditCommandsCallTheRecorder)
{
    open();
    rec->duration = 10000;
    // A bare position has begin equal to end. Delete passes it on to the recorder, while Reduce
    // and Copy ignore it.
    const struct {
        const char *name;
        int flag, begin, end;
        std::function<void(frmSplitter &)> command;
        // Compared in full, order included. Reduce has read its range before it clears the
        // selection, while Delete clears the selection afterwards. The paste modes set position
        // and load mode before pasting; the position is the start of the selection, or 0 without
        // one.
        QStringList calls;
    } cases[] = {
        {"delete", 1, 1000, 2000, [](frmSplitter &w) { w.mnuEditDeleteSel_Click(); },
         {"DeleteRange(1000, 2000)", "SetSelection(0, 0, 0)"}},
        {"delete a bare position", 1, 1000, 1000, [](frmSplitter &w) { w.mnuEditDeleteSel_Click(); },
         {"DeleteRange(1000, 1000)", "SetSelection(0, 0, 0)"}},
        {"delete nothing", 0, 0, 0, [](frmSplitter &w) { w.mnuEditDeleteSel_Click(); }, {}},
        {"reduce", 1, 1000, 2000, [](frmSplitter &w) { w.mnuEditReduceToSel_Click(); },
         {"SetSelection(0, 0, 0)", "ReduceToRange(1000, 2000)"}},
        {"reduce to a bare position", 1, 1000, 1000, [](frmSplitter &w) { w.mnuEditReduceToSel_Click(); }, {}},
        {"copy", 1, 1000, 2000, [](frmSplitter &w) { w.mnuEditCopy_Click(); }, {"CopyRange(1000, 2000)"}},
        {"copy a bare position", 1, 1000, 1000, [](frmSplitter &w) { w.mnuEditCopy_Click(); }, {}},
        {"select all", 0, 0, 0, [](frmSplitter &w) { w.mnuEditSelectAll_Click(); }, {"SetSelection(1, 0, -1)"}},
        {"remove selection", 1, 0, 5, [](frmSplitter &w) { w.mnuEditRemoveSel_Click(); }, {"SetSelection(0, 0, -1)"}},
        {"paste", 0, 0, 0, [](frmSplitter &w) { w.mnuEditPaste_Click(); },
         {"PasteSoundFromClipboard(44100, 2, 16, C:\\Pasten.mp3)"}},
        {"paste insert", 1, 1500, 2000, [](frmSplitter &w) { w.mnuEditPasteInsert_Click(); },
         {"SetInsertPosition(1500)", "SetLoadMode(3)", "PasteSoundFromClipboard(44100, 2, 16, )"}},
        {"paste mix without selection", 0, 0, 0, [](frmSplitter &w) { w.mnuEditPasteMix_Click(); },
         {"SetMixPosition(0)", "SetLoadMode(2)", "PasteSoundFromClipboard(44100, 2, 16, )"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly in the recorder with no event, so each command has to ask for the selection
        // itself.
        rec->selFlag = c.flag, rec->selBegin = c.begin, rec->selEnd = c.end;
        rec->calls.clear();
        c.command(*win);
        EXPECT_EQ(rec->calls, c.calls);
    }
    rec->pasteResult = 1;
    win->mnuEditPaste_Click();
    EXPECT_EQ(lastSaid(), "Cannot load from system clipboard");
    win->mnuEditPasteInsert_Click();
    EXPECT_EQ(lastSaid(), "Cannot paste from system clipboard");
}

TEST_F(SplitterFixture, SilenceDialogAnswers)
{
    open();
    rec->duration = 10000;
    // A confirmed length first clears the selection, even when there was no position and nothing
    // gets inserted. 99999999999 doesn't fit a 32-bit integer and is dropped like empty text,
    // while 999999999 fits and is passed on.
    const struct {
        const char *typed;   // null: Cancel
        int flag;
        QStringList calls;
    } cases[] = {
        {"1000", 1, {"SetSelection(0, 0, 0)", "InsertSilenceAt(2000, 1000)"}},
        {"0", 1, {"SetSelection(0, 0, 0)", "InsertSilenceAt(2000, 0)"}},
        {"1000", 0, {"SetSelection(0, 0, 0)"}},
        {nullptr, 1, {}},
        {"", 1, {}},
        {"99999999999", 1, {}},
        {"999999999", 1, {"SetSelection(0, 0, 0)", "InsertSilenceAt(2000, 999999999)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        // A default QString is null, which the fixture takes as Cancel. One made from "" is empty
        // but not null, so that case still presses OK.
        silence = c.typed ? QString(c.typed) : QString();
        // Begin and end are equal, which marks a position and not a range: the silence goes in at
        // 2000.
        rec->selFlag = c.flag, rec->selBegin = 2000, rec->selEnd = 2000;
        rec->calls.clear();
        win->mnuToolsInsertSilence_Click();
        EXPECT_EQ(rec->calls, c.calls);
    }
    frmSilence fresh;
    EXPECT_EQ(fresh.TextSilenceLength->text(), "1000");
    // The length is -1 until the dialog is confirmed. Typing can't produce that value, because the
    // box takes digits only.
    EXPECT_EQ(fresh.m_nSilenceLengthInMs, -1);
    // The text starts selected: typing replaces it, and only digits go in.
    QTest::keyClicks(fresh.TextSilenceLength, "ab-7x5");
    EXPECT_EQ(fresh.TextSilenceLength->text(), "75");
}

TEST_F(SplitterFixture, LoadNewAndJoin)
{
    open();
    // With a sound loaded, the window asks before replacing it. Answering No must not even free
    // the old sound.
    rec->duration = 4000;
    // No: nothing changes.
    answerYes = false;
    pick = "/music/take.flac";
    win->mnuFileLoad_Click();
    EXPECT_TRUE(rec->calls.isEmpty());
    answerYes = true;
    win->mnuFileLoad_Click();
    // FreeSound sets the fake's duration to 0 and its ConvertFile does not raise it again, so from
    // here on the splitter counts as empty.
    EXPECT_EQ(rec->calls, QStringList({"FreeSound()", "SetLoadMode(1)",
                                       "ConvertFile(44100, 2, 16, C:\\nTemp.wav, /music/take.flac)"}));
    // The extension goes but its dot stays, so take.flac is remembered as "take." with the dot.
    EXPECT_EQ(frmSplitter::form().m_strSoundName, "take.");
    EXPECT_EQ(win->lblStatus->text(), "Loading file...");
    EXPECT_FALSE(frmSplitter::form().m_bJoining);

    rec->calls.clear();
    rec->convertResult = 3;
    pick = "/music/bad.mp3";
    win->mnuToolsAppendSound_Click();
    EXPECT_TRUE(frmSplitter::form().m_bJoining);
    EXPECT_EQ(lastSaid(), "Cannot load file /music/bad.mp3");
    // A failed join reports the file it could not load and leaves the name of the earlier sound in
    // place.
    EXPECT_EQ(frmSplitter::form().m_strSoundName, "take.");

    rec->calls.clear();
    pick.clear();
    win->mnuFileLoad_Click();   // empty splitter, cancelled dialog: no question, nothing loaded
    EXPECT_EQ(rec->calls, QStringList({"FreeSound()"}));
    rec->calls.clear();
    // A duration is given back so that New finds a sound to free; the question is answered Yes.
    rec->duration = 4000;
    win->mnuFileNew_Click();
    EXPECT_EQ(rec->calls, QStringList({"FreeSound()"}));
}

namespace {
// The files the exports were for, by name.
QStringList exportPaths(const QStringList &calls)
{
    // The path is the sixth argument, so everything from the fifth ", " onwards is taken and a
    // comma inside the path does no harm. The closing bracket is cut off and the part after the
    // last slash is kept.
    QStringList out;
    for (const QString &c : calls)
        out << c.section(", ", 5).chopped(1).section('/', -1);
    return out;
}
} // namespace

TEST_F(SplitterFixture, SaveSplitsWritesEachInOrderWithCleanNames)
{
    open();
    rec->duration = 20000;
    folder = dir.path();
    storeSplit(0, 5000, "Intro");
    storeSplit(5000, 9000, "../Verse");
    storeSplit(9000, 20000, "a/b");
    rec->calls.clear();
    // Real MPEG frames are needed because each file is tagged before it takes its name, and the
    // fake's default bytes would make that fail.
    rec->fileBytes = fx::mpegFrames(20);
    win->mnuFileExport_Click();
    EXPECT_EQ(dialogs, QStringList({"frmSetDir", "frmExport"}));
    EXPECT_TRUE(win->saving());
    // The menus notice a save only when their timer ticks, so the handler is called by hand during
    // the save and again after it.
    win->TimerMenuEnabler_Timer();
    EXPECT_FALSE(win->mnuFileNew->isEnabled());
    EXPECT_FALSE(win->mnuFileExport->isEnabled());
    waitSaved();
    EXPECT_EQ(exportPaths(callsStarting("ExportRange(")), QStringList({"Intro.MP3", "..-Verse.MP3", "a-b.MP3"}));
    // The prefix holds the begin and end of split 2, so its times must have been turned back from
    // text to 5000 and 9000 ms.
    EXPECT_EQ(callsStarting("ExportRange(44100, 2, 16, 5000, 9000").size(), 1);
    EXPECT_EQ(callsStarting("ExportFormat(").first(), "ExportFormat(2)");
    // Each file took its name once tagged; no new file is left beside them.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Sorted again by character code, which puts the dot before capitals and capitals before small
    // letters, whatever order the directory listing uses.
    files.sort();
    EXPECT_EQ(files, QStringList({"..-Verse.MP3", "Intro.MP3", "a-b.MP3"}));
    // The title "../Verse" would have put a file into the parent folder if its slash had been
    // kept.
    EXPECT_TRUE(QDir(dir.path() + "/..").entryList({"Verse*"}).isEmpty());
    EXPECT_EQ(lastSaid(), "Splits saved in " + dir.path());
    // The status said which split was being saved; the save is over.
    EXPECT_EQ(win->lblStatus->text(), "");
    EXPECT_EQ(exportTitles, QStringList({"Save stored splits"}));
    EXPECT_EQ(folderTitles, QStringList({"Select folder for splits"}));
    win->TimerMenuEnabler_Timer();
    EXPECT_TRUE(win->mnuFileNew->isEnabled());
}

TEST_F(SplitterFixture, SaveSplitsRefusals)
{
    const struct {
        const char *name;
        std::function<void(SplitterFixture &)> setup;
        const char *message;   // contains
        // Shows how far the command got: 0 means refused before a chooser opened, 1 after the
        // folder chooser and 2 after the format dialog.
        int dialogs;           // how many dialogs opened before the refusal
    } cases[] = {
        {"no split", [](SplitterFixture &) {}, "no stored splits", 0},
        {"empty title", [](SplitterFixture &t) { t.storeSplit(0, 1000, "\x01"); }, "Ensure all stored splits have titles", 0},
        {"no folder", [](SplitterFixture &t) {
             // With no folder to hand over, the chooser is accepted but G.ExportFolder stays
             // empty.
             t.folder.clear();
             t.storeSplit(0, 1000, "One");
         }, "Choose an existing folder", 1},
        {"vanished folder", [](SplitterFixture &t) {
             t.folder = t.dir.file("gone");
             t.storeSplit(0, 1000, "One");
         }, "Choose an existing folder", 1},
        {"same file twice", [](SplitterFixture &t) {
             t.storeSplit(0, 1000, "a/b");
             // Both separators turn into a dash, so the two titles lead to the same file and the
             // second would overwrite the first.
             t.storeSplit(1000, 2000, "a\\b");
         }, "same file: a-b.MP3", 2},
        {"existing file, answered No", [](SplitterFixture &t) {
             QFile f(t.dir.file("One.MP3"));
             // The file object is local to the setup, so the text is flushed and the file closed
             // before the save looks for it.
             f.open(QIODevice::WriteOnly);
             f.write("keep");
             t.answerYes = false;
             t.storeSplit(0, 1000, "One");
         }, "Replace them?", 2},
        {"folder chooser cancelled, no folder yet", [](SplitterFixture &t) {
             t.folderCancel = true;
             G.ExportFolder.clear();
             t.storeSplit(0, 1000, "One");
         }, "", 1},
        {"format cancelled", [](SplitterFixture &t) {
             t.formatCancel = true;
             t.storeSplit(0, 1000, "One");
         }, "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the split table and the export settings are reset for
        // each. SetUp does not touch the answer fields, which is why they are put back one by one
        // below.
        SetUp();
        folder = dir.path();
        answerYes = true;
        formatCancel = false;
        folderCancel = false;
        dialogs.clear();
        said.clear();
        open();
        rec->duration = 5000;
        c.setup(*this);
        // Storing splits may have made calls of its own; only those of the save are wanted.
        rec->calls.clear();
        win->mnuFileExport_Click();
        EXPECT_FALSE(win->saving());
        EXPECT_TRUE(callsStarting("ExportRange").isEmpty());
        EXPECT_EQ(dialogs.size(), c.dialogs);
        // An empty message marks the cases where the user cancelled, and those must end without a
        // word.
        if (*c.message) {
            EXPECT_TRUE(lastSaid().contains(c.message)) << lastSaid().toStdString();
        } else {
            EXPECT_TRUE(said.empty());
        }
        // Only the case with an existing file leaves this one behind. Its old content proves it
        // was not replaced, and it is removed so that the next case doesn't meet it.
        if (QFile::exists(dir.file("One.MP3"))) {
            QFile f(dir.file("One.MP3"));
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), "keep");
            f.remove();
        }
        win.reset();
    }
}

TEST_F(SplitterFixture, FailedExportsAreNamedAndTheChainGoesOn)
{
    open();
    rec->duration = 20000;
    folder = dir.path();
    storeSplit(0, 1000, "One");
    storeSplit(1000, 2000, "Two");
    storeSplit(2000, 3000, "Three");
    // This list runs out after two calls, so the third export is accepted. It then takes the 4
    // from the list below, since the refused second export used nothing from there.
    rec->exportResults = {0, 7};          // the second is refused at once
    rec->exportDoneResults = {0, 4};      // the third fails while writing
    rec->fileBytes = fx::mpegFrames(20);
    win->mnuFileExport_Click();
    waitSaved();
    EXPECT_EQ(exportPaths(callsStarting("ExportRange(")), QStringList({"One.MP3", "Two.MP3", "Three.MP3"}));
    // An export refused at once and one that fails later are reported alike, each on its own line
    // with number, title and error.
    EXPECT_TRUE(lastSaid().contains("could not be saved:\n2 (Two): error 7\n3 (Three): error 4")) << lastSaid().toStdString();
    // Only the one saved stands, no new file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"One.MP3"}));
}

TEST_F(SplitterFixture, TheSaveWorksOnTheTableAsItWas)
{
    open();
    rec->duration = 20000;
    folder = dir.path();
    // The fixture's waits of 1 ms are too short to act in, so the pause between two splits is
    // stretched to 300 ms.
    frmSplitter::setWaitMs(300);
    win->tmrDelay->setInterval(300);
    storeSplit(0, 1000, "One");
    storeSplit(1000, 2000, "Two");
    win->mnuFileExport_Click();
    // One export logged while the delay timer runs means that the first split has been handed over
    // and the second has not begun.
    ASSERT_TRUE(platform::waitUntil([this] { return callsStarting("ExportRange").size() == 1 && win->tmrDelay->isActive(); }, kHangMs));
    // A Delete in the pause is refused while saving; the chain still writes "Two".
    win->SplitNumber->setText("2");
    win->btnDelete_Click();
    EXPECT_EQ(G.SplitCount, 2);
    waitSaved();
    EXPECT_EQ(exportPaths(callsStarting("ExportRange(")), QStringList({"One.MP3", "Two.MP3"}));
}

TEST_F(SplitterFixture, SaveCompleteFile)
{
    open();
    rec->duration = 20000;
    folder = dir.path();
    format = "WMA";
    fileInfo = {"Live Set", "Album", "Artist", "3", "Rock"};
    win->mnuSaveFile_Click();
    EXPECT_EQ(dialogs, QStringList({"frmSetDir", "frmExport", "frmExportFile"}));
    waitSaved();
    // The range 0 to -1 stands for the complete sound, with no stored split needed.
    EXPECT_EQ(callsStarting("ExportRange"), QStringList({"ExportRange(44100, 2, 16, 0, -1, " + dir.file("Live Set.WMA") + ")"}));
    EXPECT_EQ(callsStarting("ExportFormat"), QStringList({"ExportFormat(3)"}));
    EXPECT_EQ(G.ExportTitle, "Live Set");
    // The fake's file holds no sound: the tag write fails, so the file is not saved
    // (nothing is left of it) and the message says why.
    EXPECT_TRUE(lastSaid().startsWith("The file could not be saved: Live Set.WMA\n")) << lastSaid().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(exportTitles, QStringList({"Save Complete File"}));
    EXPECT_EQ(folderTitles, QStringList({"Select folder for the complete file"}));
    EXPECT_EQ(win->lblStatus->text(), "");

    // Cancel in "File Info": nothing is written, nothing said.
    fileInfo.clear();
    said.clear();
    rec->calls.clear();
    win->mnuSaveFile_Click();
    EXPECT_TRUE(callsStarting("ExportRange").isEmpty());
    EXPECT_TRUE(said.empty());
    // Cancelling also clears the title kept from the save above.
    EXPECT_EQ(G.ExportTitle, "");
}

TEST_F(SplitterFixture, ExportDialogRemembersAndCancelKeeps)
{
    frmExport first;
    // These four are the values SetUp put into the globals.
    EXPECT_TRUE(first.Option44100->isChecked());
    EXPECT_TRUE(first.OptionStereo->isChecked());
    EXPECT_TRUE(first.Option16bits->isChecked());
    EXPECT_TRUE(first.OptionMp3->isChecked());
    first.Option22050->setChecked(true);
    first.OptionMono->setChecked(true);
    first.Option8bits->setChecked(true);
    first.OptionWMA->setChecked(true);
    first.CommandOK_Click();
    EXPECT_EQ(G.ExportRate, 22050);
    EXPECT_EQ(G.ExportChannels, 1);
    EXPECT_EQ(G.ExportBits, 8);
    EXPECT_EQ(G.ExportType, "WMA");
    // A new dialog has nothing of its own to remember, so its ticks must come from the globals the
    // first one wrote.
    frmExport second;
    EXPECT_TRUE(second.Option22050->isChecked());
    EXPECT_TRUE(second.OptionWMA->isChecked());
    second.Option48000->setChecked(true);
    // Lowered first, so that the -1 below can only come from Escape.
    G.flgExportCancel = 0;
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(G.flgExportCancel, -1);
    // 48000 was ticked but never confirmed, so the rate of the first dialog stays.
    EXPECT_EQ(G.ExportRate, 22050);
}

TEST_F(SplitterFixture, StoredSplitTimesClearTheirCaptions)
{
    open();
    QWidget *panel = win->lblStoredDuration->parentWidget();
    const QList<QLabel *> boxes{win->lblStoredStart, win->lblStoredEnd, win->lblStoredDuration};
    int captions = 0;
    for (const QLabel *l : panel->findChildren<QLabel *>()) {
        // Leaves out the three value boxes themselves and labels more than 4 pixels above the
        // first of them. What remains are the captions, and each is checked against all three
        // boxes.
        if (boxes.contains(l) || l->y() < win->lblStoredStart->y() - 4) continue;
        ++captions;
        SCOPED_TRACE(l->text().toStdString());
        for (const QLabel *box : boxes) EXPECT_FALSE(l->geometry().intersects(box->geometry()));
    }
    // Guards the loop above: had it skipped all labels, its checks would have passed without
    // testing anything.
    EXPECT_EQ(captions, 3);
    EXPECT_LE(win->lblStoredDuration->geometry().right(), panel->width());
}
