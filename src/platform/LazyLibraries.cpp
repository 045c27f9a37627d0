#include "platform/LazyLibraries.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace platform::lazy {

namespace {

[[noreturn]] void cannotOpen(const Libraries &libraries, const char *what, const char *detail)
{
    std::fprintf(stderr, "Wavelorn cannot use %s: %s%s\n", libraries.name, what, detail);
    std::abort();
}

} // namespace

void openLibraries(Libraries &libraries)
{
    std::call_once(libraries.once, [&libraries] {
        std::vector<void *> handles;
        for (std::size_t i = 0; i < libraries.fileCount; ++i) {
            void *handle = dlopen(libraries.files[i], RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                cannotOpen(libraries, "", dlerror());
            handles.push_back(handle);
        }
        for (std::size_t f = 0; f < libraries.functionCount; ++f) {
            for (void *handle : handles) {
                if ((libraries.addresses[f] = dlsym(handle, libraries.functions[f])))
                    break;
            }
            if (!libraries.addresses[f])
                cannotOpen(libraries, libraries.functions[f], " is missing from its library");
        }
        if (libraries.opened)
            libraries.opened();
        libraries.open.store(true, std::memory_order_release);
    });
}

} // namespace platform::lazy
