#include "deckplayer/DeckPlayer.h"

namespace {
bool validDeck(int deck) { return deck == 0 || deck == 1; }
} // namespace

// --- spectrum -----------------------------------------------------------------

DeckSpectrum::DeckSpectrum(DeckPlayer *owner) : QObject(owner) {}

void DeckSpectrum::CreateForPlayer(int deck, WId window)
{
    if (validDeck(deck))
        m_decks[deck].window = window;
}
WId DeckSpectrum::window(int deck) const { return validDeck(deck) ? m_decks[deck].window : 0; }
void DeckSpectrum::SpectrumStyle(int deck, int style)
{
    if (validDeck(deck))
        m_decks[deck].style = style;
}
int DeckSpectrum::SpectrumStyle(int deck) const { return validDeck(deck) ? m_decks[deck].style : 0; }
void DeckSpectrum::LineColour(int deck, int colour)
{
    if (validDeck(deck))
        m_decks[deck].line = colour;
}
void DeckSpectrum::BackColour(int deck, int colour)
{
    if (validDeck(deck))
        m_decks[deck].back = colour;
}
void DeckSpectrum::PeakColour(int deck, int colour)
{
    if (validDeck(deck))
        m_decks[deck].peak = colour;
}
int DeckSpectrum::LineColour(int deck) const { return validDeck(deck) ? m_decks[deck].line : 0; }
int DeckSpectrum::BackColour(int deck) const { return validDeck(deck) ? m_decks[deck].back : 0; }
int DeckSpectrum::PeakColour(int deck) const { return validDeck(deck) ? m_decks[deck].peak : 0; }

// --- oscilloscope -------------------------------------------------------------

DeckOscilloscope::DeckOscilloscope(DeckPlayer *owner) : QObject(owner) {}

void DeckOscilloscope::CreateForPlayer(int deck, WId window)
{
    if (validDeck(deck))
        m_decks[deck].window = window;
}
WId DeckOscilloscope::window(int deck) const { return validDeck(deck) ? m_decks[deck].window : 0; }
void DeckOscilloscope::LineWidth(int deck, int width)
{
    if (validDeck(deck))
        m_decks[deck].width = qBound(1, width, 4);
}
int DeckOscilloscope::LineWidth(int deck) const { return validDeck(deck) ? m_decks[deck].width : 1; }
void DeckOscilloscope::LineColour(int deck, int colour)
{
    if (validDeck(deck))
        m_decks[deck].line = colour;
}
void DeckOscilloscope::BackColour(int deck, int colour)
{
    if (validDeck(deck))
        m_decks[deck].back = colour;
}
int DeckOscilloscope::LineColour(int deck) const { return validDeck(deck) ? m_decks[deck].line : 0; }
int DeckOscilloscope::BackColour(int deck) const { return validDeck(deck) ? m_decks[deck].back : 0; }

// --- fader --------------------------------------------------------------------

DeckFader::DeckFader(DeckPlayer *owner) : QObject(owner) {}
void DeckFader::FaderEnabled(bool on) { m_enabled = on; }

// --- player -------------------------------------------------------------------

DeckPlayer::DeckPlayer(QObject *parent)
    : QObject(parent),
      Spectrum(new DeckSpectrum(this)),
      SpectrumView(Spectrum),
      Oscilloscope(new DeckOscilloscope(this)),
      AutoFader(new DeckFader(this))
{
}

DeckPlayer::~DeckPlayer() = default;

void DeckPlayer::InitPlayers(int count, WId owner, int, int, int, int)
{
    m_playerCount = qBound(0, count, SlotCount);
    m_owner = owner;
}

void DeckPlayer::ConfigurePlayer(int deck, int a, int b)
{
    if (!validDeck(deck))
        return;
    m_decks[deck].mark = a;
    m_decks[deck].fade = b;
}

int DeckPlayer::playerMark(int deck) const { return validDeck(deck) ? m_decks[deck].mark : 0; }
int DeckPlayer::playerFadeValue(int deck) const { return validDeck(deck) ? m_decks[deck].fade : 0; }
void DeckPlayer::setPositionUnit(int unit) { m_positionUnit = unit; }

void DeckPlayer::ShowSpectrum(int deck, bool on)
{
    if (validDeck(deck))
        m_decks[deck].spectrum = on;
}
bool DeckPlayer::spectrumShown(int deck) const { return validDeck(deck) && m_decks[deck].spectrum; }
void DeckPlayer::ShowOscilloscope(int deck, bool on)
{
    if (validDeck(deck))
        m_decks[deck].scope = on;
}
bool DeckPlayer::oscilloscopeShown(int deck) const { return validDeck(deck) && m_decks[deck].scope; }

// --- play-list slots ----------------------------------------------------------

void DeckPlayer::ClearPlayList(int slot)
{
    if (validSlot(slot))
        m_slots[slot].clear();
}

int DeckPlayer::OpenPlayList(int slot, const QString &path, int)
{
    if (!validSlot(slot))
        return 1;
    if (path.isEmpty()) {
        m_slots[slot].clear();
        return 0;
    }
    QList<playlist::Entry> entries;
    if (!playlist::read(path, &entries))
        return 1;
    m_slots[slot] = std::move(entries);
    return 0;
}

int DeckPlayer::PlayListCount(int slot) const { return validSlot(slot) ? m_slots[slot].size() : 0; }

QString DeckPlayer::PlayListEntry(int slot, int entry, int field) const
{
    if (!validSlot(slot) || entry < 0 || entry >= m_slots[slot].size())
        return {};
    const playlist::Entry &e = m_slots[slot][entry];
    return field == 0 ? e.path : field == 1 ? e.name : QString();
}

void DeckPlayer::AddToPlayList(int slot, const QString &path, int position)
{
    if (!validSlot(slot) || path.isEmpty())
        return;
    QList<playlist::Entry> &list = m_slots[slot];
    const int at = position < 0 || position > list.size() ? list.size() : position;
    list.insert(at, playlist::entryFor(path));
}

int DeckPlayer::SavePlayList(int slot, const QString &path, int format)
{
    if (!validSlot(slot) || path.isEmpty() || format < 0 || format > 2)
        return 1;
    return playlist::write(path, m_slots[slot], static_cast<playlist::Format>(format)) ? 0 : 1;
}

const QList<playlist::Entry> &DeckPlayer::playList(int slot) const
{
    static const QList<playlist::Entry> none;
    return validSlot(slot) ? m_slots[slot] : none;
}

void DeckPlayer::setPlayList(int slot, QList<playlist::Entry> entries)
{
    if (validSlot(slot))
        m_slots[slot] = std::move(entries);
}
