#pragma once
#include <QObject>
#include <QPixmap>
#include <array>
#include <cstdint>

class DeckPlayer;
class PlayerHost;
class QSize;

// The spectrum and oscilloscope of the scope panel: the main window's
// procedures over the scope settings in G (ScopeLineColour ... ScopeWidth,
// kept in Scope.rn), the 17 colour presets, and the buttons of the panel.
// Colours are Windows colour values (&HBBGGRR).
class Scope : public QObject {
    Q_OBJECT
public:
    struct Preset {
        int32_t line, peak, back;
        int16_t type, shape, showBack;
    };
    static constexpr int Presets = 17;
    // Presets 1..17 at [0..16].
    static const std::array<Preset, Presets> PresetTable;
    // The views' back colour when ScopeShowBack is not 1.
    static constexpr int32_t FixedBack = 0xE3DFE0;

    Scope(PlayerHost *host, DeckPlayer *decks, QObject *parent = nullptr);

    // The start-up's display before Scope.rn is read: the spectrum in the
    // line colour &H808000, white peaks, grey back, rounded, with background.
    static void startValues();
    // Shows the spectrum views of both decks (swch not 0) or the oscilloscopes.
    void SwitchScope(int swch);
    // Every setting onto both decks' views and surfaces; the panel shows
    // while the player plays.
    void SetScope();
    // Takes preset 1..17 (any other number sets nothing) and applies it.
    void SelectPreset(int preset);
    // The panel's buttons: 0 setup, 1 next preset, 2 automatic change, 3 previous.
    void btnScope_Click(int index);
    // Setup > Spectrum / Scope.
    void mnuSpectrum_Click();
    void LoadScope();
    void SaveScope();
    // The Auto Change button's face for ScopeAutoChange.
    void showAutoChange();

    // A preset's preview picture (the setup window's image list); a blank
    // picture for a number outside 1..17.
    static QPixmap presetPicture(int preset, const QSize &size);

    PlayerHost *host() const { return m_host; }

private:
    void openSetup();

    PlayerHost *m_host;
    DeckPlayer *m_decks;
};
