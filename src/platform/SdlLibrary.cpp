// Every SDL function the program calls, defined here and forwarded to SDL's own, which
// is looked up on the first call: SDL (with the sound servers' and window systems'
// libraries it needs) is not opened until the player or a sound needs it.
#include "platform/LazyLibraries.h"
#include <SDL.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what SDL made. A function the program starts to call joins the list (the
// link fails until it does).
#define WL_SDL_FUNCTIONS(X)                                                                                \
    X(SDL_AudioInit, 1, call)                                                                              \
    X(SDL_AudioQuit, 0, release)                                                                           \
    X(SDL_ClearQueuedAudio, 1, call)                                                                       \
    X(SDL_CloseAudioDevice, 1, release)                                                                    \
    X(SDL_FreeWAV, 1, release)                                                                             \
    X(SDL_GetAudioDeviceName, 2, call)                                                                     \
    X(SDL_GetError, 0, call)                                                                               \
    X(SDL_GetNumAudioDevices, 1, call)                                                                     \
    X(SDL_GetQueuedAudioSize, 1, call)                                                                     \
    X(SDL_InitSubSystem, 1, call)                                                                          \
    X(SDL_LoadWAV_RW, 5, call)                                                                             \
    X(SDL_LockAudioDevice, 1, call)                                                                        \
    X(SDL_OpenAudioDevice, 5, call)                                                                        \
    X(SDL_PauseAudioDevice, 2, call)                                                                       \
    X(SDL_QueueAudio, 3, call)                                                                             \
    X(SDL_QuitSubSystem, 1, release)                                                                       \
    X(SDL_RWFromFile, 2, call)                                                                             \
    X(SDL_SetHint, 2, call)                                                                                \
    X(SDL_UnlockAudioDevice, 1, call)

namespace {
void sdlOpened();
}

WL_LAZY_LIBRARIES(g_sdl, "SDL", WL_SDL_FUNCTIONS, sdlOpened, "libSDL2-2.0.so.0")
#define WL_SDL_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_sdl, name, arity, kind)
WL_SDL_FUNCTIONS(WL_SDL_DEFINE)

namespace {

void sdlOpened()
{
    // The end signals close the window as the user would: SDL must not take them over
    // when the player opens the sound device.
    reinterpret_cast<decltype(&SDL_SetHint)>(g_sdl_ns::addresses[g_sdl_ns::SDL_SetHint_index])(
        SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

} // namespace
