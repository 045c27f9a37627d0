/*
 * Holds the shared values, turns stored option indexes into rates and channel counts, and opens
 * the cover editor through an installed function.
 */
#include "core/Globals.h"

ProgramValues G;

int32_t frequencyFromIndex(int index)
{
    static constexpr int32_t rates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
    return index >= 0 && index < 8 ? rates[index] : 44100;
}

int32_t channelsFromIndex(int index) { return index == 1 ? 1 : 2; }

namespace {
std::function<void()> &coverEditorOpener()
{
    // Created on first use, so a setter called during static start-up finds it ready.
    static std::function<void()> open;
    return open;
}
} // namespace

void setCoverEditorOpener(std::function<void()> open) { coverEditorOpener() = std::move(open); }

void EditScreenCapture()
{
    G.flgEditCapture = -1;
    if (coverEditorOpener())
        coverEditorOpener()();
    G.flgEditCapture = 0;
}
