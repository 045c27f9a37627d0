#pragma once
// Deadlines of the tests' waits. A wait ends as soon as its condition holds, so a
// deadline only bounds a hang: it is set for a busy two-core machine, not for speed.

// Chromium can take many seconds to start, or to lay out a page of binary noise.
constexpr int kWebMs = 60000;
