#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QWindow>
#include <array>

#include "deckplayer/PlayListFile.h"

class DeckPlayer;

// The spectrum view of each deck (drawn into a window the caller owns).
class DeckSpectrum : public QObject {
    Q_OBJECT
public:
    explicit DeckSpectrum(DeckPlayer *owner);
    void CreateForPlayer(int deck, WId window);
    WId window(int deck) const;
    void SpectrumStyle(int deck, int style);
    int SpectrumStyle(int deck) const;
    void LineColour(int deck, int colour);
    void BackColour(int deck, int colour);
    void PeakColour(int deck, int colour);
    int LineColour(int deck) const;
    int BackColour(int deck) const;
    int PeakColour(int deck) const;

private:
    struct Deck { WId window = 0; int style = 0; int line = 0, back = 0, peak = 0; };
    std::array<Deck, 2> m_decks{};
};

// The oscilloscope view of each deck.
class DeckOscilloscope : public QObject {
    Q_OBJECT
public:
    explicit DeckOscilloscope(DeckPlayer *owner);
    void CreateForPlayer(int deck, WId window);
    WId window(int deck) const;
    void LineWidth(int deck, int width); // 1..4
    int LineWidth(int deck) const;
    void LineColour(int deck, int colour);
    void BackColour(int deck, int colour);
    int LineColour(int deck) const;
    int BackColour(int deck) const;

private:
    struct Deck { WId window = 0; int width = 1; int line = 0, back = 0; };
    std::array<Deck, 2> m_decks{};
};

// The cross-fader between the two decks.
class DeckFader : public QObject {
    Q_OBJECT
public:
    explicit DeckFader(DeckPlayer *owner);
    void FaderEnabled(bool on);
    bool FaderEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

// The two-deck player. Players 0 and 1 are the decks that play the queue;
// every player (0..3) also has a play-list slot, and slots 2 and 3 are the
// ones the queue uses to read and write play-list files. The decks, mixer,
// equaliser and tempo join this class later; the set-up calls are accepted
// and remembered now so the main window can make them.
class DeckPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;

    explicit DeckPlayer(QObject *parent = nullptr);
    ~DeckPlayer() override;

    // --- set-up --------------------------------------------------------
    void InitPlayers(int count, WId owner, int a, int b, int c, int d);
    int playerCount() const { return m_playerCount; }
    WId ownerWindow() const { return m_owner; }
    void ConfigurePlayer(int deck, int a, int b);
    // The mark and the fade point value of a configured deck (0 when not set).
    int playerMark(int deck) const;
    int playerFadeValue(int deck) const;
    void setPositionUnit(int unit);
    int PositionUnit() const { return m_positionUnit; }
    void ShowSpectrum(int deck, bool on);
    bool spectrumShown(int deck) const;
    void ShowOscilloscope(int deck, bool on);
    bool oscilloscopeShown(int deck) const;

    DeckSpectrum *const Spectrum;
    DeckSpectrum *const SpectrumView; // the same object under its other name
    DeckOscilloscope *const Oscilloscope;
    DeckFader *const AutoFader;

    // --- play-list slots -------------------------------------------------
    // Empties the slot.
    void ClearPlayList(int slot);
    // With a path: reads the play list (M3U, PLS or WPL, found from its
    // content and extension) into the slot; 0 on success, non-zero on
    // failure (the slot is then unchanged). With an empty path: starts a new
    // empty list in the slot.
    int OpenPlayList(int slot, const QString &path, int flags = 0);
    int PlayListCount(int slot) const;
    // Field 0: the entry's full path; field 1: its display name. Empty text
    // for an entry or field that does not exist.
    QString PlayListEntry(int slot, int entry, int field) const;
    // Adds the path as the entry at that position (appends when past the end).
    void AddToPlayList(int slot, const QString &path, int position);
    // Writes the slot in format 0 M3U, 1 PLS, 2 WPL; 0 on success.
    int SavePlayList(int slot, const QString &path, int format);

    // The whole slot, for callers that move many entries at once.
    const QList<playlist::Entry> &playList(int slot) const;
    void setPlayList(int slot, QList<playlist::Entry> entries);

private:
    bool validSlot(int slot) const { return slot >= 0 && slot < SlotCount; }

    std::array<QList<playlist::Entry>, SlotCount> m_slots;
    int m_playerCount = 0;
    WId m_owner = 0;
    int m_positionUnit = 0;
    struct DeckSetup { int mark = 0; int fade = 0; bool spectrum = false; bool scope = false; };
    std::array<DeckSetup, 2> m_decks{};
};
