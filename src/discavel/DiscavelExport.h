#pragma once
// Marks what the shared library shows a host; everything else in it is hidden.
#if defined(__GNUC__) || defined(__clang__)
#define DISCAVEL_EXPORT __attribute__((visibility("default")))
#define DISCAVEL_HIDDEN __attribute__((visibility("hidden")))
#else
#define DISCAVEL_EXPORT
#define DISCAVEL_HIDDEN
#endif
