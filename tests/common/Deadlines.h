#pragma once
// Deadlines of the tests' waits. A wait ends as soon as its condition holds, so a
// deadline only bounds a hang: it is set for a busy two-core machine, not for speed.

// Chromium can take many seconds to start, or to lay out a page of binary noise.
constexpr int kWebMs = 60000;

// Anything else a test waits for (a window shown, a sound playing, a file written):
// long enough for a machine busy with every test at once, so that only a hang meets it.
constexpr int kHangMs = 60000;
