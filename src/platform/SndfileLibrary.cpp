// Every libsndfile function the program calls, defined here and forwarded to the
// library's own, which is looked up on the first call: libsndfile brings the FLAC, Opus,
// MPEG and Vorbis libraries along, and only a VOX output or the wave editor needs it.
#include "platform/LazyLibraries.h"
#include <sndfile.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_SNDFILE_FUNCTIONS(X) \
    X(sf_close, 1, call) \
    X(sf_command, 4, call) \
    X(sf_error, 1, call) \
    X(sf_error_number, 1, call) \
    X(sf_format_check, 1, call) \
    X(sf_open, 3, call) \
    X(sf_open_virtual, 4, call) \
    X(sf_readf_short, 3, call) \
    X(sf_strerror, 1, call) \
    X(sf_writef_short, 3, call)

WL_LAZY_LIBRARIES(g_sndfile, "libsndfile", WL_SNDFILE_FUNCTIONS, nullptr, "libsndfile.so.1")
#define WL_SNDFILE_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_sndfile, name, arity, kind)
WL_SNDFILE_FUNCTIONS(WL_SNDFILE_DEFINE)
