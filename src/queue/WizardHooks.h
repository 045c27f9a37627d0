#pragma once
#include <QPixmap>
#include <QString>
#include <functional>

class QWidget;

// What the wizard and its pages ask of the main window.
struct WizardHooks {
    // Switches output choice 0 (same folders) or 1 (mirror folders) on or off;
    // updates G.flgSameFolder / G.flgMirror and the main window's display.
    std::function<void(int)> DoSaveType;
    // The main window's change-format steps: its formats menu as a pop-up
    // over the given window, then OutputFormat and the CD menu caption.
    std::function<void(QWidget *)> changeFormat;
    // The caption of the main window's lblConversionFormat.
    std::function<QString()> conversionFormatCaption;
    // The main window's tick and cross pictures (drawn marks when null).
    QPixmap imgTick, imgCross;
};
