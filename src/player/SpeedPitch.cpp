/*
 * Applies a remembered tempo and pitch to a deck when a song is loaded, and opens the window where
 * they are adjusted. The entries live in G as parallel lists counted from 1: find() turns a path
 * into an entry number, speedOf() and pitchOf() turn that entry's texts into numbers, and
 * showButton() picks the picture. A song without an entry gets 0 for both.
 */
#include "player/SpeedPitch.h"

#include "core/Globals.h"
#include "core/frmMessage.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "player/Player.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "player/frmSpeedPitch.h"

#include <cmath>

SpeedPitch::SpeedPitch(Player *player, PlayerHost *host, DeckPlayer *decks, QObject *parent)
    : QObject(parent), m_player(player), m_host(host), m_decks(decks)
{
}

// The window also has a parent widget, which may have destroyed it already. The QPointer is null
// then, and deleting null does nothing.
SpeedPitch::~SpeedPitch() { delete m_window.data(); }

frmSpeedPitch *SpeedPitch::window()
{
    // Made on first use, and made again if its parent has destroyed it since.
    if (!m_window)
        m_window = new frmSpeedPitch(this, m_host->dialogParent());
    return m_window;
}

void SpeedPitch::leadChanged()
{
    if (m_window && m_window->isVisible())
        m_window->followLead();
}

int SpeedPitch::currentDeck() const { return m_player->CurrentDeck; }
QString SpeedPitch::songPath() const { return m_player->playingFile(); }

int SpeedPitch::find(const QString &path)
{
    for (int k = 1; k <= G.SpeedPitchCount; ++k)
        if (G.SpeedPitchFiles.value(k) == path)
            return k;
    return 0;
}

float SpeedPitch::speedOf(const QString &text)
{
    double v = 0;
    // The knob reaches -20..20; anything else is no speed of ours.
    if (!playerfiles::readNumber(text, v) || v < -20 || v > 20)
        return 0;
    return float(v);
}

int SpeedPitch::pitchOf(const QString &text)
{
    double v = 0;
    if (!playerfiles::readNumber(text, v) || v < -20 || v > 20)
        return 0;
    // Rounds to the nearest whole step, halves away from zero: "2.5" gives 3 and "-2.5" gives -3.
    return int(std::lround(v));
}

void SpeedPitch::showButton(int entry)
{
    // Only values above 0 count as raised, so an entry with "-3.4" and "0" shows picture 47, as a
    // song without an entry does.
    const bool raised = speedOf(G.SpeedPitchSpeeds.value(entry)) > 0 || pitchOf(G.SpeedPitchPitches.value(entry)) > 0;
    m_host->setPicture(PlayerHost::SpeedPitch, raised ? 49 : 47);
}

void SpeedPitch::AdjustSpeedPitch(int deck)
{
    // The song just loaded into the deck: row PlayPosn.
    const int k = G.SpeedPitchCount > 0 ? find(m_host->fullPath(m_host->playPosn())) : 0;
    if (k > 0) {
        m_decks->SetTempo(deck, speedOf(G.SpeedPitchSpeeds.value(k)));
        m_decks->SetPitch(deck, pitchOf(G.SpeedPitchPitches.value(k)));
        showButton(k);
    } else {
        // Zeros are sent explicitly, so that settings applied for an earlier song do not stay on
        // the deck.
        m_decks->SetTempo(deck, 0);
        m_decks->SetPitch(deck, 0);
        m_host->setPicture(PlayerHost::SpeedPitch, 47);
    }
}

void SpeedPitch::LoadSpeedPitch() { playerfiles::readSpeedPitch(G, G.AppPath); }

void SpeedPitch::SaveSpeedPitch()
{
    // Nothing memorised: a file already there is left as it is.
    if (G.SpeedPitchCount > 0)
        playerfiles::writeSpeedPitch(G, G.AppPath);
}

void SpeedPitch::cmdSpeedPitch_Click()
{
    if (G.flgPlaying) {
        platform::execModal(window());
        return;
    }
    Message(QStringLiteral("Speed / Pitch"), QStringLiteral("Song must be playing to adjust Speed or Pitch"), 0);
}
