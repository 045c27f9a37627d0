#include "platform/TimeStretch.h"
#include "platform/Modules.h"

#ifndef WL_TIMESTRETCH_MODULE
#define WL_TIMESTRETCH_MODULE ""
#endif

namespace platform {

std::unique_ptr<TimeStretcher> newTimeStretcher(QString *fault)
{
    // Opened once, from whichever thread asks first (a deck's, the editor's).
    static const ModuleEntry entry("Speed and pitch changes", QStringLiteral("libwl_timestretch.so"),
                                   NewTimeStretcherSymbol, QString::fromUtf8(WL_TIMESTRETCH_MODULE));
    const auto make = entry.as<NewTimeStretcher>(fault);
    return make ? std::unique_ptr<TimeStretcher>(make()) : nullptr;
}

} // namespace platform
