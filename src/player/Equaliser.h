#pragma once
#include <QObject>
#include <QPointer>
#include <array>

class DeckPlayer;
class PlayerHost;
class frmEQ;

// The equaliser of both decks: the main window's procedures over the
// program-wide values in G (flgEQOn, EQPreset, EQPresets, EQPresetNames,
// EQFrequencies, EQSliderValues, EQBoost) and the window frmEQ that edits
// them. Every change sends the whole equaliser to both decks: for each deck
// the 18 bands (frequency, boost, on/off), then the 18 gains. EQConfig.dat
// keeps the switch, the preset and the Custom row.
class Equaliser : public QObject {
    Q_OBJECT
public:
    static constexpr int Bands = 18;
    static constexpr int Custom = 16;
    static const std::array<int32_t, Bands> Frequencies;
    static const std::array<const char *, 17> PresetNames;
    static const std::array<std::array<int16_t, Bands>, 16> Presets;

    Equaliser(PlayerHost *host, DeckPlayer *decks, QObject *parent = nullptr);
    ~Equaliser() override;

    // Frequencies, boost 4, the preset table, the sliders and both decks.
    void EQDefault();
    // The preset names and all 17 rows (Custom all 0).
    void InitEQ();
    // Row p, negated, into EQSliderValues and onto the sliders; sends nothing.
    // A number outside 0..16 changes nothing.
    void LoadPreset(int p);
    // The window's sliders from EQSliderValues.
    void SetSliders();
    // The preset label, then both decks.
    void SetEQ();
    void SetEQS(int deck);
    void LoadEQ();
    // At start-up, after LoadEQ: the switch as 1 or 0, and both decks following it.
    void SwitchAsLoaded();
    void SaveEQ();

    // The main window's EQ button: the window, modally.
    void cmdEQ_Click();
    // The window, made at its first use (showing the values in force) and kept until exit.
    frmEQ *window();

    PlayerHost *host() const { return m_host; }

private:
    PlayerHost *m_host;
    DeckPlayer *m_decks;
    QPointer<frmEQ> m_window;
};
