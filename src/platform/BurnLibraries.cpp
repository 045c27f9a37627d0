// Every libburn and libisofs function the program calls, defined here and forwarded to the
// libraries' own, which are looked up on the first call: the burners' drive scan and the
// burns, not the start-up, pay for them (libisofs brings libjte and others along).
#include "platform/LazyLibraries.h"
#include <cstdint>
#include <libburn.h>
#include <libisofs.h>

// libburn declares its functions in namespace burn when compiled as C++.
using namespace burn;

// The functions the program calls, how many arguments each takes, and whether it only
// releases what the library made. A function the program starts to call joins the list
// (the link fails until it does).
#define WL_BURN_FUNCTIONS(X) \
    X(burn_disc_add_session, 3, call) \
    X(burn_disc_available_space, 2, call) \
    X(burn_disc_create, 0, call) \
    X(burn_disc_free, 1, release) \
    X(burn_disc_get_profile, 3, call) \
    X(burn_disc_get_sessions, 2, call) \
    X(burn_disc_get_status, 1, call) \
    X(burn_disc_write, 2, call) \
    X(burn_drive_cancel, 1, call) \
    X(burn_drive_get_adr, 2, call) \
    X(burn_drive_get_disc, 1, call) \
    X(burn_drive_get_drive_role, 1, call) \
    X(burn_drive_get_status, 2, call) \
    X(burn_drive_info_forget, 2, call) \
    X(burn_drive_info_free, 1, release) \
    X(burn_drive_re_assess, 2, call) \
    X(burn_drive_release, 2, release) \
    X(burn_drive_scan, 2, call) \
    X(burn_drive_scan_and_grab, 3, call) \
    X(burn_drive_set_speed, 3, call) \
    X(burn_drive_wrote_well, 1, call) \
    X(burn_finish, 0, release) \
    X(burn_initialize, 0, call) \
    X(burn_msgs_obtain, 5, call) \
    X(burn_msgs_set_severities, 3, call) \
    X(burn_precheck_write, 4, call) \
    X(burn_read_audio, 6, call) \
    X(burn_read_data, 6, call) \
    X(burn_session_add_track, 3, call) \
    X(burn_session_create, 0, call) \
    X(burn_session_free, 1, release) \
    X(burn_session_get_tracks, 2, call) \
    X(burn_source_free, 1, release) \
    X(burn_track_create, 0, call) \
    X(burn_track_define_data, 5, call) \
    X(burn_track_free, 1, release) \
    X(burn_track_get_entry, 2, call) \
    X(burn_track_set_source, 2, call) \
    X(burn_write_opts_auto_write_type, 4, call) \
    X(burn_write_opts_free, 1, release) \
    X(burn_write_opts_new, 1, call) \
    X(burn_write_opts_set_multi, 2, call) \
    X(burn_write_opts_set_perform_opc, 2, call) \
    X(burn_write_opts_set_simulate, 2, call) \
    X(burn_write_opts_set_underrun_proof, 2, call) \
    X(burn_write_opts_set_write_type, 3, call)

#define WL_ISOFS_FUNCTIONS(X) \
    X(iso_dir_get_node, 3, call) \
    X(iso_finish, 0, release) \
    X(iso_image_create_burn_source, 3, call) \
    X(iso_image_get_root, 1, call) \
    X(iso_image_new, 2, call) \
    X(iso_image_set_ignore_aclea, 2, call) \
    X(iso_image_unref, 1, release) \
    X(iso_init, 0, call) \
    X(iso_node_get_type, 1, call) \
    X(iso_obtain_msgs, 5, call) \
    X(iso_set_local_charset, 2, call) \
    X(iso_set_msgs_severities, 3, call) \
    X(iso_tree_add_new_dir, 3, call) \
    X(iso_tree_add_new_node, 5, call) \
    X(iso_tree_set_follow_symlinks, 2, call) \
    X(iso_write_opts_free, 1, release) \
    X(iso_write_opts_new, 2, call) \
    X(iso_write_opts_set_fifo_size, 2, call) \
    X(iso_write_opts_set_iso_level, 2, call) \
    X(iso_write_opts_set_joliet, 2, call) \
    X(iso_write_opts_set_joliet_long_names, 2, call) \
    X(iso_write_opts_set_joliet_longer_paths, 2, call) \
    X(iso_write_opts_set_omit_version_numbers, 2, call) \
    X(iso_write_opts_set_rockridge, 2, call) \
    X(iso_write_opts_set_will_cancel, 2, call)

WL_LAZY_LIBRARIES(g_burn, "libburn", WL_BURN_FUNCTIONS, nullptr, "libburn.so.4")
#define WL_BURN_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_burn, name, arity, kind)
WL_BURN_FUNCTIONS(WL_BURN_DEFINE)

WL_LAZY_LIBRARIES(g_isofs, "libisofs", WL_ISOFS_FUNCTIONS, nullptr, "libisofs.so.6")
#define WL_ISOFS_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_isofs, name, arity, kind)
WL_ISOFS_FUNCTIONS(WL_ISOFS_DEFINE)
