/*
 * Opens a set of shared libraries on first need and fills the address table that the header's
 * wrappers call through. Each set gets one attempt: all files are opened, then all functions
 * looked up, then the set is marked open. A failure is final, and later calls get false without
 * another try.
 */
#include "platform/LazyLibraries.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace platform::lazy {

namespace {

void toStandardError(const std::string &name, const std::string &why)
{
    std::fprintf(stderr, "Wavelorn cannot use %s: %s\n", name.c_str(), why.c_str());
}

std::atomic<MissingReporter> g_reporter{&toStandardError};

} // namespace

void setMissingReporter(MissingReporter reporter) { g_reporter.store(reporter ? reporter : &toStandardError); }

void reportMissing(const std::string &name, const std::string &why) { g_reporter.load()(name, why); }

std::string fileFor(const std::string &file)
{
    const char *given = std::getenv("WAVELORN_LIBRARY_FILES");
    if (!given)
        return file;
    const std::string list(given);
    // With a=1,b=2 and file b, the first entry ends at 3, at becomes 4, and b=2 gives 2. The first
    // matching name wins.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(at, end - at);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && entry.compare(0, eq, file) == 0)
            return entry.substr(eq + 1);
        at = end + 1;
    }
    return file;
}

bool openLibraries(Libraries &libraries)
{
    std::call_once(libraries.once, [&libraries] {
        std::vector<void *> handles;
        auto fail = [&](const std::string &why) {
            // Addresses already found point into the libraries closed below, so none may stay in
            // the table.
            for (std::size_t f = 0; f < libraries.functionCount; ++f)
                libraries.addresses[f] = nullptr;
            for (void *handle : handles)
                dlclose(handle);
            libraries.fault = why;
            // Still inside call_once, so the reporter must not open this same set again.
            reportMissing(libraries.name, why);
        };
        for (std::size_t i = 0; i < libraries.fileCount; ++i) {
            void *handle = dlopen(fileFor(libraries.files[i]).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char *why = dlerror();
                return fail(why ? why : libraries.files[i]);
            }
            handles.push_back(handle);
        }
        for (std::size_t f = 0; f < libraries.functionCount; ++f) {
            for (void *handle : handles) {
                if ((libraries.addresses[f] = dlsym(handle, libraries.functions[f])))
                    break;
            }
            if (!libraries.addresses[f])
                return fail(std::string(libraries.functions[f]) + " is missing from its library");
        }
        if (libraries.opened)
            libraries.opened();
        // Pairs with the acquire load in address(): a thread that sees true also sees the filled
        // table.
        libraries.open.store(true, std::memory_order_release);
    });
    return libraries.open.load(std::memory_order_acquire);
}

} // namespace platform::lazy
