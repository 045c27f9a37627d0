#pragma once
// What the rip driver (RipDriver: the CD button, "Extract Audio" and DoCD) needs of
// the main window, beyond what the CD windows need (RipHost). The main window
// implements it; tests put stand-ins in every place.
#include "cd/RipHost.h"

#include <QString>

class QWidget;

class RipDriverHost : public RipHost {
public:
    // --- the queue's three lists (lstvQueue, lstQueue, lstFullFileName) ---------
    virtual int queueRows() const = 0;
    virtual void clearQueue() = 0;
    // Appends one row: the list view shows title, "CDA CD Audio" and size; lstQueue
    // gets displayName, lstFullFileName path.
    virtual void addRippedRow(const QString &path, const QString &displayName, const QString &title,
                              const QString &size) = 0;
    // "Title    ( n Songs )" over the title column.
    virtual void writeQueueHeader() = 0;
    virtual void setQueueEnabled(bool on) = 0;
    // The user's rows are kept aside while the rip uses the queue as its work list,
    // where the program's end finds them (ConversionQueue::keepUsersRows), and put
    // back as they stood.
    virtual void keepUsersRows() = 0;
    virtual void giveBackUsersRows() = 0;
    // The queue into PL.m3u, and back from it.
    virtual void SaveDefaultPlayList() {}
    virtual void LoadPlayList() {}

    // --- the conversion engine --------------------------------------------------------
    // Converts the whole queue from its first row; returns when the batch has ended.
    virtual void cmdConvert_Click() = 0;

    // --- the main window ------------------------------------------------------------------
    virtual QWidget *window() { return nullptr; }   // the CD window's owner
    // The program is ending (the main window closed, an end signal): a rip whose
    // windows that ended is not converted.
    virtual bool closing() const { return false; }
    virtual void repaintMain() {}
    virtual void showReadingDisk() {}                // lblReadingDisk shown and painted

    // The small windows around the CD window: the real ones, shown modally.
    void showSplit() override;
    void showFullSize() override;
    void showCoverPrint() override;
    void showMoreInfo() override;
};
