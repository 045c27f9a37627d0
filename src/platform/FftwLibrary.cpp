// Every FFTW function the program calls, defined here and forwarded to the library's own,
// which is looked up on the first call: the spectrum of a playing deck needs it, the
// start-up does not.
#include "platform/LazyLibraries.h"
#include <fftw3.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_FFTW_FUNCTIONS(X) \
    X(fftwf_alloc_complex, 1, call) \
    X(fftwf_alloc_real, 1, call) \
    X(fftwf_destroy_plan, 1, release) \
    X(fftwf_execute, 1, call) \
    X(fftwf_free, 1, release) \
    X(fftwf_plan_dft_r2c_1d, 4, call)

WL_LAZY_LIBRARIES(g_fftw, "FFTW", WL_FFTW_FUNCTIONS, nullptr, "libfftw3f.so.3")
#define WL_FFTW_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_fftw, name, arity, kind)
WL_FFTW_FUNCTIONS(WL_FFTW_DEFINE)
