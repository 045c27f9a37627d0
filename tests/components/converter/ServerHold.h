#pragma once
// The converter server as the tests build it (wavelorn-converter-held): its worker
// can be held before each conversion, as sources and shares that take long hold it.
// The shipped server has none of this.
#include "converter/ConvertJob.h"

#include <atomic>

// WAVELORN_CONVERTER_HOLD, read at each conversion:
//   "spin:PATH"  computes in its own code, reading and writing nothing, until PATH
//                exists (a decoder caught in a loop by crafted input);
//   "block:PATH" waits in a read of the named pipe PATH until something is written to
//                it (a share that does not answer);
//   "read:PATH"  reads the job's source a piece at a time, slowly, over and over, until
//                PATH exists (the long probe of a source that carries a huge picture,
//                on a slow share).
// Unset: no hold. An abort ends the spin and the slow read.
void holdWorker(const conv::Job &job, const std::atomic<bool> &abort);
