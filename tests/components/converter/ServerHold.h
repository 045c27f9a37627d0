#pragma once
// The converter server as the tests build it (wavelorn-converter-held): its worker
// can be held before each conversion, as sources and shares that take long hold it.
// The shipped server has none of this.
#include "converter/ConvertJob.h"

#include <atomic>
#include <functional>

// WAVELORN_CONVERTER_HOLD, read at each conversion:
//   "spin:PATH"   computes in its own code, reading and writing nothing, until PATH
//                 exists (a decoder caught in a loop by crafted input);
//   "block:PATH"  waits in a read of the named pipe PATH until something is written to
//                 it (a share that does not answer);
//   "read:PATH"   reads the job's source once from its start, a little at a time,
//                 slowly, through the program's read loop, until PATH exists or the
//                 source ends (the long probe of a source that carries a huge picture,
//                 on a slow share);
//   "reread:PATH" opens the job's source as the conversion does (its reader and
//                 FFmpeg's open of it) again and again, saying 0 % each time, until
//                 PATH exists (a decoder caught in a loop over the same bytes);
//   "pace:PATH"   holds nothing before the conversion; while it runs, until PATH
//                 exists, says no percentage and waits a moment at every point where it
//                 would say one (a long source whose first percent outlasts every
//                 limit: its decode and its output are all that show it works).
// Unset: no hold. An abort ends each of them but the blocked read.
void holdWorker(const conv::Job &job, const std::atomic<bool> &abort, const std::function<void()> &sayZero);
// At each point where the conversion says its percentage: false when it is to say nothing.
bool holdProgress(const std::atomic<bool> &abort);
