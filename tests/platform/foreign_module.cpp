// A module as another build of the program leaves it: the entry is there, the
// stamp is not this build's.
extern "C" __attribute__((visibility("default"))) const char wl_module_stamp[] = "another build";
extern "C" __attribute__((visibility("default"))) void *wl_timestretch_new() { return nullptr; }
