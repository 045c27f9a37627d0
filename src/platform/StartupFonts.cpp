#include "platform/StartupFonts.h"

#include <fontconfig/fontconfig.h>
#include <future>
#include <thread>

namespace platform {

namespace {
std::shared_future<void> g_read;
} // namespace

void startReadingFontConfig()
{
    std::promise<void> read;
    g_read = read.get_future().share();
    // Not joined: a font folder on a share that does not answer costs this thread only.
    std::thread([read = std::move(read)]() mutable {
        FcInit();
        read.set_value();
    }).detach();
}

bool fontConfigRead(std::chrono::milliseconds limit)
{
    return !g_read.valid() || g_read.wait_for(limit) == std::future_status::ready;
}

} // namespace platform
