#pragma once
#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>

class DeckPlayer;
class Equaliser;
class History;
class PlayerHost;
class QTimer;
class Scope;
class SpeedPitch;

// The main window's player: the Play, Pause and Stop buttons, the position and
// volume knobs with the time display, the "Now playing >" line, Continuous
// Play, Auto Mix and the mix button, and the window's handlers of the two-deck
// player's events. It drives the decks of Amp3dj1 and reaches the window
// through PlayerHost. Everything runs on the user-interface thread; the deck
// player's events arrive queued.
//
// The program-wide values it shares live in G (flgPlaying, Volume,
// flgContinuous, flgAutoFade); PlayPosn and LstPosn are the queue's.
class Player : public QObject {
    Q_OBJECT
public:
    Player(PlayerHost *host, DeckPlayer *decks, QObject *parent = nullptr);
    ~Player() override;

    // --- the player's values ------------------------------------------------------
    int CurrentDeck = 0;          // the deck that leads: Pause, the knob and the time act on it
    int16_t flgPaused = 0;
    int16_t flgKnobDrag = 0;      // one flag for both knobs
    int KnobGrabX = 0;            // pixels from the knob's left edge to the cursor at mouse-down
    QPoint CursorPos;
    bool flgHalfPlayed = false;   // the leading song has passed half-way
    int16_t flgMixing = 0;        // a cross-fade is under way
    QTimer *tmrDuration;          // the position timer, 500 ms

    // --- the effects and the lists (the main window's procedures of the player's other windows) ---
    Equaliser *const equaliser;
    SpeedPitch *const speedPitch;
    Scope *const scope;
    History *const history;

    // --- transport ---------------------------------------------------------------------
    void btnPlay_Click();
    void btnPause_Click();
    void btnStopPlay_Click();
    // Starts queue row PlayPosn on deck 0 and shows the song's own tags.
    void Play();
    // Puts Volume on the knob and on both decks.
    void SetVolume();
    void btnSliderPos_MouseDown();
    void btnSliderPos_MouseMove();
    void btnSliderPos_MouseUp();
    void btnVolume_MouseDown();
    void btnVolume_MouseMove();
    void btnVolume_MouseUp();
    void tmrDuration_Timer();
    void btnSelectNowPlaying_Click();
    // The track panel now shows this file.
    void panelShown(const QString &path);
    // The file of the song the player is on, the one the leading deck plays:
    // what the favourites and the memorised speed and pitch are saved for.
    QString playingFile() const;
    // The now-playing line from a title, album, artist and length text.
    void showNowPlaying(const QString &title, const QString &album, const QString &artist, const QString &duration);
    // Lets the line go: what waited behind a passed-over song's reason is dropped.
    void releaseLine();
    // The line of a song about to load: empty until the song's own parts come.
    void lineForNewSong();

    // --- continuous play and mixing ------------------------------------------------------
    void cmdContinuousPlay_Click();
    void cmdAutoFade_Click();
    // The mix by hand; nFrom is CurrentDeck + 1.
    void NextSong(int nFrom);
    void btnFade_MouseUp();

    // The conversion batch's stop of both decks.
    void stopDecks();

    // --- the deck player's events ------------------------------------------------------------
    void Amp3dj1_SongDone(int value);
    void Amp3dj1_SongPlaying(int deck);
    void Amp3dj1_SongStopped(int deck);
    void Amp3dj1_ActivePlayerChanged(int deck);
    void Amp3dj1_MixStarted(int value);
    void Amp3dj1_CrossFadeStarted(int value);
    void Amp3dj1_CrossFadeDone(int value);
    void Amp3dj1_FadePointReached(int value, int mark);

private:
    // A deck plays or is paused.
    bool aDeckPlays() const;
    // The row the queue goes on with: after the playing one, or after a row
    // whose mix did not open.
    int rowAfter() const;
    void followInQueue();
    void stoppedDisplay(int deck);
    // Loads row into deck `to` and fades it in over deck `from`; returns the new song's length text.
    QString crossFade(int from, int to, int row);
    void showPanelLine(const QString &duration);
    // A song is in deck `deck` now: its memorised speed and pitch, shown where it leads.
    void songLoaded(int deck);
    // The length the line shows follows the leading deck's.
    void lineLengthFollows(const QString &duration);
    void queueNext();
    void cancelQueued();

    PlayerHost *m_host;
    DeckPlayer *m_decks;
    QString m_queued;   // the row a deck was told to go on to by itself
    int m_queuedDeck = 0;
    // The deck told so went on to the playing row by itself.
    bool wentOnByItself() const;
    unsigned m_playSerial = 0;   // which Play a tag read that comes in belongs to
    // Why a song was passed over stays on the line a while; the next song's
    // line waits here meanwhile.
    QTimer *m_lineHold;
    QString m_heldLine;
    // A song asked for before the panel showed it: the panel's read of it fills the line.
    QString m_lineWaits;
    // The deck a mix goes into until it leads (-1: none), and the line of the
    // song it mixes from.
    int m_mixInto = -1;
    QString m_mixFromLine;
    int m_mixFromRow = 0;
    // A row whose mix did not open, and its file (empty: none).
    int m_passOverRow = 0;
    QString m_passOver;
};
