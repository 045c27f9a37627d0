#pragma once
#include <functional>

class QWidget;

// Calls done once the window's first paint is drawn and handed to the screen: an
// application-wide filter notes the window's first paint event, and a zero timer after
// it runs once that paint pass (children included) is flushed. The start-up bench
// times both its programs with it, so that both are timed to what a user first sees.
void onFirstPaint(QWidget *window, std::function<void()> done);
