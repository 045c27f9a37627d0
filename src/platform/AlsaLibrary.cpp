// Every ALSA function the program calls, defined here and forwarded to the library's own,
// which is looked up on the first call (the master volume).
#include "platform/LazyLibraries.h"
#include <alsa/asoundlib.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_ALSA_FUNCTIONS(X) \
    X(snd_lib_error_set_handler, 1, call) \
    X(snd_mixer_attach, 2, call) \
    X(snd_mixer_close, 1, call) \
    X(snd_mixer_elem_next, 1, call) \
    X(snd_mixer_first_elem, 1, call) \
    X(snd_mixer_handle_events, 1, call) \
    X(snd_mixer_load, 1, call) \
    X(snd_mixer_open, 2, call) \
    X(snd_mixer_poll_descriptors, 3, call) \
    X(snd_mixer_poll_descriptors_count, 1, call) \
    X(snd_mixer_selem_get_name, 1, call) \
    X(snd_mixer_selem_get_playback_volume, 3, call) \
    X(snd_mixer_selem_get_playback_volume_range, 3, call) \
    X(snd_mixer_selem_has_playback_volume, 1, call) \
    X(snd_mixer_selem_is_active, 1, call) \
    X(snd_mixer_selem_register, 3, call) \
    X(snd_mixer_selem_set_playback_volume_all, 2, call)

WL_LAZY_LIBRARIES(g_alsa, "ALSA", WL_ALSA_FUNCTIONS, nullptr, "libasound.so.2")
#define WL_ALSA_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_alsa, name, arity, kind)
WL_ALSA_FUNCTIONS(WL_ALSA_DEFINE)
