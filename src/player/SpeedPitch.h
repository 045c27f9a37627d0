#pragma once
#include <QObject>
#include <QPointer>

class DeckPlayer;
class Player;
class PlayerHost;
class frmSpeedPitch;

// The speed and pitch of the song that plays: the main window's procedures
// over the memorised songs in G (SpeedPitchFiles, SpeedPitchSpeeds,
// SpeedPitchPitches, entries 1..SpeedPitchCount, kept in SpeedPitch.rn) and
// the window frmSpeedPitch. Texts are kept as the window's labels show them
// ("-3.4", "12.0", "5"); a text that is missing or no number applies as 0.
class SpeedPitch : public QObject {
    Q_OBJECT
public:
    SpeedPitch(Player *player, PlayerHost *host, DeckPlayer *decks, QObject *parent = nullptr);
    ~SpeedPitch() override;

    // Right after a song is loaded into a deck, PlayPosn on its row: the
    // song's memorised speed and pitch, or 0 and 0.
    void AdjustSpeedPitch(int deck);
    void LoadSpeedPitch();
    void SaveSpeedPitch();
    // The main window's Speed / Pitch button: the window while a song plays.
    void cmdSpeedPitch_Click();
    frmSpeedPitch *window();
    // Another deck or song leads now: an open window follows it.
    void leadChanged();

    // The memorised entry (1..SpeedPitchCount) of a path; 0 when none.
    static int find(const QString &path);
    // A speed or pitch text as the number it applies as.
    static float speedOf(const QString &text);
    static int pitchOf(const QString &text);
    // The button's picture for an entry: 49 when its speed or pitch is above 0.
    void showButton(int entry);

    // What the window works on: the leading deck and the playing song's path.
    int currentDeck() const;
    QString songPath() const;
    DeckPlayer *decks() const { return m_decks; }
    PlayerHost *host() const { return m_host; }

private:
    Player *m_player;
    PlayerHost *m_host;
    DeckPlayer *m_decks;
    QPointer<frmSpeedPitch> m_window;
};
