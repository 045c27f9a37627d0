// Every libcdio (with its paranoia and cdda parts) and libcddb function the program
// calls, defined here and forwarded to the libraries' own, which are looked up on the
// first call: reading a CD or an image, and the CD database, pay for them.
#include "platform/LazyLibraries.h"
#include <cddb/cddb.h>
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_CDIO_FUNCTIONS(X) \
    X(cdio_cddap_close, 1, call) \
    X(cdio_cddap_identify, 3, call) \
    X(cdio_cddap_identify_cdio, 3, call) \
    X(cdio_cddap_open, 1, call) \
    X(cdio_cddap_read, 4, call) \
    X(cdio_destroy, 1, release) \
    X(cdio_get_first_track_num, 1, call) \
    X(cdio_get_hwinfo, 2, call) \
    X(cdio_get_num_tracks, 1, call) \
    X(cdio_get_track_copy_permit, 2, call) \
    X(cdio_get_track_format, 2, call) \
    X(cdio_get_track_lsn, 2, call) \
    X(cdio_get_track_preemphasis, 2, call) \
    X(cdio_log_set_handler, 1, call) \
    X(cdio_open, 2, call) \
    X(cdio_open_bincue, 1, call) \
    X(cdio_open_nrg, 1, call) \
    X(cdio_paranoia_free, 1, release) \
    X(cdio_paranoia_init, 1, call) \
    X(cdio_paranoia_modeset, 2, call) \
    X(cdio_paranoia_read_limited, 3, call) \
    X(cdio_paranoia_seek, 3, call) \
    X(cdio_paranoia_set_range, 3, call) \
    X(cdio_read_audio_sectors, 4, call)

#define WL_CDDB_FUNCTIONS(X) \
    X(cddb_cache_disable, 1, call) \
    X(cddb_cache_enable, 1, call) \
    X(cddb_cache_only, 1, call) \
    X(cddb_cache_set_dir, 2, call) \
    X(cddb_destroy, 1, release) \
    X(cddb_disc_add_track, 2, call) \
    X(cddb_disc_calc_discid, 1, call) \
    X(cddb_disc_destroy, 1, release) \
    X(cddb_disc_get_artist, 1, call) \
    X(cddb_disc_get_discid, 1, call) \
    X(cddb_disc_get_genre, 1, call) \
    X(cddb_disc_get_title, 1, call) \
    X(cddb_disc_get_track, 2, call) \
    X(cddb_disc_get_track_count, 1, call) \
    X(cddb_disc_get_year, 1, call) \
    X(cddb_disc_new, 0, call) \
    X(cddb_disc_set_length, 2, call) \
    X(cddb_errno, 1, call) \
    X(cddb_error_str, 1, call) \
    X(cddb_http_enable, 1, call) \
    X(cddb_log_set_handler, 1, call) \
    X(cddb_new, 0, call) \
    X(cddb_query, 2, call) \
    X(cddb_read, 2, call) \
    X(cddb_set_client, 3, call) \
    X(cddb_set_http_path_query, 2, call) \
    X(cddb_set_server_name, 2, call) \
    X(cddb_set_server_port, 2, call) \
    X(cddb_set_timeout, 2, call) \
    X(cddb_track_get_title, 1, call) \
    X(cddb_track_new, 0, call) \
    X(cddb_track_set_frame_offset, 2, call) \
    X(libcddb_init, 0, call)

WL_LAZY_LIBRARIES(g_cdio, "libcdio", WL_CDIO_FUNCTIONS, nullptr, "libcdio.so.19", "libcdio_cdda.so.2",
                  "libcdio_paranoia.so.2")
#define WL_CDIO_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_cdio, name, arity, kind)
WL_CDIO_FUNCTIONS(WL_CDIO_DEFINE)

WL_LAZY_LIBRARIES(g_cddb, "libcddb", WL_CDDB_FUNCTIONS, nullptr, "libcddb.so.2")
#define WL_CDDB_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_cddb, name, arity, kind)
WL_CDDB_FUNCTIONS(WL_CDDB_DEFINE)
