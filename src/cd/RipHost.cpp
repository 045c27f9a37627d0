/*
 * Answers the split question by default and picks the CD files' folder.
 */
#include "cd/RipHost.h"
#include "core/Globals.h"
#include "platform/Paths.h"

void RipHost::showSplit()
{
    G.TitleSplitChoice = 3;
}

QString programFolder()
{
    return G.AppPath.isEmpty() ? platform::appPath() : G.AppPath;
}
