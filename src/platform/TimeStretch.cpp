#include "platform/TimeStretch.h"
#include "platform/Modules.h"

#ifndef WL_TIMESTRETCH_MODULE
#define WL_TIMESTRETCH_MODULE ""
#endif

namespace platform {

std::unique_ptr<TimeStretcher> newTimeStretcher(QString *fault)
{
    struct Loaded {
        NewTimeStretcher make = nullptr;
        QString fault;
    };
    // Opened once, from whichever thread asks first (a deck's, the editor's).
    static const Loaded loaded = [] {
        Loaded l;
        l.make = reinterpret_cast<NewTimeStretcher>(moduleSymbol(QStringLiteral("libwl_timestretch.so"),
                                                                 NewTimeStretcherSymbol,
                                                                 QString::fromUtf8(WL_TIMESTRETCH_MODULE), &l.fault));
        return l;
    }();
    if (!loaded.make) {
        if (fault)
            *fault = loaded.fault;
        return nullptr;
    }
    return std::unique_ptr<TimeStretcher>(loaded.make());
}

} // namespace platform
