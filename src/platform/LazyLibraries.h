#pragma once
// Libraries opened on the first call into them instead of at the program's start.
// A .cpp file defines each function the program calls with the same name and the
// types its header declares; the definition looks the library's own up on first use:
//
//   #define FOO_FUNCTIONS(X) X(foo_open, 2, call) X(foo_free, 1, release)
//   WL_LAZY_LIBRARIES(g_foo, "Foo", FOO_FUNCTIONS, nullptr, "libfoo.so.3")
//   #define FOO_DEFINE(name, arity, kind) WL_LAZY_DEFINE(g_foo, name, arity, kind)
//   FOO_FUNCTIONS(FOO_DEFINE)
//
// A `release` function (void, frees what the library made) does nothing while the
// library is not open: nothing it made can exist yet.
//
// A library that is missing, or lacks a function, is named once (missingReporter) and
// stays closed: every call into it then fails as the library's own failures do (a
// null pointer, -1, an empty text), so the feature that needs it says it failed and
// the rest of the program goes on.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>

namespace platform::lazy {

struct Libraries {
    const char *name;                 // for the message when they cannot be opened
    const char *const *files;         // sonames, opened in this order
    std::size_t fileCount;
    const char *const *functions;     // looked up in every file, in order
    void **addresses;
    std::size_t functionCount;
    // After every function is found, before any call goes through (it calls through
    // `addresses`), or null.
    void (*opened)();
    std::atomic<bool> open{false};
    std::once_flag once;
    std::string fault;   // why they cannot be used; set once, before `once` ends
};

// Opens the files and finds every function, once. False, with why in
// libraries.fault, when a file or a function is missing.
bool openLibraries(Libraries &libraries);

// The function's address; null when its library cannot be used.
inline void *address(Libraries &libraries, std::size_t i)
{
    if (!libraries.open.load(std::memory_order_acquire) && !openLibraries(libraries))
        return nullptr;
    return libraries.addresses[i];
}

// Told once of each set of libraries (or module) that cannot be used: its name and
// why. The default writes to standard error; the program shows a message.
using MissingReporter = void (*)(const std::string &name, const std::string &why);
void setMissingReporter(MissingReporter reporter);
void reportMissing(const std::string &name, const std::string &why);

// The file to open for `file` (a soname or a module's file name): itself, unless
// WAVELORN_LIBRARY_FILES ("name=path,name=path") names another, so that tests can
// point one at a missing file or a module of another build.
std::string fileFor(const std::string &file);

// What a call into a library that cannot be used gives back: a null pointer, an
// empty text, -1 for a signed number, else zero.
template <typename R> R failedResult()
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, const char *>)
        return "";
    else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>)
        return R(-1);
    else
        return R{};
}

// The parameter types of a function as its header declares them.
template <typename F> struct Signature;
template <typename R, typename... A> struct Signature<R(A...)> {
    using Result = R;
    template <std::size_t I> using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};

} // namespace platform::lazy

#define WL_LAZY_ARG(name, i) ::platform::lazy::Signature<decltype(::name)>::Arg<i>
#define WL_LAZY_PARAMS_0(name)
#define WL_LAZY_PARAMS_1(name) WL_LAZY_ARG(name, 0) a0
#define WL_LAZY_PARAMS_2(name) WL_LAZY_PARAMS_1(name), WL_LAZY_ARG(name, 1) a1
#define WL_LAZY_PARAMS_3(name) WL_LAZY_PARAMS_2(name), WL_LAZY_ARG(name, 2) a2
#define WL_LAZY_PARAMS_4(name) WL_LAZY_PARAMS_3(name), WL_LAZY_ARG(name, 3) a3
#define WL_LAZY_PARAMS_5(name) WL_LAZY_PARAMS_4(name), WL_LAZY_ARG(name, 4) a4
#define WL_LAZY_PARAMS_6(name) WL_LAZY_PARAMS_5(name), WL_LAZY_ARG(name, 5) a5
#define WL_LAZY_PARAMS_7(name) WL_LAZY_PARAMS_6(name), WL_LAZY_ARG(name, 6) a6
#define WL_LAZY_PARAMS_8(name) WL_LAZY_PARAMS_7(name), WL_LAZY_ARG(name, 7) a7
#define WL_LAZY_PARAMS_9(name) WL_LAZY_PARAMS_8(name), WL_LAZY_ARG(name, 8) a8
#define WL_LAZY_ARGS_0
#define WL_LAZY_ARGS_1 a0
#define WL_LAZY_ARGS_2 WL_LAZY_ARGS_1, a1
#define WL_LAZY_ARGS_3 WL_LAZY_ARGS_2, a2
#define WL_LAZY_ARGS_4 WL_LAZY_ARGS_3, a3
#define WL_LAZY_ARGS_5 WL_LAZY_ARGS_4, a4
#define WL_LAZY_ARGS_6 WL_LAZY_ARGS_5, a5
#define WL_LAZY_ARGS_7 WL_LAZY_ARGS_6, a6
#define WL_LAZY_ARGS_8 WL_LAZY_ARGS_7, a7
#define WL_LAZY_ARGS_9 WL_LAZY_ARGS_8, a8
#define WL_LAZY_GUARD_call(set)
#define WL_LAZY_GUARD_release(set)                                                                         \
    if (!set.open.load(std::memory_order_acquire))                                                         \
        return;

#define WL_LAZY_ENUM(name, arity, kind) name##_index,
#define WL_LAZY_NAME(name, arity, kind) #name,

// Defines `set` (a platform::lazy::Libraries) for the functions of `list`.
#define WL_LAZY_LIBRARIES(set, label, list, openedHook, ...)                                               \
    namespace {                                                                                            \
    namespace set##_ns {                                                                                   \
    enum : std::size_t { list(WL_LAZY_ENUM) count };                                                       \
    constexpr const char *files[] = {__VA_ARGS__};                                                         \
    constexpr const char *functions[] = {list(WL_LAZY_NAME)};                                              \
    void *addresses[count];                                                                                \
    }                                                                                                      \
    ::platform::lazy::Libraries set{label,           set##_ns::files,     std::size(set##_ns::files),      \
                                    set##_ns::functions, set##_ns::addresses, set##_ns::count, openedHook, {false}, {}, {}}; \
    }

// Defines one function of `set`'s list, forwarding to the library's own.
#define WL_LAZY_DEFINE(set, name, arity, kind)                                                             \
    extern "C" ::platform::lazy::Signature<decltype(::name)>::Result name(WL_LAZY_PARAMS_##arity(name))    \
    {                                                                                                      \
        WL_LAZY_GUARD_##kind(set) const auto f = reinterpret_cast<decltype(&::name)>(                      \
            ::platform::lazy::address(set, set##_ns::name##_index));                                       \
        if (!f)                                                                                            \
            return ::platform::lazy::failedResult<::platform::lazy::Signature<decltype(::name)>::Result>(); \
        return f(WL_LAZY_ARGS_##arity);                                                                    \
    }
