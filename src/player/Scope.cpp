/*
 * Keeps the look of both decks' spectrum and oscilloscope displays. The settings live in G: the
 * start values, the stored file and the presets write them there, and SetScope then carries them
 * to both decks and ends by switching to the chosen display. Changing G alone shows nothing until
 * SetScope runs. presetPicture stands apart and paints a sample straight from the preset table,
 * without reading G or the decks.
 */
#include "player/Scope.h"

#include "core/Globals.h"
#include "core/frmMessage.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "player/frmScopeSetup.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Preset n is row n - 1. Colours hold red in the lowest byte, so 0xA00000 is a blue of 160. A
// preset whose showBack is not 1 is shown on FixedBack in place of its own back colour.
const std::array<Scope::Preset, Scope::Presets> Scope::PresetTable = {{
    {0x808040, 0xFFFFFF, 0xCFCFCF, 1, 1, 1},
    {0xDCA47E, 0x00FF00, 0xA00000, 1, 1, 1},
    {0x00FF00, 0xFFFFFF, 0x808040, 1, 1, 1},
    {0xFFFFFF, 0xFFFF00, 0x0F0F0F, 1, 1, 1},
    {0x00B700, 0x800000, 0xD5FFFF, 1, 1, 1},
    {0x0000B3, 0xA00000, 0x000000, 1, 1, 0},
    {0xFFFFFF, 0xFF0000, 0xD5FFFF, 1, 0, 0},
    {0xFF0000, 0x0000FF, 0xD5FFFF, 1, 0, 0},
    {0x00FF00, 0x0000FF, 0x000000, 0, 1, 1},
    {0x0000C1, 0x800000, 0x000000, 1, 0, 0},
    {0x00FF00, 0x0000FF, 0x000000, 1, 1, 1},
    {0x8F8F8F, 0xC08000, 0x000000, 1, 1, 0},
    {0x009300, 0xFFFFFF, 0x000000, 1, 0, 0},
    {0xC08000, 0x000000, 0xCEFFFF, 1, 1, 1},
    {0xFF0000, 0xFFFF00, 0x000000, 1, 1, 1},
    {0x8CA7AE, 0x00FF00, 0x000000, 1, 1, 1},
    {0xCC0005, 0x00FF00, 0x000000, 0, 0, 0},
}};

namespace {
// QColor takes red first, so the bytes are picked from the low end: 0xDCA47E gives red 126, green
// 164 and blue 220.
QColor fromWindows(int32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }
} // namespace

Scope::Scope(PlayerHost *host, DeckPlayer *decks, QObject *parent) : QObject(parent), m_host(host), m_decks(decks) {}

// Must run before LoadScope, which replaces only the values its file holds. The peak and back
// colours are those of the first preset; the line, 0x808000, differs slightly from its 0x808040.
void Scope::startValues()
{
    G.ScopeType = 1;
    G.ScopePeakColour = 16777215;
    G.ScopeBackColour = 13619151;
    G.ScopeLineColour = 8421376;
    G.ScopeShape = 1;
    G.ScopeShowBack = 1;
}

void Scope::SwitchScope(int swch)
{
    // Zero means the oscilloscope and any other value the spectrum. The display that goes is
    // turned off on both decks before the other is turned on, so a deck is not told to show both.
    if (swch != 0) {
        m_decks->ShowOscilloscope(0, false);
        m_decks->ShowOscilloscope(1, false);
        m_decks->ShowSpectrum(0, true);
        m_decks->ShowSpectrum(1, true);
    } else {
        m_decks->ShowSpectrum(0, false);
        m_decks->ShowSpectrum(1, false);
        m_decks->ShowOscilloscope(0, true);
        m_decks->ShowOscilloscope(1, true);
    }
    // The setup button's face tells which display is on.
    m_host->setScopeButtonFace(0, swch != 0 ? 1 : 0);
}

void Scope::SetScope()
{
    // The panel is hidden while the settings change and comes back at the end only when something
    // plays, so a call made while stopped leaves it hidden.
    m_host->showScopePanel(false);
    for (int d = 0; d < 2; ++d)
        m_decks->Spectrum->LineColour(d, G.ScopeLineColour);
    for (int d = 0; d < 2; ++d)
        m_decks->Spectrum->PeakColour(d, G.ScopePeakColour);
    for (int d = 0; d < 2; ++d)
        m_decks->Oscilloscope->LineColour(d, G.ScopeLineColour);
    for (int d = 0; d < 2; ++d)
        m_decks->Oscilloscope->LineWidth(d, G.ScopeWidth);
    m_host->setScopeShape(G.ScopeShape);
    // Only the value 1 selects the user's back colour. Both kinds of display get the result, so
    // switching between them keeps the background.
    const int32_t back = G.ScopeShowBack == 1 ? G.ScopeBackColour : FixedBack;
    for (int d = 0; d < 2; ++d)
        m_decks->Spectrum->BackColour(d, back);
    for (int d = 0; d < 2; ++d)
        m_decks->Oscilloscope->BackColour(d, back);
    SwitchScope(G.ScopeType);
    if (G.flgPlaying)
        m_host->showScopePanel(true);
}

// Presets count from 1. A number outside the table leaves the settings in G alone but still puts
// them on the decks. G.ScopePreset is not set here; the callers that step through the presets do
// that first. The line width belongs to no preset and stays as it is.
void Scope::SelectPreset(int preset)
{
    if (preset >= 1 && preset <= Presets) {
        const Preset &p = PresetTable[size_t(preset - 1)];
        G.ScopeLineColour = p.line;
        G.ScopePeakColour = p.peak;
        G.ScopeBackColour = p.back;
        G.ScopeType = p.type;
        G.ScopeShape = p.shape;
        G.ScopeShowBack = p.showBack;
    }
    m_decks->Oscilloscope->LineWidth(0, G.ScopeWidth);
    m_decks->Oscilloscope->LineWidth(1, G.ScopeWidth);
    SetScope();
}

void Scope::showAutoChange() { m_host->setScopeButtonFace(2, G.ScopeAutoChange == 1 ? 3 : 2); }

void Scope::openSetup()
{
    frmScopeSetup setup(this, m_host->dialogParent());
    platform::execModal(&setup);
}

void Scope::btnScope_Click(int index)
{
    switch (index) {
    case 0:
        openSetup();
        // Runs once the modal window has closed, so the decks take the settings G holds by then.
        SetScope();
        break;
    case 1:
        G.ScopePreset = int16_t(G.ScopePreset + 1);
        // Goes round at the end: with 17 presets, 17 becomes 18 and then 1.
        if (G.ScopePreset > G.ScopePresets)
            G.ScopePreset = 1;
        SelectPreset(G.ScopePreset);
        break;
    case 3:
        G.ScopePreset = int16_t(G.ScopePreset - 1);
        // Going back from 1 gives 0, which becomes the last preset; a negative stored number ends
        // up there too.
        if (G.ScopePreset <= 0)
            G.ScopePreset = G.ScopePresets;
        SelectPreset(G.ScopePreset);
        break;
    case 2:
        // Any value but 0 counts as on. Only the flag and the button's face change here; the decks
        // are not touched.
        if (G.ScopeAutoChange != 0) {
            G.ScopeAutoChange = 0;
            m_host->setScopeButtonFace(2, 2);
        } else {
            G.ScopeAutoChange = 1;
            m_host->setScopeButtonFace(2, 3);
        }
        break;
    default: break;
    }
}

void Scope::mnuSpectrum_Click()
{
    if (G.flgConverting) {
        Message(QStringLiteral("Setup"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    openSetup();
}

void Scope::LoadScope()
{
    // The stored colours are applied as they stand and ScopePreset is not looked up in the table,
    // so colours that match no preset survive a restart.
    playerfiles::readScope(G, G.AppPath);
    showAutoChange();
    SetScope();
}

void Scope::SaveScope() { playerfiles::writeScope(G, G.AppPath); }

QPixmap Scope::presetPicture(int preset, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(QColor(0xE0, 0xE0, 0xE0));
    if (preset < 1 || preset > Presets)
        return pm;
    const Preset &p = PresetTable[size_t(preset - 1)];
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    // The inset of 2 pixels leaves room for the outline around the face.
    const QRectF r = QRectF(pm.rect()).adjusted(2, 2, -2, -2);
    const qreal radius = p.shape == 1 ? 10 : 0;
    QPainterPath face;
    face.addRoundedRect(r, radius, radius);
    g.fillPath(face, fromWindows(p.showBack == 1 ? p.back : FixedBack));
    // Keeps the wave or the bars inside the rounded corners. It is lifted again before the
    // outline, half of whose width lies outside this path.
    g.setClipPath(face);
    const QColor line = fromWindows(p.line);
    if (p.type == 0) {
        // A wave of a few periods.
        QPainterPath wave;
        for (int x = 0; x <= int(r.width()); ++x) {
            const double t = double(x) / r.width();
            // t runs from 0 to 1 across the face, which gives four full periods. The last factor
            // swings between 0.2 and 1, so the wave stays within 35 per cent of the height on
            // either side of the middle.
            const double y = r.center().y() - r.height() * 0.35 * std::sin(t * 2 * M_PI * 4) * (0.6 + 0.4 * std::sin(t * 7));
            if (x == 0)
                wave.moveTo(r.left() + x, y);
            else
                wave.lineTo(r.left() + x, y);
        }
        g.setPen(QPen(line, 2));
        g.drawPath(wave);
    } else {
        // A spectrum of made-up levels with its peak marks.
        const int bars = 24;
        const qreal slot = r.width() / bars;
        for (int i = 0; i < bars; ++i) {
            // The sine part lies between 0 and 1 and its weight falls from 1 at the first bar to
            // about 0.4 at the last. Bar 0 gets 0.25 + 0.6 * 0.39, about 0.48. No level passes
            // 0.85, so the peak mark, 0.08 higher, still fits in the face.
            const double level = 0.25 + 0.6 * std::abs(std::sin(i * 0.55 + 0.4)) * (1.0 - i / (bars * 1.6));
            const qreal h = r.height() * level;
            // One pixel is left free on each side: a face 240 wide has slots of 10 and bars of 8.
            const QRectF bar(r.left() + i * slot + 1, r.bottom() - h, slot - 2, h);
            g.fillRect(bar, line);
            g.fillRect(QRectF(bar.left(), bar.top() - r.height() * 0.08, bar.width(), 2), fromWindows(p.peak));
        }
    }
    g.setClipping(false);
    g.setPen(QPen(QColor(90, 90, 90), 1));
    g.drawPath(face);
    return pm;
}
