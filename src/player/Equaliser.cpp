/*
 * Keeps the equaliser's settings in the global G and carries them to the window's sliders and to
 * decks 0 and 1. A preset's gains pass through LoadPreset into G.EQSliderValues with their sign
 * turned; SetSliders shows them, and SetEQ sends them to the decks with the sign turned back.
 * LoadPreset alone changes nothing on the decks, so SetEQ has to follow it. The window is made on
 * first use, and the settings work without it.
 */
#include "player/Equaliser.h"

#include "core/Globals.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "player/frmEQ.h"

const std::array<int32_t, Equaliser::Bands> Equaliser::Frequencies = {
    80, 95, 110, 125, 187, 250, 375, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 12000, 14000};

const std::array<const char *, 17> Equaliser::PresetNames = {
    "Rock", "Rap", "Grunge", "Metal", "Dance", "Techno", "Country", "Jazz", "Acoustic",
    "Folk", "New Age", "Classical", "Blues", "Oldies", "Reggae", "Swing", "Custom"};

// One row for each preset in the order of PresetNames, one gain for each band in the order of
// Frequencies. Custom has a name but no row: InitEQ fills its gains.
const std::array<std::array<int16_t, Equaliser::Bands>, 16> Equaliser::Presets = {{
    {1, 1, 2, 2, 2, 3, 1, -1, -1, -1, 0, 0, 0, 0, 2, 4, 4, 4},      // Rock
    {0, 1, 2, 2, 2, 2, 0, -1, -1, -1, 0, 0, 0, 0, 2, 4, 5, 6},      // Rap
    {0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 1, 2, 3, 4, 1, 0, -2, -3},    // Grunge
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 1, 0, 2, 3, 1, 1},         // Metal
    {4, 4, 5, 5, 3, 1, 0, -1, -1, -1, 0, 0, 0, 0, 2, 4, 4, 4},      // Dance
    {1, 2, 3, 4, 2, -1, -1, -1, 1, -2, -1, 0, 0, 0, 3, 5, 5, 5},    // Techno
    {0, 0, 0, 0, 1, 2, 2, 2, 1, 0, 0, 0, 0, 0, 1, 3, 3, 3},         // Country
    {0, 0, 0, 0, 2, 3, 3, 3, 3, 2, 1, 0, 1, 2, 3, 4, 4, 4},         // Jazz
    {1, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2},         // Acoustic
    {0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 1, 2, 1, 0},         // Folk
    {3, 3, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},         // New Age
    {6, 6, 6, 6, 4, 3, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2},         // Classical
    {0, 0, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3},      // Blues
    {0, 1, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -5},     // Oldies
    {0, 0, 0, 0, -1, -3, -1, 0, 1, 2, 3, 4, 2, 0, 1, 2, 3, 4},      // Reggae
    {0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 2, 0, 1, 2, 3, 4, 4, 4},         // Swing
}};

Equaliser::Equaliser(PlayerHost *host, DeckPlayer *decks, QObject *parent)
    : QObject(parent), m_host(host), m_decks(decks)
{
}

Equaliser::~Equaliser() { delete m_window.data(); }

frmEQ *Equaliser::window()
{
    if (!m_window) {
        m_window = new frmEQ(this, m_host ? m_host->dialogParent() : nullptr);
        m_window->showValues();
    }
    return m_window;
}

void Equaliser::InitEQ()
{
    for (int p = 0; p < 17; ++p)
        G.EQPresetNames[size_t(p)] = QString::fromLatin1(PresetNames[size_t(p)]);
    for (int p = 0; p < 16; ++p)
        G.EQPresets[size_t(p)] = Presets[size_t(p)];
    // Custom becomes flat; a curve held there before is lost, also when EQDefault calls this.
    G.EQPresets[Custom].fill(0);
}

void Equaliser::LoadPreset(int p)
{
    // A number out of range leaves the slider values as they were.
    if (p < 0 || p > Custom)
        return;
    for (int b = 0; b < Bands; ++b)
        G.EQSliderValues[size_t(b)] = int16_t(-G.EQPresets[size_t(p)][size_t(b)]);
    SetSliders();
}

void Equaliser::SetSliders()
{
    if (!m_window)
        return;   // the window, when made, shows them
    // Less is higher up: a gain of 6, held as -6, gives (-12 + 30) * 15 = 270, and a flat band
    // 450.
    for (int b = 0; b < Bands; ++b)
        m_window->setSliderTop(b, (2 * G.EQSliderValues[size_t(b)] + 30) * 15);
}

// The chosen preset's number and the on/off flag stay; the frequencies, the boost and the preset
// tables are reset.
void Equaliser::EQDefault()
{
    G.EQFrequencies = Frequencies;
    G.EQBoost = 4;
    InitEQ();
    LoadPreset(G.EQPreset);
    SetSliders();
    SetEQ();
}

void Equaliser::SetEQ()
{
    if (m_window && G.EQPreset >= 0 && G.EQPreset <= Custom)
        m_window->lblCurrentEQ->setText(G.EQPresetNames[size_t(G.EQPreset)]);
    SetEQS(0);
    SetEQS(1);
}

void Equaliser::SetEQS(int deck)
{
    // Exactly 1 counts as on; SwitchAsLoaded brings other nonzero values to 1 first.
    const int enable = G.flgEQOn == 1 ? 1 : 0;
    for (int b = 0; b < Bands; ++b)
        m_decks->SetEqualizerBand(deck, b, G.EQFrequencies[size_t(b)], G.EQBoost, enable);
    for (int b = 0; b < Bands; ++b)
        m_decks->SetEqualizerValue(deck, b, -G.EQSliderValues[size_t(b)]);
}

void Equaliser::LoadEQ()
{
    playerfiles::readEQConfig(G, G.AppPath);
    if (m_window && G.EQPreset >= 0 && G.EQPreset <= Custom)
        m_window->lblCurrentEQ->setText(G.EQPresetNames[size_t(G.EQPreset)]);
    // For a preset in range, its gains replace the slider values held in G.
    LoadPreset(G.EQPreset);
    SetEQ();
}

void Equaliser::SwitchAsLoaded()
{
    G.flgEQOn = G.flgEQOn != 0 ? 1 : 0;
    if (m_window)
        m_window->showValues();
    SetEQ();
}

void Equaliser::SaveEQ() { playerfiles::writeEQConfig(G, G.AppPath); }

void Equaliser::cmdEQ_Click() { platform::execModal(window()); }
