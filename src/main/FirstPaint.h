#pragma once
#include <functional>

class QWidget;

// Calls done once the window's first paint is drawn and handed to the screen: an
// application-wide filter notes the window's first paint event, and a zero timer after
// it runs once that paint pass (children included) is flushed. Work the window does not
// need for its first picture waits for it this way; the start-up bench times both its
// programs with it. Calls for one window run in the order they were asked for.
void onFirstPaint(QWidget *window, std::function<void()> done);

// The start-up bench's line at that point: "painted <ms since start> cpu <ms of CPU
// the process has used, all its threads>".
void printPainted(long long sinceStartMs);
