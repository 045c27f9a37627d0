/*
 * Puts a real Player between two fakes, one for the decks and one for the window around it, so
 * that a test can drive it step by step. Player's calls land in the fakes, which store values in
 * public fields or append text entries to a list, and its queries are answered from fields the
 * test can set beforehand. The fixture resets the shared G, builds the Player on both fakes and
 * diverts dialogs into string lists. A test usually fills the queue, puts a row into the playing
 * state, acts on the Player, then compares the lists and fields.
 */
#pragma once
// The player's window logic against a scripted deck player (it records every
// call and raises events only when the test says so) and a host that records
// what the window would show.
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "player/Player.h"
#include "player/PlayerHost.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Records calls; each deck's status, length and position are set by the test.
class ScriptedDecks : public DeckPlayer {
public:
    // One text entry per recorded call, oldest first, with the arguments in brackets, so a test
    // can check order as well as content. Setting the position unit adds no entry of its own.
    QStringList calls;
    struct Deck {
        // 0 after a load or a stop, 1 while playing, 2 while paused.
        int status = 0;
        QString duration;
        int percent = 0, minutes = 0, seconds = 0;
        int volume = 50;
    };
    // Indexed directly by the deck number, without a range check, so that number must be 0 or 1.
    std::array<Deck, 2> deck{};
    int unit = 0;
    // What LoadSong gives each path's length as (default "03:25").
    QMap<QString, QString> lengths;

    void LoadSong(int d, const QString &path) override
    {
        calls << QString("LoadSong(%1,%2)").arg(d).arg(path);
        // Loading leaves the deck stopped even if it was playing. Position, volume and playingPath
        // keep their earlier values, so a test that depends on them sets them itself.
        deck[size_t(d)].status = 0;
        deck[size_t(d)].duration = lengths.value(path, "03:25");
    }
    void PlaySong(int d) override
    {
        calls << QString("PlaySong(%1)").arg(d);
        // Changes the status but emits nothing; the test emits SongPlaying itself when Player
        // should hear of it.
        deck[size_t(d)].status = 1;
    }
    void StopSong(int d) override
    {
        calls << QString("StopSong(%1)").arg(d);
        deck[size_t(d)].status = 0;
    }
    // A playing deck pauses (status 2) and resumes.
    void PauseSong(int d) override
    {
        calls << QString("PauseSong(%1)").arg(d);
        // The call is recorded in any state, but a stopped deck stays at 0, so a pause followed by
        // a resume cannot start it.
        if (deck[size_t(d)].status == 1)
            deck[size_t(d)].status = 2;
    }
    void QueueSong(int d, const QString &path, float t, int p) override
    {
        // Queuing is recorded and nothing more: status, duration and playingPath stay as they are
        // until the test changes them.
        calls << QString("QueueSong(%1,%2,%3,%4)").arg(d).arg(path).arg(t).arg(p);
    }
    // The song each deck plays (what a deck that went on by itself reports).
    std::array<QString, 2> playingPath;
    QString SongPath(int d) const override { return playingPath[size_t(d)]; }
    void ResumeSong(int d) override
    {
        calls << QString("ResumeSong(%1)").arg(d);
        if (deck[size_t(d)].status == 2)
            deck[size_t(d)].status = 1;
    }
    void setPositionUnit(int u) override { unit = u; }
    // The unit is written into the entry because setPositionUnit is not logged. After
    // setPositionUnit(1), SeekSong(0, 50) gives "SeekSong(0,50,unit 1)", which shows the unit was
    // set before the seek.
    void SeekSong(int d, double v) override { calls << QString("SeekSong(%1,%2,unit %3)").arg(d).arg(v).arg(unit); }
    int PlayerStatus(int d) const override { return deck[size_t(d)].status; }
    QString DurationText(int d) const override { return deck[size_t(d)].duration; }
    int PositionMinutes(int d) const override { return deck[size_t(d)].minutes; }
    int PositionSeconds(int d) const override { return deck[size_t(d)].seconds; }
    int PositionPercent(int d) const override { return deck[size_t(d)].percent; }
    void SetPlayerVolume(int d, int v) override
    {
        calls << QString("SetPlayerVolume(%1,%2)").arg(d).arg(v);
        deck[size_t(d)].volume = v;
    }
    int PlayerVolume(int d) const override { return deck[size_t(d)].volume; }
    void ShowSpectrum(int d, bool on) override
    {
        calls << QString("ShowSpectrum(%1,%2)").arg(d).arg(on ? "true" : "false");
        // Runs the base class version as well, so whatever DeckPlayer does for this call still
        // happens; most overrides here replace it entirely.
        DeckPlayer::ShowSpectrum(d, on);
    }
    void SetTempo(int d, float t) override
    {
        calls << QString("SetTempo(%1,%2)").arg(d).arg(t);
        tempo[size_t(d)] = t;
    }
    void SetPitch(int d, int p) override
    {
        calls << QString("SetPitch(%1,%2)").arg(d).arg(p);
        pitch[size_t(d)] = p;
    }
    float Tempo(int d) const override { return tempo[size_t(d)]; }
    int Pitch(int d) const override { return pitch[size_t(d)]; }
    // Kept apart from Deck, so LoadSong does not reset them: a tempo set for one song is still
    // reported after the next load.
    std::array<float, 2> tempo{0, 0};
    std::array<int, 2> pitch{0, 0};
    void SetEqualizerBand(int d, int band, int hz, int boost, int enable) override
    {
        calls << QString("SetEqualizerBand(%1,%2,%3,%4,%5)").arg(d).arg(band).arg(hz).arg(boost).arg(enable);
    }
    void SetEqualizerValue(int d, int band, int gain) override
    {
        calls << QString("SetEqualizerValue(%1,%2,%3)").arg(d).arg(band).arg(gain);
    }
    void ShowOscilloscope(int d, bool on) override
    {
        calls << QString("ShowOscilloscope(%1,%2)").arg(d).arg(on ? "true" : "false");
        DeckPlayer::ShowOscilloscope(d, on);
    }
    void setupFade(int curve, int from, int to) override { calls << QString("SetupFade(%1,%2,%3)").arg(curve).arg(from).arg(to); }
    void startFade() override { calls << "StartFade"; }
    void stopFade() override { calls << "StopFade"; }

    // Why each deck's last load failed, and its file (a song that did not open).
    std::array<QString, 2> loadError, loadPath;
    QString LoadError(int d) const override { return loadError[size_t(d)]; }
    QString LoadPath(int d) const override { return loadPath[size_t(d)]; }

    // Calls of one kind ("LoadSong" ...).
    QStringList of(const QString &name) const { return calls.filter(QRegularExpression("^" + name + "\\b")); }
};

// Stands in for the window: setters overwrite a field with the latest value, while actions whose
// order matters go into log.
class RecordingHost : public PlayerHost {
public:
    // Parallel lists, one entry per queue row. The row count comes from paths alone, so both must
    // be filled together.
    QStringList paths, names;
    int selected = -1, posn = 0, lst = 0;
    PlayTags panel;
    PlayTags play;                       // PlayTitle, PlayAlbum, PlayArtist
    QMap<QString, PlayTags> fileTags;    // what the readers find in a file
    QStringList log;                     // procedures called, in order
    QMap<Control, int> pictures;
    QString time, info;
    std::array<int, 2> knobs{0, 0};
    QPoint cursor;
    bool favourites = false, scope = false;
    std::array<bool, 2> spectrum{true, false};

    int rowCount() const override { return int(paths.size()); }
    // value() returns an empty string for a row outside the list, including -1, so asking about no
    // selection is harmless.
    QString fullPath(int row) const override { return paths.value(row); }
    QString displayName(int row) const override { return names.value(row); }
    int selectedRow() const override { return selected; }
    void selectRow(int row) override
    {
        selected = row;
        log << QString("selectRow(%1)").arg(row);
    }
    int playPosn() const override { return posn; }
    // Not logged, unlike selectRow, so tests check posn itself.
    void setPlayPosn(int row) override { posn = row; }
    void setLstPosn(int row) override { lst = row; }
    void UpdateID() override { log << "UpdateID"; }
    QString panelShows;                  // the file the track panel shows
    QString panelFile() const override { return panelShows; }
    void appendRow(const QString &path, const QString &name) override
    {
        paths << path;
        names << name;
        log << "appendRow(" + path + "|" + name + ")";
    }
    PlayTags panelTags() const override { return panel; }
    // The readers answer at once, or (holdReads) when the test lets them.
    bool holdReads = false;
    QList<std::function<void()>> heldReads;
    void readPlayTags(const QString &path, std::function<void(const PlayTags &)> done) override
    {
        log << "readPlayTags(" + path + ")";
        // Looked up at the time of the request, so a held answer delivers these tags even if
        // fileTags changes before the test releases it.
        const PlayTags tags = fileTags.value(path);
        // Without holding, done runs before readPlayTags returns. With it, the test calls the
        // entries of heldReads itself, in whatever order it wants, to act out a late answer;
        // calling an entry does not remove it from the list.
        if (holdReads)
            heldReads << [done, tags] { done(tags); };
        else
            done(tags);
    }
    PlayTags playTags() const override { return play; }
    void setPlayTags(const PlayTags &tags) override { play = tags; }
    // What the main window does with it (set by tests of the memorised values).
    std::function<void(int)> adjustSpeedPitch;
    void AdjustSpeedPitch(int deck) override
    {
        log << QString("AdjustSpeedPitch(%1)").arg(deck);
        // Calling an empty std::function throws, so tests that set no hook get just the log entry.
        if (adjustSpeedPitch)
            adjustSpeedPitch(deck);
    }
    void SetScope() override { log << "SetScope"; }
    void SelectPreset(int preset) override { log << QString("SelectPreset(%1)").arg(preset); }
    void Update100(const QString &path) override { log << "Update100(" + path + ")"; }
    void scrollLyricsToEnd() override { log << "scrollLyrics"; }
    void setPicture(Control c, int picture) override { pictures[c] = picture; }
    void setTimeText(const QString &text) override { time = text; }
    QString playingInfo() const override { return info; }
    // Keeps lines that info has already replaced, so a text shown briefly can still be checked.
    QStringList infos;                   // every line shown, in order
    void setPlayingInfo(const QString &text) override
    {
        info = text;
        infos << text;
    }
    int knobLeft(Knob k) const override { return knobs[size_t(k)]; }
    void setKnobLeft(Knob k, int twips) override { knobs[size_t(k)] = twips; }
    QPoint cursorPos() const override { return cursor; }
    void showFavourites(bool shown) override { favourites = shown; }
    void showScopePanel(bool shown) override { scope = shown; }
    void showSpectrumHost(int deck, bool shown) override { spectrum[size_t(deck)] = shown; }
    int shape = -1;
    // -1 marks a button whose face has not been set yet, as it does for shape.
    std::array<int, 4> scopeFaces{-1, -1, -1, -1};
    void setScopeShape(int s) override { shape = s; }
    void setScopeButtonFace(int button, int image) override { scopeFaces[size_t(button)] = image; }

    QStringList logOf(const QString &name) const { return log.filter(QRegularExpression("^" + name + "\\b")); }
};

// Builds a fresh Player and fakes for each test, because googletest creates a new fixture object
// every time.
struct PlayerTest : ::testing::Test {
    TestDir app;                         // the program folder (AppPath)
    ScriptedDecks decks;
    RecordingHost host;
    // Declared after decks and host because it holds pointers to both: members are destroyed in
    // reverse order, so the Player goes first.
    std::unique_ptr<Player> player;
    QStringList messages;                // "title|text" of the program's message window
    QStringList boxes;                   // "title|text" of standard message boxes
    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;

    void SetUp() override
    {
        // G is global and outlives a test, so it is reset here to keep one test's settings out of
        // the next. This comes before the Player is built, so its constructor already finds this
        // test's values.
        G = ProgramValues();
        G.AppPath = app.path();
        player = std::make_unique<Player>(&host, &decks);
        // Every dialog that reaches this handler is answered with Accepted, but text is recorded
        // for frmMessage alone.
        platform::setModalHandler([this](QDialog *d) {
            if (auto *m = qobject_cast<frmMessage *>(d))
                messages << m->lblCaption->text() + '|' + m->lblMessage->text();
            return int(QDialog::Accepted);
        });
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            boxes << title + '|' + text;
            // Read when the box appears, so a test can change boxAnswer between two questions.
            return boxAnswer;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this fixture, which is about to be destroyed; left installed, they
        // would point at a dead object.
        platform::setModalHandler({});
        platform::setMessageHandler({});
    }

    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(app.file(name));
        // A failed ASSERT leaves this helper, not the calling test, which carries on with the
        // failure recorded. The macro also requires a void return type.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readFile(const QString &name) const
    {
        QFile f(app.file(name));
        // The marker lets a test tell a file that cannot be opened from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A queue of n rows: /m/song1.mp3 ... with display names song1.mp3 ...
    void queue(int n, const QString &ext = "mp3")
    {
        host.paths.clear();
        host.names.clear();
        // Names count from 1 but rows from 0: after queue(3), row 1 is /m/song2.mp3. No files are
        // created, and the selection and play position stay unchanged.
        for (int i = 1; i <= n; ++i) {
            host.names << QString("song%1.%2").arg(i).arg(ext);
            host.paths << "/m/" + host.names.last();
        }
    }
    // The few seconds a reason stays on the line are over.
    void lineHoldEnds()
    {
        // Saves waiting in real time by finding the hold timer through its traits: single shot,
        // running, 5000 ms. If Player's interval changes, nothing matches here and the call
        // silently does nothing.
        for (QTimer *t : player->findChildren<QTimer *>())
            if (t->isSingleShot() && t->isActive() && t->interval() == 5000) {
                // A single-shot timer is already inactive when its timeout arrives, so it is
                // stopped first; this also keeps it from firing again later.
                t->stop();
                // Invoked by name because timeout is a private signal that outside code cannot
                // emit. The direct connection runs it before the call returns.
                QMetaObject::invokeMethod(t, "timeout", Qt::DirectConnection);
            }
    }
    // The player with row `row` playing on deck `deck` (events delivered).
    void playing(int row, int deck = 0)
    {
        // Host and deck state are set before the signal, so that slots reading them during the
        // emit see the row as already playing.
        host.posn = row;
        host.selected = row;
        decks.deck[size_t(deck)].status = 1;
        decks.playingPath[size_t(deck)] = host.paths.value(row);
        player->CurrentDeck = deck;
        emit decks.SongPlaying(deck);
        // Drops what the start itself caused, so later checks see just the test's own action.
        // Other records, such as infos, pictures and messages, are kept.
        decks.calls.clear();
        host.log.clear();
    }
};
